// Whole runs in this process: what a run owns is its own, so volumes can sit
// anywhere on their disk and runs can follow each other.
#include "cli/run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "disk/disk_view.h"
#include "disk/file_disk.h"
#include "disk_image_builder.h"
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

// The program's own count of what its reads of an image returned (what the
// benchmark reports) is what the system saw: the same bytes and calls as
// strace counts for the built program over the same image, on a tree read
// with its siblings together and on a FAT16 volume whose free space is
// counted in the FAT.
TEST(Run, OwnCountOfBytesReadIsWhatStraceSees) {
    if (access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> volumes;
    {
        FatImageSpec layout;
        layout.fatType = 32;
        layout.clusterCount = 70000;
        FatImageBuilder b(layout);
        for (int i = 0; i < 6; ++i) {
            const Node d = b.addDirectory(kRoot, "", std::string("Folder ").append(std::to_string(i)));
            for (int k = 0; k < 3; ++k) {
                const Node sub = b.addDirectory(d, "", std::string("Inner folder ").append(std::to_string(k)));
                for (int f = 0; f < 30; ++f) b.addFile(sub, "", std::string("A file named ").append(std::to_string(f)) + ".txt", 100);
            }
        }
        volumes.emplace_back("tree", b.build());
    }
    volumes.emplace_back("fat16", smallVolume(16));
    for (const auto& [name, bytes] : volumes) {
        SCOPED_TRACE(name);
        const std::string image = tempPath(std::string("counted-").append(name).append(".img"));
        const std::string trace = tempPath(std::string("counted-").append(name).append(".strace"));
        writeImageFile(image, bytes);
        // The leak checker of a sanitized build cannot run under a tracer.
        const RunResult traced =
            runCommand({"/usr/bin/strace", "-e", "trace=openat,pread64", "-o", trace, VESKA_BINARY, "-image=" + image,
                        "-s"},
                       {"ASAN_OPTIONS=detect_leaks=0"});
        if (traced.status != 0) {
            GTEST_SKIP() << "strace cannot trace here: " << traced.err;
        }
        // The reads of the image's descriptor from its opening on (the
        // loader reads its libraries with pread64 too).
        std::uint64_t bytesSeen = 0;
        std::uint64_t callsSeen = 0;
        std::string imageFd;
        std::istringstream lines(readFile(trace));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t result = line.rfind(") = ");
            if (result == std::string::npos) {
                continue;
            }
            const std::string value = line.substr(result + 4, line.find(' ', result + 4) - (result + 4));
            if (line.rfind("openat(", 0) == 0 && line.find(image) != std::string::npos) {
                imageFd = value;
            } else if (!imageFd.empty() && line.rfind("pread64(" + imageFd + ",", 0) == 0) {
                bytesSeen += std::stoull(value);
                ++callsSeen;
            }
        }
        ASSERT_FALSE(imageFd.empty()) << readFile(trace);

        Output out(nullptr);
        NullConsole console;
        RunState run(out, console);
        std::string a0 = "veska", a1 = "-image=" + image, a2 = "-s";
        char* argv[] = {a0.data(), a1.data(), a2.data()};
        EXPECT_EQ(runProgram(run, 3, argv), 0);
        ASSERT_EQ(run.images.size(), 1u);
        const auto* disk = dynamic_cast<const FileDisk*>(run.images[0].disk.get());
        ASSERT_NE(disk, nullptr);
        EXPECT_GT(disk->bytesRead(), 0u);
        EXPECT_EQ(disk->bytesRead(), bytesSeen);
        EXPECT_EQ(disk->readCalls(), callsSeen);
    }
}

namespace {

// A run over disk as the image of C:, counting the reads of each sector.
struct CountedRun {
    InProcessResult result;
    std::shared_ptr<DiskProbe> probe = std::make_shared<DiskProbe>();
};

CountedRun countedRun(const std::vector<std::uint8_t>& disk, std::vector<std::string> args) {
    CountedRun r;
    r.probe->countEachSector = true;
    NullConsole console;
    Output out(&r.result.out);
    RunState run(out, console);
    run.images.push_back(ImageDisk{'C', std::make_shared<MemoryDisk>(disk, r.probe), disk.size() / 512, 0});
    args.insert(args.begin(), "veska");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    r.result.status = runProgram(run, static_cast<int>(argv.size()), argv.data());
    return r;
}

}  // namespace

// The command line is parsed whole before anything is read from an image,
// and each volume's first sector is read once: the disk's own when it holds
// the volume, a partition's when the disk holds a table (where the disk's
// first sector, the table, is read once too).
TEST(Run, NothingIsReadBeforeTheCommandLineIsKnownAndFirstSectorsOnce) {
    const std::vector<std::uint8_t> whole = smallVolume(16);
    const std::vector<DiskPartition> parts = {{0x06, "", smallVolume(16), 0, false}};
    const std::vector<std::uint8_t> partitioned = buildMbrDisk(parts);
    const std::uint64_t partitionStart = partitionOffset(parts, 0) / 512;
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"a:b:c"}, std::vector<std::string>{"*?.TXT"}, std::vector<std::string>{"-x"}}) {
        SCOPED_TRACE(refused[0]);
        const CountedRun r = countedRun(partitioned, refused);
        EXPECT_EQ(r.result.status, 255);
        EXPECT_EQ(r.probe->transfers, 0u);
    }
    const CountedRun w = countedRun(whole, {"-s"});
    ASSERT_NE(w.result.out.find("ReadMe.txt"), std::string::npos) << w.result.out;
    EXPECT_EQ(w.probe->readsOf[0], 1u);
    const CountedRun p = countedRun(partitioned, {"-s", "-verbose"});
    ASSERT_NE(p.result.out.find("ReadMe.txt"), std::string::npos) << p.result.out;
    EXPECT_EQ(p.probe->readsOf[0], 1u);
    EXPECT_EQ(p.probe->readsOf[partitionStart], 1u);
}

namespace {

// \A\B with a file in B, B's cluster the last one written, and the image
// cut there: a truncated copy of a card.
std::vector<std::uint8_t> cutBeforeADirectory(int type) {
    FatImageSpec layout;
    layout.fatType = type;
    FatImageBuilder b(layout);
    const Node a = b.addDirectory(kRoot, "A");
    const Node last = b.addDirectory(a, "B");
    b.addFile(last, "IN.TXT", "", 10);
    std::vector<std::uint8_t> image = b.build();
    image.resize(b.clusterOffset(b.firstCluster(last)));
    return image;
}

}  // namespace

// A directory past the end of the image is a read error the run ends with,
// on FAT32 as on FAT16: the free-space count after the walk leaves it
// pending.
TEST(Run, ReadErrorOfTheListingOutlivesTheFreeSpaceCount) {
    for (const int type : {16, 32}) {
        SCOPED_TRACE(type);
        NullConsole console;
        const InProcessResult r = runInProcess({"-s"}, console, cutBeforeADirectory(type));
        EXPECT_NE(r.out.find("Directory of C:\\A\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nError:  INT21/7305 nsects=1  sector="), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 2);
    }
}

// The exit status says how the run went, for scripts: 0 a listing, 1
// nothing matched, 2 an "Error: " line, 130 a user break, 255 the command
// line.
TEST(Run, ExitStatusSaysHowTheRunWent) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::uint8_t> disk;
        int status;
    };
    const std::vector<std::uint8_t> volume = smallVolume(16);
    const Case cases[] = {
        {"a listing", {"-s"}, volume, 0},
        {"--help", {"--help"}, volume, 0},
        {"nothing matched", {"-s", "*.XYZ"}, volume, 1},
        {"a drive without an image", {"D:"}, volume, 2},
        {"no file system", {}, std::vector<std::uint8_t>(64 * 1024), 2},
        {"a current directory that is not there", {"-cwd=\\NONE"}, volume, 2},
        {"a read error", {"-s"}, cutBeforeADirectory(32), 2},
        {"an unknown option", {"-x"}, volume, 255},
        {"a misplaced colon", {"a:b:c"}, volume, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NullConsole console;
        EXPECT_EQ(runInProcess(c.args, console, c.disk).status, c.status);
    }
    // Esc while the entries scroll.
    class EscAtOnce : public ScriptedConsole {
    public:
        EscAtOnce() : ScriptedConsole(25, 80) { keys = {KEY_ESC}; }
    } esc;
    EXPECT_EQ(runInProcess({"-s"}, esc, volume).status, 130);
}

// A current directory of 65,537 components and a climb of as many levels:
// counted without wrapping, the climb ends at the root (counted in 16 bits,
// it climbed two levels and found no such directory).
TEST(Run, ClimbsOfAPathOfMoreThan65535ComponentsAreCountedWhole) {
    std::string deep;
    for (int i = 0; i < 65537; ++i) deep += "\\A";
    NullConsole console;
    const InProcessResult r = runInProcess({"-cwd=" + deep, std::string(65538, '.')}, console, smallVolume(16));
    EXPECT_NE(r.out.find("Directory of C:\\\n"), std::string::npos) << r.out.substr(0, 400);
    EXPECT_EQ(r.out.find("Error:"), std::string::npos) << r.out.substr(r.out.size() - 200);
    EXPECT_EQ(r.status, 0);
}

// In UTF-8 mode messages are in plain words: a read error names the drive,
// the sector and what happened; the '*?' refusal says what is wrong with the
// path. GBK mode keeps the classic texts. The -charset= option is named
// when its value is wrong or missing.
TEST(Run, MessagesInPlainWordsOutsideTheClassicOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::uint8_t> disk;
        std::string expected;  ///< a part of the output
        int status;
    };
    const std::vector<std::uint8_t> cut = cutBeforeADirectory(32);
    const Case cases[] = {
        {"a read error", {"-charset=utf8", "-s"}, cut, " of C: (beyond the end of the image)\n", 2},
        {"a read error, classic", {"-charset=gbk", "-s"}, cut, "\nError:  INT21/7305 nsects=1  sector=", 2},
        {"*?", {"-charset=utf8", "*?.TXT"}, smallVolume(16), "'?' cannot follow '*' directly in a path\n", 255},
        {"*?, classic", {"-charset=gbk", "*?.TXT"}, smallVolume(16),
         "Permission denied - '?' can not follow '*' directly.\n", 255},
        {"-charset= without a value", {"-charset="}, smallVolume(16),
         "-charset= needs a character set (give utf8 or gbk)\n", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NullConsole console;
        const InProcessResult r = runInProcess(c.args, console, c.disk);
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
        EXPECT_EQ(r.status, c.status);
    }
    NullConsole console;
    const InProcessResult plain = runInProcess({"-charset=utf8", "-s"}, console, cut);
    EXPECT_NE(plain.out.find("\nError: cannot read sector "), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("INT21"), std::string::npos) << plain.out;
}
