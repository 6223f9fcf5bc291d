#include "disk/sector_windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "memory_disk.h"

namespace {

// A table of 40 sectors from sector 8 of a disk of byte pairs: each pair
// holds its sector's number, then its place in the sector (in pairs).
class SectorWindowsTest : public ::testing::Test {
protected:
    SectorWindowsTest() : disk(bytes(), probe), cache(disk, errors), windows(cache) { windows.place(8, 40, 0); }
    static std::vector<std::uint8_t> bytes() {
        std::vector<std::uint8_t> b(64 * 512);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i % 2 == 0 ? i / 512 : i % 512 / 2);
        return b;
    }
    std::shared_ptr<DiskProbe> probe = std::make_shared<DiskProbe>();
    MemoryDisk disk;
    PendingError errors;
    SectorCache cache;
    SectorWindows windows;
};

}  // namespace

TEST_F(SectorWindowsTest, AWindowIsReadOnceInOneRequestAndKept) {
    for (const std::uint64_t offset : {0u, 600u, 15u * 512 + 510, 0u}) {
        const std::uint8_t* p = windows.read(offset, 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 8 + offset / 512) << offset;
        EXPECT_EQ(p[1], offset % 512 / 2) << offset;
    }
    EXPECT_EQ(probe->requests, 1u);
    // The last window holds what the table has: 8 of its 16 sectors.
    ASSERT_NE(windows.read(39 * 512, 2), nullptr);
    EXPECT_NE(windows.held(2), nullptr);
    EXPECT_EQ(windows.read(40 * 512, 2), nullptr);  // past the table
    EXPECT_EQ(probe->requests, 2u);
    EXPECT_EQ(windows.held(1), nullptr);  // never read
}

TEST_F(SectorWindowsTest, AnEntryAcrossAWindowsEndComesWithTheOverlap) {
    windows.place(8, 40, 1);  // FAT12: entries of a byte and a half
    const std::uint8_t* p = windows.read(16 * 512 - 1, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[1], 8 + 16);  // the first byte of the next window's first sector
    EXPECT_EQ(probe->requests, 1u);
}

TEST_F(SectorWindowsTest, AFailedWindowIsNotTrustedAndTheEntrysSectorReportsIt) {
    probe->failingSectors = {8 + 5};
    // The window delivers its first five sectors; beyond them each entry's
    // own sector is read alone, through the cache, which reports a failure.
    EXPECT_NE(windows.read(4 * 512, 2), nullptr);
    EXPECT_FALSE(errors.pending());
    EXPECT_EQ(windows.read(5 * 512, 2), nullptr);
    EXPECT_TRUE(errors.pending());
    const std::uint8_t* p = windows.read(6 * 512 + 4, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 8 + 6);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(windows.held(0), nullptr);  // not whole: a scan reads it again
}

TEST(SectorWindows, BeyondTheRoomTheOldestWindowMakesRoom) {
    const std::uint64_t slots = SectorWindows::kMaxWindows + 1;
    auto probe = std::make_shared<DiskProbe>();
    MemoryDisk disk(std::vector<std::uint8_t>(slots * 16 * 512), probe);
    PendingError errors;
    SectorCache cache(disk, errors);
    SectorWindows windows(cache);
    windows.place(0, slots * 16, 0);
    for (std::uint64_t slot = 0; slot < slots; ++slot) {
        ASSERT_NE(windows.read(slot * 16 * 512, 2), nullptr);
    }
    EXPECT_EQ(probe->requests, slots);
    // The last one loaded and the second are held; the first made room.
    windows.read((slots - 1) * 16 * 512, 2);
    windows.read(16 * 512, 2);
    EXPECT_EQ(probe->requests, slots);
    windows.read(0, 2);
    EXPECT_EQ(probe->requests, slots + 1);
}
