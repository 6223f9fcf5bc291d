// Writes the fuzzer's seed corpus: small FAT12, FAT16 and FAT32 volumes with
// long, Chinese and deep names, in the fuzzer's sparse form.
//
// Usage: make_fuzz_seeds DIRECTORY
#include <cstdio>
#include <string>

#include "fat_image_builder.h"
#include "sparse_disk.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

std::vector<std::uint8_t> volume(int type, bool deep) {
    FatImageSpec layout;
    layout.fatType = type;
    layout.clusterCount = type == 12 ? 300 : type == 16 ? 4100 : 65530;
    layout.rootEntries = 64;
    layout.label = "SEED";
    FatImageBuilder b(layout);
    const Node docs = b.addDirectory(kRoot, "DOCS", "Documents");
    const Node sub = b.addDirectory(docs, "SUB");
    b.addFile(sub, "A.TXT", "", 100);
    b.addFile(docs, "", "Readme file.txt", 600);
    b.addFile(docs, "", "\xE4\xB8\xAD\xE6\x96\x87.doc", 40);
    b.addFile(kRoot, "", std::string(40, 'L') + ".TXT", 1);
    b.addFile(kRoot, "HIDDEN.SYS", "", 10, 0x06);
    const Node m = b.addDirectory(kRoot, "MISC");
    b.addFile(m, "X.DOC");
    if (deep) {
        Node d = m;
        for (int i = 0; i < 9; ++i) {
            d = b.addDirectory(d, std::string(1, 'M').append(std::to_string(i)),
                               std::string("Level ").append(std::to_string(i)));
        }
        b.addFile(d, "DEEP.DOC", "", 5);
    }
    const Node frag = b.addFile(kRoot, "FRAG.BIN", "", 3000);
    b.setFragmented(frag);
    b.addFile(kRoot, "FILL.BIN", "", 2000);
    return b.build();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    for (int type : {12, 16, 32}) {
        for (bool deep : {false, true}) {
            const std::string path = dir + "/seed-fat" + std::to_string(type) + (deep ? "-deep" : "") + ".bin";
            writeImageFile(path, sparseImage(volume(type, deep)));
            ++n;
        }
    }
    std::printf("%d seeds in %s\n", n, dir.c_str());
    return 0;
}
