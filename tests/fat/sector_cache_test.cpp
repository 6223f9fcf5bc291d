/*
 * Checks a cache of disk sectors by counting the transfers that reach the in-memory disk behind
 * it. Reads go through readSectors, which returns 0 or -1, and the fill value of a delivered byte
 * tells which sector it came from. The disk is attached to drive C first, and the cache is then
 * created for drive number 3, with a base sector added to each request. A cache made inside a test
 * is destroyed there, the fixture's own in TearDown.
 */
#include "fat/sector_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/error_report.h"
#include "fat/drive_table.h"
#include "test_support.h"

namespace {

// A disk whose sector k is filled with the byte k + 1.
class SectorCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetRunState();
        std::vector<std::uint8_t> bytes(64 * 512);
        // Sector 0 holds 1 and sector 63 holds 64, so no value wraps round and no two sectors look
        // alike.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / 512 + 1);
        disk = std::make_shared<MemoryDisk>(bytes);
        attachDisk('C', disk);
        cache = createSectorCache(3, 0);
    }
    void TearDown() override {
        destroySectorCache(cache);
        resetRunState();
    }
    std::shared_ptr<MemoryDisk> disk;
    SectorCache* cache = nullptr;
    std::uint8_t buf[1024];
};

}  // namespace

TEST_F(SectorCacheTest, RepeatedReadsCostOneTransfer) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(readSectors(cache, buf, 0, 1), 0);
    EXPECT_EQ(disk->transfers, 1u);
    EXPECT_EQ(buf[0], 1);
}

TEST_F(SectorCacheTest, FirstInFirstOutReplacement) {
    for (std::uint32_t s = 1; s <= 11; ++s) ASSERT_EQ(readSectors(cache, buf, s, 1), 0);
    EXPECT_EQ(disk->transfers, 11u);
    for (std::uint32_t s = 2; s <= 11; ++s) ASSERT_EQ(readSectors(cache, buf, s, 1), 0);
    EXPECT_EQ(disk->transfers, 11u);  // sectors 2 to 11 are held
    ASSERT_EQ(readSectors(cache, buf, 1, 1), 0);
    EXPECT_EQ(disk->transfers, 12u);  // sector 1 was replaced by 11
    EXPECT_EQ(buf[0], 2);
}

TEST_F(SectorCacheTest, PartlyCachedRequestReadsOnlyTheMissingSector) {
    ASSERT_EQ(readSectors(cache, buf, 5, 1), 0);
    // Sector 5 comes from the cache and only 6 from the disk, which makes two transfers in all.
    ASSERT_EQ(readSectors(cache, buf, 5, 2), 0);
    EXPECT_EQ(disk->transfers, 2u);
    EXPECT_EQ(buf[0], 6);
    EXPECT_EQ(buf[512], 7);
}

TEST_F(SectorCacheTest, MissingSectorFailsWithoutTransferOrError) {
    EXPECT_EQ(readSectors(cache, buf, 0xFFFFFFFFu, 1), -1);
    EXPECT_EQ(disk->transfers, 0u);
    EXPECT_FALSE(errorPending());
}

TEST_F(SectorCacheTest, FailureDeliversTheSectorsBeforeItAndCachesNothing) {
    disk->failingSectors = {9};
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(readSectors(cache, buf, 8, 2), -1);
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(buf[512], 0xEE);  // untouched
    EXPECT_EQ(std::string(pendingErrorMessage().text()),
              " INT21/7305 nsects=1  sector=9, code=1f \"(Sorry, unknown error code)\"");
    disk->failingSectors.clear();
    EXPECT_EQ(readSectors(cache, buf, 9, 1), 0);  // the failure left no trace
    EXPECT_EQ(buf[0], 10);
    // One transfer for sector 8, one for the failed try at 9 and one for reading 9 again.
    EXPECT_EQ(disk->transfers, 3u);
}

TEST_F(SectorCacheTest, ClassicServiceContextAndMissingDrive) {
    // Has to come before createSectorCache, whose result already carries the access context
    // checked below.
    setDosVersion7ForTests(false);
    SectorCache* classic = createSectorCache(3, 0);
    EXPECT_EQ(classic->access->extended, 0);
    EXPECT_EQ(readSectors(classic, buf, 100, 1), -1);  // past the end of the disk
    EXPECT_EQ(std::string(pendingErrorMessage().text()),
              " INT25/FFFF nsects=1  sector=100, code=1b \"(Sorry, unknown error code)\"");
    destroySectorCache(classic);
    // Creating a cache for a drive without a disk raises no failure here; it shows at the first
    // read.
    SectorCache* none = createSectorCache(4, 0);  // D: has no image
    EXPECT_EQ(readSectors(none, buf, 0, 1), -1);
    EXPECT_EQ(std::string(pendingErrorMessage().text()),
              " INT25/FFFF nsects=1  sector=0, code=0f \"invalid drive\"");
    destroySectorCache(none);
}

TEST_F(SectorCacheTest, BaseSectorIsAdded) {
    SectorCache* based = createSectorCache(3, 10);
    ASSERT_EQ(readSectors(based, buf, 2, 1), 0);
    // Sector 2 after base 10 is disk sector 12, which is filled with 13.
    EXPECT_EQ(buf[0], 13);
    destroySectorCache(based);
}
