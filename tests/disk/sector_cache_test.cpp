#include "disk/sector_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disk/disk_view.h"
#include "memory_disk.h"

namespace {

// A disk whose sector k is filled with the byte k + 1.
class SectorCacheTest : public ::testing::Test {
protected:
    SectorCacheTest() : disk(bytes(), probe), cache(disk, errors) {}
    static std::vector<std::uint8_t> bytes() {
        std::vector<std::uint8_t> b(64 * 512);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i / 512 + 1);
        return b;
    }
    std::shared_ptr<DiskProbe> probe = std::make_shared<DiskProbe>();
    MemoryDisk disk;
    PendingError errors;
    SectorCache cache;
    std::uint8_t buf[1024];
};

}  // namespace

TEST_F(SectorCacheTest, RepeatedReadsCostOneTransfer) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cache.read(buf, 0, 1));
    EXPECT_EQ(probe->transfers, 1u);
    EXPECT_EQ(buf[0], 1);
}

TEST_F(SectorCacheTest, FirstInFirstOutReplacement) {
    for (std::uint32_t s = 1; s <= 11; ++s) ASSERT_TRUE(cache.read(buf, s, 1));
    EXPECT_EQ(probe->transfers, 11u);
    for (std::uint32_t s = 2; s <= 11; ++s) ASSERT_TRUE(cache.read(buf, s, 1));
    EXPECT_EQ(probe->transfers, 11u);  // sectors 2 to 11 are held
    ASSERT_TRUE(cache.read(buf, 1, 1));
    EXPECT_EQ(probe->transfers, 12u);  // sector 1 was replaced by 11
    EXPECT_EQ(buf[0], 2);
}

TEST_F(SectorCacheTest, PartlyCachedRequestReadsOnlyTheMissingSector) {
    ASSERT_TRUE(cache.read(buf, 5, 1));
    ASSERT_TRUE(cache.read(buf, 5, 2));
    EXPECT_EQ(probe->transfers, 2u);
    EXPECT_EQ(buf[0], 6);
    EXPECT_EQ(buf[512], 7);
}

TEST_F(SectorCacheTest, MissingSectorFailsWithoutTransferOrError) {
    EXPECT_FALSE(cache.read(buf, kNoSector, 1));
    EXPECT_EQ(probe->transfers, 0u);
    EXPECT_FALSE(errors.pending());
}

TEST_F(SectorCacheTest, FailureDeliversTheSectorsBeforeItAndCachesNothing) {
    probe->failingSectors = {9};
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_FALSE(cache.read(buf, 8, 2));
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(buf[512], 0xEE);  // untouched
    EXPECT_EQ(errors.message(), " INT21/7305 nsects=1  sector=9, code=1f \"(Sorry, unknown error code)\"");
    probe->failingSectors.clear();
    EXPECT_TRUE(cache.read(buf, 9, 1));  // the failure left no trace
    EXPECT_EQ(buf[0], 10);
    EXPECT_EQ(probe->transfers, 3u);
}

TEST_F(SectorCacheTest, FailureOfAQuietReadRecordsNothing) {
    EXPECT_FALSE(cache.read(buf, 100, 1, SectorCache::Report::no));
    EXPECT_FALSE(errors.pending());
}

TEST_F(SectorCacheTest, PastTheEndAndMissingDrive) {
    EXPECT_FALSE(cache.read(buf, 100, 1));  // past the end of the disk
    EXPECT_EQ(errors.message(), " INT21/7305 nsects=1  sector=100, code=1b \"(Sorry, unknown error code)\"");
    NoDisk none;  // a drive without an image
    SectorCache noCache(none, errors);
    EXPECT_FALSE(noCache.read(buf, 0, 1));
    EXPECT_EQ(errors.message(), " INT21/7305 nsects=1  sector=0, code=0f \"invalid drive\"");
}

TEST_F(SectorCacheTest, OverAPartitionSectorsCountFromItsStartAndStayInside) {
    // Sectors 10 to 59 of the disk as a partition: the volume's sector
    // numbers, in errors too, count from the partition's start.
    DiskView partition(std::make_shared<MemoryDisk>(bytes()), 10, 50);
    SectorCache based(partition, errors);
    ASSERT_TRUE(based.read(buf, 2, 1));
    EXPECT_EQ(buf[0], 13);
    EXPECT_FALSE(based.read(buf, 50, 1));  // sector 60 of the disk exists, but lies outside
    EXPECT_EQ(errors.message(), " INT21/7305 nsects=1  sector=50, code=1b \"(Sorry, unknown error code)\"");
}
