// Writes the fuzzer's seed corpus: small FAT12, FAT16, FAT32 and exFAT
// volumes with long, Chinese and deep names, deleted entries and
// directories, and partitioned disks holding such volumes, in the fuzzer's
// sparse form.
//
// With --vhd or --vdi, a container reader's seeds instead: those volumes
// as dynamic VHDs, or VDIs, of several block sizes.
//
// Usage: make_fuzz_seeds DIRECTORY
//        make_fuzz_seeds --vhd DIRECTORY
//        make_fuzz_seeds --vdi DIRECTORY
//        make_fuzz_seeds --qcow2 DIRECTORY
#include <cstdio>
#include <string>

#include "container_builder.h"
#include "disk_image_builder.h"
#include "exfat_image_builder.h"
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
    b.addFile(docs, "", "\xF0\x9F\x98\x80 \xE2\x80\xAE e\xCC\x81.txt", 2);  // emoji, bidi override, combining
    b.addFile(docs, "\xD6\xD0.TXT", "", 3);                                   // an 8.3 name in GBK bytes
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

// exFAT of 512-byte clusters (so that directories span several): a label,
// directories side by side, chained and fragmented, the names the paths of
// the passes reach, vendor entries; TexFAT with the second FAT active.
std::vector<std::uint8_t> exfatVolume(bool deep, bool texfat, std::uint32_t sectorShift = 9) {
    ExfatImageLayout layout;
    layout.bytesPerSectorShift = sectorShift;
    layout.sectorsPerClusterShift = 0;
    layout.label = "\xE7\xA7\x8D\xE5\xAD\x90 Seed";
    layout.freeClusters = 16;
    if (texfat) {
        layout.fatCount = 2;
        layout.secondFatActive = true;
    }
    ExfatImageBuilder b(layout);
    using XNode = ExfatImageBuilder::Node;
    const XNode docs = b.addDirectory(ExfatImageBuilder::kRoot, "DOCS");
    b.setChained(docs);
    const XNode sub = b.addDirectory(docs, "Sub");
    b.setFragmented(sub);
    for (int i = 0; i < 12; ++i) b.addFile(sub, "file " + std::to_string(i) + ".txt", 100);
    b.addFile(docs, "\xE4\xB8\xAD\xE6\x96\x87.doc", 40);
    const XNode vendor = b.addFile(docs, "\xC3\xA9" "cole \xF0\x9F\x98\x80.txt", 2);
    b.addVendorEntries(vendor, 2);
    b.addFile(ExfatImageBuilder::kRoot, std::string(40, 'L') + ".TXT", 1, 0x21);
    b.addFile(ExfatImageBuilder::kRoot, "hidden.sys", 10, 0x06);
    XNode d = b.addDirectory(ExfatImageBuilder::kRoot, "MISC");
    if (deep) {
        for (int i = 0; i < 9; ++i) d = b.addDirectory(d, "Level " + std::to_string(i));
    }
    b.addFile(d, "deep.doc", 5);
    return b.build();
}

// Deleted entries and directories, as a writer leaves them: E5h over the
// first byte of each slot, the directories' clusters free (FAT); InUse
// cleared in each entry of a set, its clusters clear in the bitmap (exFAT).
std::vector<std::uint8_t> deletedFatVolume(int type) {
    FatImageSpec layout;
    layout.fatType = type;
    layout.clusterCount = type == 12 ? 300 : type == 16 ? 4100 : 65530;
    layout.rootEntries = 64;
    FatImageBuilder b(layout);
    const Node album = b.addDirectory(kRoot, "", "Photo Album");
    const Node inner = b.addDirectory(album, "INNER");
    const Node pic = b.addFile(album, "", "beach day one.jpg", 100);
    const Node deep = b.addFile(inner, "", "\xE6\x97\xA7\xE7\x85\xA7\xE7\x89\x87.png", 10);
    const Node gone = b.addFile(kRoot, "", "a name of two slots.txt", 20);
    b.addFile(kRoot, "KEEP.TXT", "", 5);
    std::vector<std::uint8_t> image = b.build();
    for (const Node n : {pic, deep, gone}) b.deleteEntry(image, n);
    for (const Node d : {album, inner}) b.deleteEntry(image, d, true);
    return image;
}

std::vector<std::uint8_t> deletedExfatVolume() {
    ExfatImageLayout layout;
    layout.sectorsPerClusterShift = 0;
    layout.freeClusters = 16;
    ExfatImageBuilder b(layout);
    using XNode = ExfatImageBuilder::Node;
    const XNode album = b.addDirectory(ExfatImageBuilder::kRoot, "Photo Album");
    std::vector<XNode> files;
    for (int i = 0; i < 12; ++i) files.push_back(b.addFile(album, "picture " + std::to_string(i) + ".jpg", 100));
    const XNode chained = b.addDirectory(ExfatImageBuilder::kRoot, "chained");
    b.setChained(chained);
    files.push_back(b.addFile(chained, "inside.txt", 1));
    b.addFile(ExfatImageBuilder::kRoot, "kept.txt", 6);
    std::vector<std::uint8_t> image = b.build();
    for (const XNode n : files) b.deleteSet(image, n);
    for (const XNode d : {album, chained}) b.deleteSet(image, d, true);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--vhd") {
        const std::string dir = argv[2];
        writeImageFile(dir + "/seed-fat12-4k.vhd", dynamicVhd(volume(12, false), VhdLayout{4096, true, true}));
        writeImageFile(dir + "/seed-fat12-512.vhd", dynamicVhd(volume(12, true), VhdLayout{512, true, false}));
        writeImageFile(dir + "/seed-exfat-64k.vhd", dynamicVhd(exfatVolume(false, false), VhdLayout{65536, true, true}));
        std::printf("3 seeds in %s\n", dir.c_str());
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--vdi") {
        const std::string dir = argv[2];
        writeImageFile(dir + "/seed-fat12-4k.vdi", vdiImage(volume(12, false), VdiLayout{4096, false, true, 512}));
        writeImageFile(dir + "/seed-fat12-fixed.vdi", vdiImage(volume(12, true), VdiLayout{65536, true, false, 0}));
        writeImageFile(dir + "/seed-exfat-64k.vdi", vdiImage(exfatVolume(false, false), VdiLayout{65536, false, false, 0}));
        std::printf("3 seeds in %s\n", dir.c_str());
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--qcow2") {
        const std::string dir = argv[2];
        writeImageFile(dir + "/seed-fat12-512.qcow2", qcow2Image(volume(12, false), Qcow2Layout{9, 3, false}));
        writeImageFile(dir + "/seed-fat12-v2.qcow2", qcow2Image(volume(12, true), Qcow2Layout{12, 2, false}));
        writeImageFile(dir + "/seed-exfat-zeros.qcow2", qcow2Image(exfatVolume(false, false), Qcow2Layout{12, 3, true}));
        std::printf("3 seeds in %s\n", dir.c_str());
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n       %s --vhd DIRECTORY\n       %s --vdi DIRECTORY\n", argv[0],
                     argv[0], argv[0]);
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
    for (bool deep : {false, true}) {
        writeImageFile(dir + "/seed-exfat" + (deep ? "-deep" : "") + ".bin", sparseImage(exfatVolume(deep, false)));
        ++n;
    }
    writeImageFile(dir + "/seed-exfat-texfat.bin", sparseImage(exfatVolume(false, true)));
    writeImageFile(dir + "/seed-exfat-4k.bin", sparseImage(exfatVolume(false, false, 12)));
    n += 2;
    for (int type : {12, 32}) {
        writeImageFile(dir + "/seed-fat" + std::to_string(type) + "-deleted.bin", sparseImage(deletedFatVolume(type)));
        ++n;
    }
    writeImageFile(dir + "/seed-exfat-deleted.bin", sparseImage(deletedExfatVolume()));
    ++n;
    // Partitioned disks, so that the fuzzer reaches the partition tables:
    // an MBR with primary and logical FAT partitions and a Linux one, and a
    // GPT with two FAT partitions and a Linux one.
    const std::vector<DiskPartition> mbr = {{0x01, "", volume(12, false), 0, false},
                                            {0x83, "", std::vector<std::uint8_t>(4096, 0), 0, false},
                                            {0x0E, "", volume(16, false), 0, true},
                                            {0x01, "", volume(12, true), 0, true},
                                            {0x07, "", exfatVolume(false, false), 0, true}};
    writeImageFile(dir + "/seed-mbr-disk.bin", sparseImage(buildMbrDisk(mbr)));
    const std::vector<DiskPartition> gpt = {{0, "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", volume(12, false), 0, false},
                                            {0, "0FC63DAF-8483-4772-8E79-3D69D8477DE4", std::vector<std::uint8_t>(4096, 0), 0, false},
                                            {0, "", volume(16, true), 0, false},
                                            {0, "", exfatVolume(true, false), 0, false}};
    writeImageFile(dir + "/seed-gpt-disk.bin", sparseImage(buildGptDisk(gpt)));
    n += 2;
    std::printf("%d seeds in %s\n", n, dir.c_str());
    return 0;
}
