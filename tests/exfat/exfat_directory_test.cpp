// exFAT directories read through the volume interface: the records they
// yield, every field decoded; the walk 5,000 levels deep; the bytes read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exfat/exfat_directory.h"
#include "exfat/exfat_volume.h"
#include "exfat_image_builder.h"
#include "memory_disk.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = ExfatImageBuilder::Node;
constexpr Node kRoot = ExfatImageBuilder::kRoot;

std::unique_ptr<ExfatVolume> mountBytes(std::vector<std::uint8_t> bytes, PendingError& errors) {
    std::uint8_t first[512];
    std::copy_n(bytes.begin(), 512, first);
    return ExfatVolume::mount(std::make_unique<MemoryDisk>(std::move(bytes)), errors, utf8Encoder(), first);
}

}  // namespace

TEST(ExfatDirectory, RecordsHoldEveryField) {
    ExfatImageLayout layout;
    layout.sectorsPerClusterShift = 11;  // 1 MB clusters
    layout.materializedBytes = 8 << 20;  // the 5 GB file's clusters are never read
    ExfatImageBuilder b(layout);
    ExfatTime t;
    t.time = makeTime(2006, 3, 3, 3, 3);
    t.time.second = 4;
    t.tenMs = 123;
    t.utcOffset = 0x80 | 32;  // valid, +08:00
    const Node d = b.addDirectory(kRoot, "Photos", 0x10 | 0x08, t);  // 08h is reserved on exFAT
    const Node chained = b.addDirectory(kRoot, "chained");
    b.setChained(chained);
    b.addFile(kRoot, "报告.doc", 5ull << 30, 0x27, t);
    const std::vector<std::uint8_t> image = b.build();

    PendingError errors;
    std::unique_ptr<ExfatVolume> volume = mountBytes(image, errors);
    ASSERT_NE(volume, nullptr) << errors.message();
    std::unique_ptr<Directory> root = volume->openRoot();
    EntryRecord e;
    ASSERT_TRUE(root->next(e));
    EXPECT_EQ(e.name, "Photos");
    EXPECT_TRUE(e.isDirectory());
    EXPECT_EQ(e.attributes, ATTR_DIRECTORY);
    EXPECT_EQ(e.shortNameLength, 0);
    EXPECT_EQ(e.shortName[0], 0);
    EXPECT_EQ(e.size, 0u);  // a directory adds nothing to the totals
    EXPECT_EQ(e.dataLength, b.clusterBytes());
    EXPECT_TRUE(e.contiguous);
    EXPECT_EQ(e.firstCluster, b.firstCluster(d));
    EXPECT_EQ(e.modified.date, ((2006 - 1980) << 9) | (3 << 5) | 3);
    EXPECT_EQ(e.modified.time, (3 << 11) | (3 << 5) | 2);
    EXPECT_EQ(e.modified.tenMs, 123);
    EXPECT_EQ(e.modified.utcOffset, 0x80 | 32);
    EXPECT_EQ(e.created.tenMs, 123);
    EXPECT_EQ(e.accessed.date, e.modified.date);
    EXPECT_EQ(e.accessed.time, e.modified.time);
    EXPECT_EQ(e.accessed.tenMs, 0);
    EXPECT_EQ(e.accessed.utcOffset, 0x80 | 32);
    EXPECT_TRUE(e.accessedTime);
    ASSERT_TRUE(root->next(e));
    EXPECT_EQ(e.name, "chained");
    EXPECT_FALSE(e.contiguous);
    ASSERT_TRUE(root->next(e));
    EXPECT_EQ(e.name, "报告.doc");
    EXPECT_EQ(e.size, 5ull << 30);
    EXPECT_EQ(e.attributes, ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    EXPECT_FALSE(root->next(e));
    // The subdirectories again, from what the reading met.
    root->rewind();
    ASSERT_TRUE(root->nextSubdirectory(e));
    EXPECT_EQ(e.name, "Photos");
    ASSERT_TRUE(root->nextSubdirectory(e));
    EXPECT_EQ(e.name, "chained");
    EXPECT_FALSE(root->nextSubdirectory(e));
    EXPECT_EQ(volume->label().text, "");
    EXPECT_EQ(volume->serialNumber(), 0x1A2B3C4Du);
}

// A walk 5,000 levels deep reads each sector once and polls once an entry.
TEST(ExfatDirectory, FiveThousandLevelsDeepCostWhatTheyHold) {
    ExfatImageBuilder b{ExfatImageLayout{}};
    Node d = kRoot;
    for (int i = 0; i < 5000; ++i) d = b.addDirectory(d, "D");
    b.addFile(d, "deepest.txt", 1);
    const std::vector<std::uint8_t> image = b.build();
    MeteredConsole console(1u << 20);
    auto probe = std::make_shared<DiskProbe>();
    probe->countEachSector = true;
    // As a disk's volumes are attached: with the first sector read already.
    const InProcessResult r = runInProcess({"-s", "deepest.*"}, console, [&](DriveTable& drives) {
        drives.attach('C', std::make_unique<MemoryDisk>(image, probe), image.data());
    });
    for (const auto& [sector, reads] : probe->readsOf) {
        ASSERT_EQ(reads, 1u) << "sector " << sector;
    }
    EXPECT_LE(console.polls, 2u * 5001 + 8);  // a directory and a file a level
    EXPECT_NE(r.out.find("deepest.txt\n"), std::string::npos);
    EXPECT_NE(r.out.find("         1 file(s)              1 bytes\n"), std::string::npos);
}

TEST(ExfatDirectory, ReadsEachClusterOnceAndTheFatOfNoSideBySideDirectory) {
    ExfatImageLayout layout;
    layout.sectorsPerClusterShift = 0;
    ExfatImageBuilder b(layout);
    std::vector<Node> dirs;
    for (int i = 0; i < 40; ++i) {
        const Node d = b.addDirectory(kRoot, "dir " + std::to_string(i));
        for (int k = 0; k < 30; ++k) b.addFile(d, "file " + std::to_string(k), 1);
        dirs.push_back(d);
    }
    const std::vector<std::uint8_t> image = b.build();
    auto probe = std::make_shared<DiskProbe>();
    probe->countEachSector = true;
    NullConsole console;
    const InProcessResult r = runInProcess({"-s"}, console, [&](DriveTable& drives) {
        drives.attach('C', std::make_unique<MemoryDisk>(image, probe));
    });
    EXPECT_NE(r.out.find("      1200 file(s)          1,200 bytes\n"), std::string::npos) << r.out.substr(r.out.size() - 300);
    // Every sector read at most once, apart from the boot region, read by
    // each mount.
    const std::uint64_t fatFirst = b.fatOffsetBytes() / 512;
    ASSERT_FALSE(probe->readsOf.empty());
    for (const auto& [sector, reads] : probe->readsOf) {
        if (sector >= 24) {
            EXPECT_LE(reads, 1u) << "sector " << sector;
        }
        // The directories lie side by side: no FAT window but the root's.
        if (sector >= fatFirst && sector < b.clusterOffset(2) / 512) {
            EXPECT_LT(sector, fatFirst + 16) << "a FAT sector read";
        }
    }
}

TEST(ExfatDirectory, FreeClustersAsTheBitmapSaysWhateverTheOrderOfQuestions) {
    // What one question learns of the bitmap serves the next: the answers
    // must be those of the bitmap itself, for any mix of runs.
    ExfatImageLayout layout;
    layout.sectorsPerClusterShift = 0;  // 512-byte clusters: many bits a unit
    layout.freeClusters = 9000;
    ExfatImageBuilder b(layout);
    std::vector<std::uint8_t> image = b.build();
    const std::uint32_t clusters = b.clusterCount();
    std::vector<bool> used(clusters + 2, false);
    std::uint32_t seed = 12345;
    const auto random = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const std::uint64_t bitmap = b.clusterOffset(b.bitmapCluster());
    for (std::uint32_t c = 2; c < clusters + 2; ++c) {
        used[c] = ((image[bitmap + (c - 2) / 8] >> ((c - 2) % 8)) & 1) != 0;
    }
    // Free runs of every length among the clusters left free.
    for (std::uint32_t c = clusters / 2; c < clusters + 2; ++c) {
        if (!used[c] && random(40) == 0) {
            used[c] = true;
            image[bitmap + (c - 2) / 8] |= static_cast<std::uint8_t>(1u << ((c - 2) % 8));
        }
    }
    PendingError errors;
    std::unique_ptr<ExfatVolume> volume = mountBytes(image, errors);
    ASSERT_NE(volume, nullptr) << errors.message();
    std::unique_ptr<WalkScope> scope = volume->beginWalk({});
    const auto& walk = static_cast<const ExfatWalk&>(*scope);
    for (int q = 0; q < 3000; ++q) {
        const std::uint32_t first = random(clusters + 4);
        const std::uint32_t count = random(q % 3 == 0 ? 300 : 20);
        bool expected = count != 0 && first >= 2 && std::uint64_t{first} + count <= clusters + 2;
        for (std::uint32_t k = 0; expected && k < count; ++k) expected = !used[first + k];
        ASSERT_EQ(walk.clustersFree(first, count), expected) << "question " << q << ": " << first << " + " << count;
    }
}

// Directories side by side, a cluster each: the walk reads them in one
// request, in the disk's order and sorted either way (-o), each sector once.
TEST(ExfatDirectory, SiblingsSideBySideAreReadInOneRequestInAnyOrder) {
    ExfatImageBuilder b{ExfatImageLayout{}};
    for (int i = 0; i < 12; ++i) {
        const Node d = b.addDirectory(kRoot, "dir " + std::to_string(10 + i));
        for (int k = 0; k < 3; ++k) b.addFile(d, "file " + std::to_string(k), 0);  // no clusters: the directories lie side by side
    }
    const std::vector<std::uint8_t> image = b.build();
    unsigned inDiskOrder = 0;
    for (const char* order : {"", "-o:-n", "-o:n"}) {
        SCOPED_TRACE(order);
        auto probe = std::make_shared<DiskProbe>();
        probe->countEachSector = true;
        NullConsole console;
        std::vector<std::string> args = {"-s"};
        if (*order != 0) args.emplace_back(order);
        const InProcessResult r = runInProcess(args, console, [&](DriveTable& drives) {
            drives.attach('C', std::make_unique<MemoryDisk>(image, probe), image.data());
        });
        EXPECT_NE(r.out.find("        36 file(s)              0 bytes\n"), std::string::npos) << r.out;
        if (*order == 0) {
            inDiskOrder = probe->requests;
            EXPECT_LT(inDiskOrder, 12u);  // not a request a directory
        } else {
            EXPECT_EQ(probe->requests, inDiskOrder);
        }
        for (const auto& [sector, reads] : probe->readsOf) {
            EXPECT_EQ(reads, 1u) << "sector " << sector;
        }
    }
}
