// libFuzzer entry: arbitrary command lines (options, paths, patterns, -cwd=)
// over a fixed volume of long, Chinese and nested names, as drives C: and D:.
//
// Input: the arguments, one a line. Arguments that would name files of the
// machine running the fuzzer (-image, absolute paths) are left out, so that
// every run reads the fixed volume alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/output.h"
#include "cli/run.h"
#include "fat_image_builder.h"
#include "memory_disk.h"
#include "scripted_console.h"

namespace {

std::vector<std::uint8_t> makeVolume() {
    FatImageSpec layout;  // small: every run gets its own copy
    layout.fatType = 12;
    layout.clusterCount = 300;
    FatImageBuilder b(layout);
    using Node = FatImageBuilder::Node;
    const Node docs = b.addDirectory(FatImageBuilder::kRoot, "DOCS", "Documents");
    const Node sub = b.addDirectory(docs, "SUB");
    b.addFile(docs, "README.TXT", "Read me first.txt", 1234);
    b.addFile(sub, "DEEP.TXT", "", 5);
    b.addFile(FatImageBuilder::kRoot, "", "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE4\xBB\xB6.txt", 77);
    b.addFile(FatImageBuilder::kRoot, "NOEXT");
    Node at = sub;
    for (int i = 0; i < 12; ++i) at = b.addDirectory(at, std::string("M").append(std::to_string(i)));
    b.addFile(at, "BOTTOM.DOC", "The bottom document.doc", 888);
    return b.build();
}

bool namesAFile(const std::string& arg) {
    std::string lower;
    for (const char c : arg) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.find("image") != std::string::npos || (!arg.empty() && arg[0] == '/' && arg.size() > 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> volume = makeVolume();
    std::vector<std::string> argvText = {"veska"};
    std::string arg;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            if (!namesAFile(arg) && argvText.size() < 16) {
                argvText.push_back(arg);
            }
            arg.clear();
        } else if (data[i] != 0) {
            arg += static_cast<char>(data[i]);
        }
    }
    NullConsole console;
    Output discard(nullptr);
    RunState run(discard, console);
    for (const char letter : {'C', 'D'}) {
        auto disk = std::make_shared<MemoryDisk>(volume);
        run.images.push_back(ImageDisk{letter, std::move(disk), volume.size() / 512, 0});
    }
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    runProgram(run, static_cast<int>(argv.size()), argv.data());
    return 0;
}
