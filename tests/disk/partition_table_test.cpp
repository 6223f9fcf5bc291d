/*
 * Checks how the partition table reader turns raw disk bytes into an ordered list of partitions,
 * for MBR disks, GPT disks and damaged forms of both. Each disk is built in memory from a list of
 * parts, in some tests altered byte by byte, and read back through tableOf. Where the contents
 * matter, expectTable compares the result with the expected rows and with the places the builder
 * gave the parts; the damage tests only count partitions. The last test checks crc32 by itself.
 */
#include "disk/partition_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk_image_builder.h"
#include "fat_image_builder.h"
#include "memory_disk.h"

namespace {

std::vector<std::uint8_t> volume(int type, const std::string& label, std::uint16_t bytesPerSector = 512) {
    FatImageSpec layout;
    layout.fatType = type;
    layout.label = label;
    layout.bytesPerSector = bytesPerSector;
    // FAT32 needs at least 65,525 clusters; a volume with fewer would count as FAT16.
    if (type == 32) layout.clusterCount = 65600;
    FatImageBuilder b(layout);
    b.addFile(FatImageBuilder::kRoot, "A.TXT", "", 10);
    return b.build();
}

// The disk's length is passed in 512-byte units, even when the logical sector size is 4096.
std::vector<Partition> tableOf(const std::vector<std::uint8_t>& disk, unsigned logicalSectorSize = 0) {
    MemoryDisk memory(disk);
    return readPartitionTable(memory, disk.size() / 512, logicalSectorSize);
}

struct Expected {
    unsigned number;
    PartitionScheme scheme;
    std::string type;
};

// The three lists are matched by index, so parts must stand in the order the reader returns them.
// unitsPerSector is 8 for 4096-byte sectors: a length in 512-byte units must then be a multiple of
// 8.
void expectTable(const std::vector<Partition>& got, const std::vector<Expected>& expected,
                 const std::vector<DiskPartition>& parts, unsigned unitsPerSector = 1) {
    // A wrong count leaves this helper before the loop can index past the end of expected; the
    // calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].number, expected[i].number);
        EXPECT_EQ(got[i].scheme, expected[i].scheme);
        EXPECT_EQ(got[i].type, expected[i].type);
        EXPECT_EQ(got[i].firstSector, partitionOffset(parts, i) / 512);
        // A lower bound only, since a partition may be longer than the volume in it.
        EXPECT_GE(got[i].sectorCount * 512, parts[i].volume.size());
        EXPECT_EQ(got[i].sectorCount % unitsPerSector, 0u);
    }
}

}  // namespace

// Numbers 1 to 4 belong to the four primary slots, so the first logical partition is 5 even though
// only two primaries precede it. The extended partition that holds the chain is not listed.
TEST(PartitionTable, MbrPrimaryThenLogicalInChainOrder) {
    const std::vector<DiskPartition> parts = {
        {0x01, "", volume(12, "ONE"), 0, false},
        {0x83, "", std::vector<std::uint8_t>(4096, 0), 0, false},
        {0x0E, "", volume(16, "FIVE"), 0, true},
        {0x0C, "", volume(32, "SIX"), 0, true},
    };
    expectTable(tableOf(buildMbrDisk(parts)),
                {{1, PartitionScheme::mbrPrimary, "01h"}, {2, PartitionScheme::mbrPrimary, "83h"},
                 {5, PartitionScheme::mbrLogical, "0Eh"}, {6, PartitionScheme::mbrLogical, "0Ch"}},
                parts);
}

TEST(PartitionTable, GptEntriesInOrderOnDisksOf512And4096ByteSectors) {
    // The GPT header lies in logical sector 1, so it starts at byte 512 or at byte 4096.
    for (unsigned sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        const std::uint16_t bps = static_cast<std::uint16_t>(sectorSize);
        const std::vector<DiskPartition> parts = {
            {0, "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", volume(16, "EFI", bps), 0, false},
            {0, "0FC63DAF-8483-4772-8E79-3D69D8477DE4", std::vector<std::uint8_t>(8192, 0), 0, false},
            {0, "", volume(12, "DATA", bps), 0, false},
        };
        const std::vector<std::uint8_t> disk = buildGptDisk(parts, sectorSize);
        const std::vector<Expected> expected = {{1, PartitionScheme::gpt, "EFI System"},
                                                {2, PartitionScheme::gpt, "Linux filesystem"},
                                                {3, PartitionScheme::gpt, "Basic data"}};
        expectTable(tableOf(disk), expected, parts, sectorSize / 512);  // an image file: both places tried
        expectTable(tableOf(disk, sectorSize), expected, parts, sectorSize / 512);  // a device says its size
    }
}

TEST(PartitionTable, DamagedGptHeadersFallBackToTheBackupOrEnd) {
    const std::vector<DiskPartition> parts = {{0, "", volume(16, "DATA"), 0, false}};
    const std::vector<std::uint8_t> good = buildGptDisk(parts);
    // The backup header fills the disk's last sector.
    const std::uint64_t last = good.size() - 512;
    struct Case {
        const char* name;
        std::vector<std::uint64_t> flips;  // bytes whose bits are flipped
        std::size_t partitions;
    };
    // Byte 512 starts the primary header and byte 1024 its entry array. Offset 40 lies inside the
    // data each checksum covers, so flipping it makes the stored CRC wrong.
    const Case cases[] = {
        {"primary header CRC wrong: the backup is read", {512 + 40}, 1},
        {"primary entry array CRC wrong: the backup is read", {1024 + 40}, 1},
        {"both headers wrong: nothing", {512 + 40, last + 40}, 0},
        {"2^32 entries claimed in both", {512 + 83, last + 83}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> disk = good;
        for (std::uint64_t at : c.flips) disk[at] ^= 0xFF;
        EXPECT_EQ(tableOf(disk).size(), c.partitions);
    }
}

TEST(PartitionTable, ExtendedChainsThatLoopOrRunOnEnd) {
    const std::vector<DiskPartition> parts = {
        {0x06, "", volume(16, "P"), 0, false}, {0x06, "", volume(12, "L1"), 0, true}, {0x06, "", volume(12, "L2"), 0, true}};
    const std::vector<std::uint8_t> built = buildMbrDisk(parts);
    ASSERT_EQ(tableOf(built).size(), 3u);
    // The builder leaves 1 MiB between an EBR and the volume it describes.
    const std::uint64_t firstEbr = partitionOffset(parts, 1) - (1 << 20);
    const std::uint64_t secondEbr = partitionOffset(parts, 2) - (1 << 20);
    // A link to the next EBR counts sectors from the first EBR, not from the one holding the link.
    const std::uint32_t secondRelative = static_cast<std::uint32_t>((secondEbr - firstEbr) / 512);

    // The second EBR links to itself: the chain ends at the repeat.
    std::vector<std::uint8_t> loop = built;
    loop[secondEbr + 462 + 4] = 0x05;
    put32(loop, secondEbr + 462 + 8, secondRelative);
    EXPECT_EQ(tableOf(loop).size(), 3u);

    // 1,000 EBRs, each linking to the next sector, each with a partition:
    // the chain is followed a bounded number of links.
    std::vector<std::uint8_t> longChain = built;
    // The 1,000 sectors take 512,000 bytes, which fits in the 1 MiB gap before the first logical
    // volume.
    for (std::uint32_t k = 0; k < 1000; ++k) {
        const std::uint64_t ebr = firstEbr + k * 512;
        std::memset(&longChain[ebr + 446], 0, 64);
        longChain[ebr + 446 + 4] = 0x06;
        // Unlike a link, a logical partition's start counts from its own EBR: here the sector
        // right after it.
        put32(longChain, ebr + 446 + 8, 1);
        put32(longChain, ebr + 446 + 12, 1);
        longChain[ebr + 462 + 4] = 0x05;
        put32(longChain, ebr + 462 + 8, k + 1);
        longChain[ebr + 510] = 0x55;
        longChain[ebr + 511] = 0xAA;
    }
    const std::vector<Partition> table = tableOf(longChain);
    EXPECT_GT(table.size(), 100u);
    // One primary and at most 256 logical partitions.
    EXPECT_LE(table.size(), 1u + 256u);
}

TEST(PartitionTable, Crc32KnownAnswer) {
    // The standard check value of the CRC-32 that GPT uses for its headers and entry arrays.
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}
