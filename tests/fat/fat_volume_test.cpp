/*
 * Builds FAT12, FAT16 and FAT32 images in memory, mounts them and checks what the volume reports:
 * type, label, FAT entries, the mapping of chain offsets to sectors, and free space. Where a test
 * needs damage or odd values, it patches the built bytes before mounting, with offsets and chains
 * taken from the builder that laid out the image. Failures of single sectors are set on the disk
 * probe after mounting, so that the mount itself succeeds. Expected free space is mostly worked
 * out from the builder's own counts or entries, not from the volume under test.
 */
#include "fat/fat_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fat_image_builder.h"
#include "test_support.h"

namespace {

// Keeps no state, so images, probes and error holders belong to the test bodies and nothing
// carries over from one test to the next.
class VolumeTest : public ::testing::Test {};

// Leaves out the cluster count and the source, for tests that compare bytes alone.
std::uint64_t freeSpace(FatVolume* v) { return v->freeSpace().bytes; }

// The bytes [b, b + n) of the chain from start, sector by sector through
// mapOffset; short at the chain's end or at a failed read.
std::vector<std::uint8_t> chainBytes(FatVolume& v, std::uint32_t start, std::uint32_t b, std::uint32_t n) {
    std::vector<std::uint8_t> out;
    std::uint8_t sector[512];
    while (n > 0) {
        // The sector is looked up by its first byte, and the position within it is applied only
        // when copying. With b = 500 and n = 40, the first pass copies 12 bytes from offset 500
        // and the second copies 28 from the start of the next sector.
        const std::uint64_t s = v.mapOffset(start, b - b % 512);
        // Ends without a test failure, so that callers can check the size they get back against
        // the length they expect.
        if (s == kNoSector || !v.readSectors(sector, s, 1)) {
            break;
        }
        const std::uint32_t at = b % 512;
        const std::uint32_t take = std::min<std::uint32_t>(n, 512 - at);
        out.insert(out.end(), sector + at, sector + at + take);
        b += take;
        n -= take;
    }
    return out;
}

// Serves tests that need only a volume's layout. The builder is gone on return, so a test that
// needs its offsets, chains or free count has to keep a builder of its own.
std::vector<std::uint8_t> image(int type, std::uint32_t clusters = 0, std::uint8_t spc = 1) {
    FatImageSpec layout;
    layout.fatType = type;
    layout.clusterCount = clusters;
    layout.sectorsPerCluster = spc;
    FatImageBuilder b(layout);
    return b.build();
}


}  // namespace

TEST_F(VolumeTest, TypeFromClusterCountAlone) {
    const std::pair<std::uint32_t, FatType> cases[] = {
        {4084, FatType::fat12}, {4085, FatType::fat16}, {65524, FatType::fat16}, {65525, FatType::fat32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Type 12 is requested in every case, so the request cannot be what tells the cases apart.
        // The counts sit on both sides of the two limits, 4084/4085 and 65524/65525, where an
        // error of one would show.
        MountedImage m(image(12, c.first));
        ASSERT_NE(m.volume(), nullptr);
        EXPECT_EQ(m.volume()->geometry().clusterCount, c.first);
        EXPECT_EQ(m.volume()->geometry().fatType, c.second);
    }
}

// A boot sector without a 16-bit FAT size is FAT32 whatever its cluster
// count (mkfs.fat -F 32 on a small partition); one with it keeps the count's
// type.
TEST_F(VolumeTest, Fat32LayoutWithFewClustersIsFat32) {
    // By count alone, 1000 clusters would give FAT12, and 5000 and 65400 would give FAT16. None
    // reaches 65525, so a result of FAT32 has to come from the layout.
    for (const std::uint32_t clusters : {1000u, 5000u, 65400u}) {
        SCOPED_TRACE(clusters);
        FatImageSpec layout;
        layout.fatType = 32;
        layout.fat32Layout = true;
        layout.clusterCount = clusters;
        layout.label = "SMALL32";
        FatImageBuilder b(layout);
        const FatImageBuilder::Node dir = b.addDirectory(FatImageBuilder::kRoot, "PHOTOS");
        b.addFile(dir, "A.JPG", "", 3000);
        const std::vector<std::uint8_t> bytes = b.build();
        MountedImage m(bytes);
        ASSERT_NE(m.volume(), nullptr);
        EXPECT_EQ(m.volume()->geometry().fatType, FatType::fat32);
        EXPECT_TRUE(m.volume()->geometry().typeFromLayout);
        EXPECT_STREQ(m.volume()->facts().fileSystem, "FAT32");
        EXPECT_EQ(m.volume()->label().text, "SMALL32");
        // "SMALL32" takes 7 of the label field's 11 bytes, which leaves 4 blanks.
        EXPECT_EQ(m.volume()->label().blanksAfter, 4);
        EXPECT_EQ(m.volume()->serialNumber(), 0x1A2B3C4Du);
        EXPECT_EQ(m.volume()->freeSpace().bytes, std::uint64_t{b.freeClusters()} * 512);

        // A second, direct mount of the same bytes, because the note about the type arrives
        // through the callback passed here. The string and the error holder are declared before
        // the volume and so outlive it.
        std::string noted;
        PendingError errors;
        const auto volume = FatVolume::mount(std::make_unique<MemoryDisk>(bytes), errors, gbkEncoder(), nullptr,
                                             [&noted](const std::string& line) { noted += line; });
        ASSERT_NE(volume, nullptr);
        EXPECT_NE(noted.find("FAT32 by its layout"), std::string::npos) << noted;
    }
    // The counterpart: 5000 clusters with a FAT16 layout keep the type of their count, and
    // typeFromLayout stays false.
    MountedImage classic(image(16, 5000));
    ASSERT_NE(classic.volume(), nullptr);
    EXPECT_EQ(classic.volume()->geometry().fatType, FatType::fat16);
    EXPECT_FALSE(classic.volume()->geometry().typeFromLayout);
}

// One rule for the label field, whatever writes it: up to its first NUL,
// trailing blanks apart, blanks, NULs and "NO NAME" in any padding none.
TEST_F(VolumeTest, LabelFieldDecodedOnce) {
    // The fields are given an explicit length of 11, since a string made from the bare literal
    // would end at its first NUL. blanksAfter counts the blanks between the text and the first NUL
    // or the field's end: "PICS", three blanks and four NULs give 3, while "PICS" followed by NULs
    // gives 0. A field that counts as no label reports 0 blanks, even when it is all blanks.
    struct Case {
        const char* name;
        std::string field;
        const char* text;
        unsigned blanksAfter;
    } const cases[] = {
        {"blank-padded", std::string("PICS       ", 11), "PICS", 7},
        {"NUL-padded", std::string("PICS\0\0\0\0\0\0\0", 11), "PICS", 0},
        {"blanks then NULs", std::string("PICS   \0\0\0\0", 11), "PICS", 3},
        {"leading blanks kept", std::string("  AB       ", 11), "  AB", 7},
        {"NO NAME", std::string("NO NAME    ", 11), "", 0},
        {"NO NAME, NUL-padded", std::string("NO NAME\0\0\0\0", 11), "", 0},
        {"no name, lower case", std::string("no name    ", 11), "", 0},
        {"NO NAMES is a label", std::string("NO NAMES   ", 11), "NO NAMES", 3},
        {"blanks", std::string(11, ' '), "", 0},
        {"NULs", std::string(11, '\0'), "", 0},
        {"GBK", std::string("\xD6\xD0\xCE\xC4       ", 11), "\xD6\xD0\xCE\xC4", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VolumeLabel label = decodeLabelField(c.field, gbkEncoder());
        EXPECT_EQ(label.text, c.text);
        EXPECT_EQ(label.blanksAfter, c.blanksAfter);
        EXPECT_FALSE(label.fillAfter);
    }
    // The field holds the same GBK bytes as the last case, but the encoder decides the form of the
    // text, here UTF-8.
    EXPECT_EQ(decodeLabelField(std::string("\xD6\xD0\xCE\xC4       ", 11), utf8Encoder()).text, "中文");
}

// The swapped signature must neither refuse the volume nor leave an error pending.
TEST_F(VolumeTest, SwappedSignatureMounts) {
    FatImageSpec layout;
    layout.swapSignature = true;
    FatImageBuilder b(layout);
    MountedImage m(b.build());
    EXPECT_NE(m.volume(), nullptr);
    EXPECT_FALSE(m.errors().pending());
}

TEST_F(VolumeTest, DriveNotReadyAfterThreeFailedReads) {
    // The probe is shared because the disk itself is moved into mount. The transfer count can
    // still be read here after the mount has failed.
    auto probe = std::make_shared<DiskProbe>();
    probe->failAll = true;
    PendingError errors;
    EXPECT_EQ(FatVolume::mount(std::make_unique<MemoryDisk>(image(12), probe), errors), nullptr);
    // Exactly three transfers: the read is repeated twice, and nothing else is tried on a disk
    // that does not answer.
    EXPECT_EQ(probe->transfers, 3u);
    EXPECT_EQ(errors.message(), "Drive is not ready.");
}

TEST_F(VolumeTest, DamagedBootSectorsAreRefused) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<std::uint8_t>&);
    };
    // The patched offsets are boot sector fields: 11 bytes per sector, 13 sectors per cluster, 16
    // number of FATs, 19 and 32 the 16-bit and 32-bit sector totals, 22 the 16-bit FAT size. The
    // all-zero case stops at byte 510 and so keeps the signature, which means the empty fields
    // alone must cause the refusal. In the last case the 16-bit total is cleared so that the
    // 32-bit one counts.
    const Case cases[] = {
        {"no signature", [](std::vector<std::uint8_t>& b) { b[510] = 0; }},
        {"0 bytes per sector", [](std::vector<std::uint8_t>& b) { put16(b, 11, 0); }},
        {"0 sectors per cluster", [](std::vector<std::uint8_t>& b) { b[13] = 0; }},
        {"data area past the end", [](std::vector<std::uint8_t>& b) { put16(b, 22, 0xFFFF); }},
        {"255 FATs of 65535 sectors", [](std::vector<std::uint8_t>& b) { b[16] = 255; put16(b, 22, 0xFFFF); }},
        {"all zero", [](std::vector<std::uint8_t>& b) { std::memset(b.data(), 0, 510); }},
        // FAT32 entries hold 28 bits: 2^32 clusters cannot be described.
        {"FAT32 of more than 0FFFFFF5h clusters", [](std::vector<std::uint8_t>& b) { put16(b, 19, 0); put32(b, 32, 0xFFFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case, so that damage does not add up from one case to the next.
        std::vector<std::uint8_t> bytes = image(12);
        c.damage(bytes);
        MountedImage m(bytes);
        EXPECT_EQ(m.volume(), nullptr);
        EXPECT_EQ(m.errors().message(), "File System unknown or damaged.");
    }
}

TEST_F(VolumeTest, Fat12EntryStraddlingTwoSectors) {
    FatImageSpec layout;
    // 2000 clusters stay below the FAT16 limit of 4085 and are enough for entries 340 to 342 to
    // exist.
    layout.clusterCount = 2000;
    FatImageBuilder b(layout);
    std::vector<std::uint8_t> bytes = b.build();
    b.setFatEntry(bytes, 341, 0xABC);  // byte offset 511: across sectors 1 and 2
    // Entry 340 starts at byte 510 (340 * 3 / 2) and shares byte 511 with entry 341, half a byte
    // each. Reading both back shows that neither the write nor the lookup disturbs the neighbour.
    b.setFatEntry(bytes, 340, 0x123);
    b.setFatEntry(bytes, 342, 0x456);
    MountedImage m(bytes);
    ASSERT_NE(m.volume(), nullptr);
    EXPECT_EQ(m.volume()->fatEntry(341), 0xABCu);
    EXPECT_EQ(m.volume()->fatEntry(340), 0x123u);
    EXPECT_EQ(m.volume()->fatEntry(342), 0x456u);
    // Entry 0 holds the media byte F8 with the remaining upper bits set, in 12 bits here and in 16
    // bits on FAT16.
    EXPECT_EQ(m.volume()->fatEntry(0), 0xFF8u);
}

TEST_F(VolumeTest, Fat16RootBoundAndMediaWord) {
    MountedImage m(image(16));
    FatVolume* v = m.volume();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->fatEntry(0), 0xFFF8u);
    // Start cluster 0 stands for the fixed root directory. Its 512 entries of 32 bytes make 16384
    // bytes or 32 sectors, so offset 16383 lies in sector 31 and offset 16384 is already outside.
    EXPECT_EQ(v->mapOffset(0, 0), v->geometry().rootDirectoryStart);
    EXPECT_EQ(v->mapOffset(0, 16383), v->geometry().rootDirectoryStart + 31);
    EXPECT_EQ(v->mapOffset(0, 16384), kNoSector);
}

TEST_F(VolumeTest, LargeFixedRootIsNotWrapped) {
    // 4,096 root entries: 131,072 bytes, which would wrap to 0 in 16 bits.
    FatImageSpec layout;
    layout.rootEntries = 4096;
    FatImageBuilder b(layout);
    MountedImage m(b.build());
    ASSERT_NE(m.volume(), nullptr);
    EXPECT_EQ(m.volume()->geometry().rootDirectorySectors, 256u);
    // 131072 bytes are 256 sectors, so the last byte falls in sector 255 of the root and the next
    // offset must map to nothing.
    EXPECT_EQ(m.volume()->mapOffset(0, 131071), m.volume()->geometry().rootDirectoryStart + 255);
    EXPECT_EQ(m.volume()->mapOffset(0, 131072), kNoSector);
}

TEST_F(VolumeTest, FragmentedChainReadAtUnalignedOffsets) {
    for (int type : {12, 16, 32}) {
        for (std::uint8_t spc : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(type) + std::string("/").append(std::to_string(spc)));
            FatImageSpec layout;
            layout.fatType = type;
            layout.sectorsPerCluster = spc;
            FatImageBuilder b(layout);
            const auto file = b.addFile(FatImageBuilder::kRoot, "DATA.BIN", "", 9000);
            b.setFragmented(file);
            // Added after the fragmented file so that the gaps between its clusters belong to
            // another file. A read that ran straight on instead of following the chain would then
            // meet foreign data.
            b.addFile(FatImageBuilder::kRoot, "FILL.BIN", "", 6000);  // fills the holes
            std::vector<std::uint8_t> bytes = b.build();
            // The file's content, gathered along its chain, is a known sequence.
            std::vector<std::uint8_t> expected;
            for (std::uint32_t c : b.chain(file)) {
                const std::uint64_t at = b.clusterOffset(c);
                for (std::uint32_t i = 0; i < spc * 512u; ++i) {
                    // The value depends on the offset within the file, which is expected.size()
                    // before the push. The pattern repeats every 251 bytes, which does not divide
                    // 512, so neighbouring sectors differ: offset 0 holds 3 and offset 512 holds
                    // 73. A wrong or swapped sector therefore shows up in the comparison.
                    const std::uint8_t value = static_cast<std::uint8_t>((expected.size() * 7 + 3) % 251);
                    bytes[at + i] = value;
                    expected.push_back(value);
                }
            }
            const auto chain = b.chain(file);
            ASSERT_GE(chain.size(), 2u);
            ASSERT_NE(chain[1], chain[0] + 1);  // really fragmented
            MountedImage m(bytes);
            ASSERT_NE(m.volume(), nullptr);
            const std::uint32_t start = b.firstCluster(file);
            // Offset and length of each read. {511, 1026} touches four sectors, taking 1, 512, 512
            // and 1 bytes, while {512, 512} is exactly one sector.
            const std::pair<std::uint32_t, std::uint16_t> reads[] = {
                {0, 32}, {500, 40}, {511, 1026}, {3, 4000}, {1000, 2048}, {8000, 1100}, {512, 512}};
            for (const auto& r : reads) {
                const std::vector<std::uint8_t> out = chainBytes(*m.volume(), start, r.first, r.second);
                const std::size_t got = out.size();
                const std::size_t available = expected.size() > r.first ? expected.size() - r.first : 0;
                // Limits the expectation to what the chain holds. The furthest read listed ends at
                // 9100, and a 9000-byte file occupies at least 18 sectors or 9216 bytes, so these
                // reads come back in full.
                const std::size_t want = std::min<std::size_t>(r.second, available);
                // Fatal, because the comparison below goes by the size read and must not pass on a
                // short result.
                ASSERT_EQ(got, want) << r.first;
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, expected.begin() + r.first)) << r.first;
            }
            }
    }
}

TEST_F(VolumeTest, Fat32IgnoresReservedTopBits) {
    FatImageSpec layout;
    layout.fatType = 32;
    FatImageBuilder b(layout);
    const auto file = b.addFile(FatImageBuilder::kRoot, "A.BIN", "", 1600);
    std::vector<std::uint8_t> bytes = b.build();
    const auto chain = b.chain(file);
    // Only the low 28 bits of a FAT32 entry are the link. The top four are set here, and both the
    // single lookup and the walk along the chain must still find the next cluster.
    b.setFatEntry(bytes, chain[0], 0xF0000000u | chain[1]);
    MountedImage m(bytes);
    EXPECT_EQ(m.volume()->fatEntry(chain[0]), chain[1]);
    EXPECT_EQ(m.volume()->chainCluster(chain[0], 2), chain[2]);
}

TEST_F(VolumeTest, DamagedChainsEndCleanly) {
    struct Case {
        const char* name;
        int loopBackTo;  // -1: write value instead
        std::uint32_t value;
        std::uint32_t expectLength;
    };
    // A 5-cluster chain c0..c4; the entry of c2 is damaged.
    const Case cases[] = {
        {"loop onto itself", 2, 0, 3},   {"loop to the start", 0, 0, 3},
        {"loop to the middle", 1, 0, 3}, {"free cluster", -1, 0, 3},
        {"reserved cluster 1", -1, 1, 3}, {"past the last cluster", -1, 0xFFF0, 3},
        {"bad-cluster mark", -1, 0xFFF7, 3},
    };
    // In every case c0, c1 and c2 remain usable, since only the link leading out of c2 is bad. The
    // expected length is therefore 3 whether that link loops back or points to no valid cluster.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatImageSpec layout;
        FatImageBuilder b(layout);
        const auto file = b.addFile(FatImageBuilder::kRoot, "A.BIN", "", 5 * 512);
        std::vector<std::uint8_t> bytes = b.build();
        const auto chain = b.chain(file);
        // loopBackTo is an index into the chain and not a cluster number, so 1 links c2 back to
        // c1.
        b.setFatEntry(bytes, chain[2], c.loopBackTo >= 0 ? chain[c.loopBackTo] : c.value);
        MountedImage m(bytes);
        FatVolume* v = m.volume();
        // The limit of 100 ends the count even if a loop were not cut, so the test would fail on
        // the length instead of hanging.
        std::uint32_t length = 0;
        while (length < 100 && v->chainCluster(chain[0], length) != 0) ++length;
        EXPECT_EQ(length, c.expectLength);
        EXPECT_EQ(v->mapOffset(chain[0], 3 * 512), kNoSector);
        // Asking behind the cursor starts over and gives the same answers.
        EXPECT_EQ(v->chainCluster(chain[0], 1), chain[1]);
        // Ten sectors are requested and three arrive, so reading ends where the walk along the
        // chain does.
        EXPECT_EQ(chainBytes(*v, chain[0], 0, 10 * 512).size(), 3u * 512);
    }
}

TEST_F(VolumeTest, LongLoopIsCutAtItsFirstRepeat) {
    FatImageSpec layout;
    FatImageBuilder b(layout);
    const auto file = b.addFile(FatImageBuilder::kRoot, "A.BIN", "", 300 * 512);
    std::vector<std::uint8_t> bytes = b.build();
    const auto chain = b.chain(file);
    // The last of 300 clusters links back to position 17. Positions 0 to 299 stay valid, and
    // position 300, which would be the first repeat, gives 0, as does one far beyond it.
    b.setFatEntry(bytes, chain[299], chain[17]);
    MountedImage m(bytes);
    EXPECT_EQ(m.volume()->chainCluster(chain[0], 299), chain[299]);
    EXPECT_EQ(m.volume()->chainCluster(chain[0], 300), 0u);
    EXPECT_EQ(m.volume()->chainCluster(chain[0], 100000), 0u);
}

TEST_F(VolumeTest, FailedFatWindowReadIsNotTrusted) {
    FatImageSpec layout;
    FatImageBuilder b(layout);
    const auto file = b.addFile(FatImageBuilder::kRoot, "A.BIN", "", 3 * 512);
    std::vector<std::uint8_t> bytes = b.build();
    MountedImage m(bytes);
    const std::uint32_t c0 = b.firstCluster(file);
    // The first sector of the FAT, which holds the entry of the file's first cluster. It fails
    // only from here on, after the mount has succeeded.
    m.probe().failingSectors = {b.reservedSectors()};
    // A failed read gives FFFFFFFFh, which no entry of 12, 16 or 28 bits can hold, and leaves an
    // error pending.
    EXPECT_EQ(m.volume()->fatEntry(c0), 0xFFFFFFFFu);
    EXPECT_TRUE(m.errors().pending());
    m.probe().failingSectors.clear();
    EXPECT_EQ(m.volume()->fatEntry(c0), c0 + 1);  // read again, not taken from the failed buffer
}

TEST_F(VolumeTest, FreeSpaceOnFat12And16ThroughTheClassicService) {
    for (int type : {12, 16}) {
        FatImageSpec layout;
        layout.fatType = type;
        layout.sectorsPerCluster = 4;
        FatImageBuilder b(layout);
        b.addFile(FatImageBuilder::kRoot, "A.BIN", "", 10000);
        MountedImage m(b.build());
        // Four sectors of 512 bytes make a cluster of 2048 bytes.
        EXPECT_EQ(freeSpace(m.volume()), static_cast<std::uint64_t>(b.freeClusters()) * 2048);
    }
}

// 65000 clusters of 65536 bytes come to 4,259,840,000 bytes, beyond the range of a signed 32-bit
// number.
TEST_F(VolumeTest, Fat16FreeSpaceProductIn64Bits) {
    FatImageSpec layout;
    layout.clusterCount = 65000;
    FatImageBuilder b(layout);
    std::vector<std::uint8_t> bytes = b.build();
    // The same FAT with 64 KB clusters: the data area lies beyond the image,
    // which the free-space count never reads.
    bytes[13] = 128;
    // 65000 * 128 sectors do not fit the 16-bit total, so that field is cleared and the 32-bit one
    // is used. The total grows along with the cluster size, which keeps the cluster count at 65000
    // and the type at FAT16.
    put16(bytes, 19, 0);
    put32(bytes, 32, b.firstDataSector() + 65000u * 128u);
    MountedImage m(bytes);
    ASSERT_NE(m.volume(), nullptr);
    EXPECT_EQ(m.volume()->geometry().fatType, FatType::fat16);
    EXPECT_EQ(freeSpace(m.volume()), static_cast<std::uint64_t>(b.freeClusters()) * 65536);
}

TEST_F(VolumeTest, Fat32FreeSpaceFromInfoSectorOrScan) {
    struct Case {
        const char* name;
        bool valid;
        bool setCount;
        std::uint32_t count;
        bool scans;
    };
    // The stored count of 1234 is taken as it is, without comparing it with the FAT. In the other
    // cases the signature, the unknown mark FFFFFFFFh or an impossible count rules the sector out,
    // and the FAT is scanned.
    const Case cases[] = {
        {"valid information sector", true, true, 1234, false},
        {"bad signature", false, false, 0, true},
        {"unknown count", true, true, 0xFFFFFFFFu, true},
        {"count above the cluster count", true, true, 70000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatImageSpec layout;
        layout.fatType = 32;
        layout.infoSectorValid = c.valid;
        layout.infoFreeCountSet = c.setCount;
        layout.infoFreeCount = c.count;
        FatImageBuilder b(layout);
        b.addFile(FatImageBuilder::kRoot, "A.BIN", "", 100000);
        MountedImage m(b.build());
        const FreeSpace space = m.volume()->freeSpace();
        const std::uint32_t expected = c.scans ? b.freeClusters() : c.count;
        EXPECT_EQ(space.bytes, static_cast<std::uint64_t>(expected) * 512);
        EXPECT_EQ(space.clusters, expected);
        EXPECT_EQ(space.source, c.scans ? FreeSpace::Source::fatScan : FreeSpace::Source::infoSector);
        EXPECT_FALSE(m.errors().pending());  // the refused extended service is not an error
    }
}

TEST_F(VolumeTest, ScanOfAFullVolumeCountsNothingFree) {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.infoSectorValid = false;
    FatImageBuilder b(layout);
    std::vector<std::uint8_t> bytes = b.build();
    // Clusters are numbered from 2, so the last one is the cluster count plus 1. Stopping at the
    // count itself would leave one entry free.
    for (std::uint32_t c = 2; c <= b.clusterCount() + 1; ++c) {
        if (b.fatEntry(bytes, c) == 0) b.setFatEntry(bytes, c, 0x0FFFFFFF);
    }
    MountedImage m(bytes);
    EXPECT_EQ(freeSpace(m.volume()), 0u);
}

// The scan reads the FAT in large requests; a sector that cannot be read
// still ends the count exactly there, as the sector-by-sector scan did, and
// on FAT32 its failure stays pending. FAT32's reserved top bits do not make
// a free entry used.
TEST_F(VolumeTest, FreeSpaceScanStopsAtTheFirstUnreadableFatSector) {
    struct Case {
        int type;
        std::uint32_t clusters;
        std::uint32_t failingFatSector;  ///< 0: none
    };
    const Case cases[] = {
        {12, 4000, 0}, {12, 4000, 7},  {16, 60000, 0}, {16, 60000, 100},
        {32, 200000, 0}, {32, 200000, 1100},  // the FAT's fourth request of three and more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + std::string(" failing ").append(std::to_string(c.failingFatSector)));
        FatImageSpec layout;
        layout.fatType = c.type;
        layout.clusterCount = c.clusters;
        layout.infoSectorValid = false;
        FatImageBuilder b(layout);
        // Sizes from 0 to 34300 bytes put both used and free entries in the scanned range.
        for (int i = 0; i < 50; ++i) {
            b.addFile(FatImageBuilder::kRoot, std::string("F").append(std::to_string(i)) + ".BIN", "", 700u * static_cast<unsigned>(i));
        }
        std::vector<std::uint8_t> bytes = b.build();
        if (c.type == 32) {
            // All 28 link bits are 0, so this entry counts as free. It lies behind FAT sector 1100
            // and therefore matters only in the case without a failure.
            b.setFatEntry(bytes, c.clusters - 5, 0xF0000000u);  // free for all that
        }
        MountedImage m(bytes);
        ASSERT_NE(m.volume(), nullptr);
        // The case gives the sector relative to the FAT, while the probe and the error message use
        // its number on the volume.
        const std::uint64_t failing = b.reservedSectors() + c.failingFatSector;
        if (c.failingFatSector != 0) {
            m.probe().failingSectors = {failing};
        }
        std::uint32_t expected = 0;
        for (std::uint32_t n = 2; n <= c.clusters + 1; ++n) {
            // A FAT12 entry takes a byte and a half but always touches two bytes, so 2 is used to
            // find where it ends.
            const std::uint32_t entryBytes = c.type == 12 ? 2 : static_cast<std::uint32_t>(c.type / 8);
            const std::uint32_t endByte = (c.type == 12 ? n * 3 / 2 : n * entryBytes) + entryBytes;
            // An entry that only reaches into the failing sector is already left out. On FAT12
            // with sector 7 the limit is byte 3584: entry 2388 ends exactly there and is counted,
            // while entry 2389 covers bytes 3583 and 3584 and ends the count.
            if (c.failingFatSector != 0 && endByte > c.failingFatSector * 512) {
                break;
            }
            expected += (b.fatEntry(bytes, n) & 0x0FFFFFFF) == 0;
        }
        EXPECT_EQ(freeSpace(m.volume()), std::uint64_t{expected} * 512);
        // Only FAT32 reports the unreadable sector. On FAT12 and FAT16 the shortened count is
        // returned with no error pending, even when a sector failed.
        if (c.type == 32 && c.failingFatSector != 0) {
            EXPECT_EQ(m.errors().message(),
                      std::string(" INT21/7305 nsects=1  sector=").append(std::to_string(failing)) + ", code=1f \"(Sorry, unknown error code)\"");
        } else {
            EXPECT_FALSE(m.errors().pending());
        }
    }
}
