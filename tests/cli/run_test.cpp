// Whole runs in this process: what a run owns is its own, so volumes can sit
// anywhere on their disk and runs can follow each other.
#include "cli/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/disk_view.h"
#include "fat_image_builder.h"
#include "listing_fixtures.h"
#include "memory_disk.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

std::vector<std::uint8_t> smallVolume(int type, bool infoSectorValid = true) {
    FatImageSpec layout;
    layout.fatType = type;
    layout.label = "OFFSET";
    layout.infoSectorValid = infoSectorValid;
    FatImageBuilder b(layout);
    const Node docs = b.addDirectory(kRoot, "DOCS", "Documents");
    b.addFile(docs, "", "\xE4\xB8\xAD\xE6\x96\x87.txt", 3000);
    b.addFile(kRoot, "README.TXT", "ReadMe.txt", 1234);
    b.addFile(b.addDirectory(docs, "SUB"), "DEEP.DOC", "", 77);
    return b.build();
}

}  // namespace

TEST(Run, VolumeThatDoesNotStartAtSectorZeroListsLikeItsOwnImage) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> volume;
    };
    const Case cases[] = {
        {"FAT12", smallVolume(12)},
        {"FAT16", smallVolume(16)},
        {"FAT32 scanned for free space", smallVolume(32, false)},
    };
    constexpr std::uint64_t kBase = 63;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In front of the volume: another volume's boot sector and FAT, so
        // that any read that leaves the partition shows in the listing.
        std::vector<std::uint8_t> disk = smallVolume(16);
        disk.resize(kBase * 512, 0xF6);
        disk.insert(disk.end(), c.volume.begin(), c.volume.end());
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-s", "-verbose"}, std::vector<std::string>{"-dump", "-cwd=\\DOCS", "SUB"}}) {
            NullConsole console;
            const InProcessResult bare = runInProcess(args, console, c.volume);
            const InProcessResult based = runInProcess(args, console, [&](DriveTable& drives) {
                drives.attach('C', std::make_unique<DiskView>(std::make_shared<MemoryDisk>(disk), kBase,
                                                              c.volume.size() / 512));
            });
            EXPECT_NE(bare.out.find(" bytes free"), std::string::npos);
            EXPECT_EQ(bare.out.find("Error"), std::string::npos) << bare.out;
            EXPECT_EQ(based.out, bare.out);
            EXPECT_EQ(based.status, 0);
        }
    }
}

TEST(Run, TwoListingsInOneProcessEqualTwoSeparateRuns) {
    const std::string first = tempPath("run-first.img");
    const std::string second = tempPath("run-second.img");
    writeImageFile(first, goldenFat16());
    writeImageFile(second, smallVolume(32, false));
    const std::vector<std::vector<std::string>> commandLines = {
        {"-image=" + first, "-s", "-w", "*.TXT"},
        {"-image=" + second, "-s", "-dump", "-verbose"},
        {"-image=" + first, "-p", "\\DOCS"},
    };
    for (const std::vector<std::string>& args : commandLines) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        NullConsole console;
        const InProcessResult here = runInProcess(args, console, [](DriveTable&) {});
        const RunResult separate = runVeska(args);
        EXPECT_EQ(here.out, separate.out);
        EXPECT_EQ(here.status, separate.status);
    }
}
