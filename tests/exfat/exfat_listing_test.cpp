// exFAT volumes the image builder writes, listed as FAT ones are: the
// listing, its geometries, names, sizes, labels, TexFAT, partitions and the
// matching of names through the volume's up-case table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_image_builder.h"
#include "exfat_image_builder.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = ExfatImageBuilder::Node;
constexpr Node kRoot = ExfatImageBuilder::kRoot;

// Only the calendar time is set; the other fields, such as tenMs and utcOffset, keep the defaults
// of ExfatTime.
ExfatTime at(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour, std::uint8_t minute) {
    ExfatTime t;
    t.time = makeTime(year, month, day, hour, minute);
    return t;
}

// The image is taken by const reference and not consumed, so a test can list the same bytes again
// with other arguments.
InProcessResult list(const std::vector<std::uint8_t>& image, std::vector<std::string> args) {
    NullConsole console;
    return runInProcess(std::move(args), console, image);
}

bool holds(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// One tree for several tests; the layout changes the label or geometry around it, not the files.
// The root's own files hold 5 + 10 = 15 bytes, and the two in "My documents" count only when that
// directory is listed. A change to a name, size or time here must be carried into the expected
// listings below.
std::vector<std::uint8_t> sampleVolume(ExfatImageLayout layout = {}) {
    ExfatImageBuilder b(layout);
    const Node docs = b.addDirectory(kRoot, "My documents", 0x10, at(2023, 5, 6, 7, 8));
    b.addFile(docs, "notes 100%.txt", 1234, 0x20, at(2024, 2, 29, 23, 59));
    b.addFile(docs, "报告.doc", 70000, 0x21, at(2006, 3, 3, 3, 3));
    b.addFile(kRoot, "README", 5, 0x20, at(2020, 1, 1, 0, 0));
    // 22h is hidden and archive: the root listing is expected to show and count this file all the
    // same.
    b.addFile(kRoot, "école.txt", 10, 0x22, at(2021, 12, 31, 12, 30));
    return b.build();
}

// The listing without its free-space figure, which depends on the geometry.
std::string withoutFreeSpace(std::string out) {
    // The last " dir(s) " is the one in the closing totals. The cut falls just before it, so the
    // number of directories stays in the text compared, and only the free bytes and what follows
    // them go.
    const std::size_t at = out.rfind(" dir(s) ");
    return at == std::string::npos ? out : out.substr(0, at);
}

}  // namespace

// Compares the whole output, so a shift of a single blank fails. Without -s the directory is
// listed but not entered, hence 15 bytes in two files. "Camera" is six characters, followed by
// five blanks to make eleven.
TEST(ExfatListing, ListsTheRootWithBlankShortColumns) {
    ExfatImageLayout layout;
    layout.label = "Camera";
    const InProcessResult r = list(sampleVolume(layout), {"-charset=utf8"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "\n Volume in drive C is Camera     \n"
              " Volume Serial Number is 1A2B-3C4D\n"
              " Directory of C:\\\n\n"
              "               <DIR>        05-06-23   7:08 My documents\n"
              "                         5  01-01-20   0:00 README\n"
              "                        10  12-31-21  12:30 école.txt\n"
              "         2 file(s)             15 bytes\n"
              "         1 dir(s)         262,144 bytes free\n");
}

TEST(ExfatListing, ChineseNamesInEitherCharacterSet) {
    const std::vector<std::uint8_t> image = sampleVolume();
    // The pattern spells the directory in lower case while the volume has "My documents", so the
    // path must be matched without regard to case before any name is printed.
    const InProcessResult utf8 = list(image, {"-charset=utf8", "-s", "\\my documents\\*"});
    EXPECT_TRUE(holds(utf8.out, "                    70,000  03-03-06   3:03 报告.doc\n")) << utf8.out;
    // With no -charset the output is GBK: the two characters of the name become the pairs B1 A8
    // and B8 E6.
    const InProcessResult gbk = list(image, {"-s", "\\my documents\\*"});
    EXPECT_TRUE(holds(gbk.out, "70,000  03-03-06   3:03 \xB1\xA8\xB8\xE6.doc\n")) << gbk.out;
    EXPECT_TRUE(holds(gbk.out, " Volume in drive C has no label\n")) << gbk.out;
}

TEST(ExfatListing, LabelsWholeInTheUsersCharacterSet) {
    struct Case {
        const char* label;
        bool entry;
        const char* line;
    } const cases[] = {
        {"", true, " Volume in drive C has no label\n"},
        {"", false, " Volume in drive C has no label\n"},
        // Read left to right, blanks after to eleven cells, as a FAT label.
        {"S", true, " Volume in drive C is S          \n"},
        {"SD", true, " Volume in drive C is SD         \n"},
        {"CAMERA", true, " Volume in drive C is CAMERA     \n"},
        {"ABCDEFGHIJK", true, " Volume in drive C is ABCDEFGHIJK\n"},
        {"数码", true, " Volume in drive C is 数码       \n"},
        {"数码相机A", true, " Volume in drive C is 数码相机A  \n"},
        // Eleven characters of three UTF-8 bytes: not cut to eleven bytes.
        {"数码相机的存储卡第一张", true, " Volume in drive C is 数码相机的存储卡第一张\n"},
    };
    // Blanks are counted in display cells, not characters or bytes: two Chinese characters take
    // four cells and get seven blanks, four of them and an "A" take nine and get two. Eleven
    // Chinese characters take 22 cells and get none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExfatImageLayout layout;
        layout.label = c.label;
        // An empty label is tried both with a label entry in the root and with none; the two must
        // read alike.
        layout.writeLabelEntry = c.entry;
        const InProcessResult r = list(sampleVolume(layout), {"-charset=utf8"});
        EXPECT_TRUE(holds(r.out, c.line)) << r.out;
    }
}

TEST(ExfatListing, EveryGeometryListsTheSameTree) {
    // 512- and 4,096-byte sectors, clusters from 512 bytes to 1 MB; a
    // directory of 300 files spans clusters, side by side or chained, or
    // fragmented through the FAT.
    struct Geometry {
        std::uint32_t sectorShift;
        std::uint32_t clusterShift;
    } const geometries[] = {{9, 0}, {9, 3}, {12, 0}, {12, 3}, {9, 11}};
    // The listing of the first geometry, which the later ones must repeat to the letter.
    std::string first;
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(std::to_string(g.sectorShift) + "/" + std::to_string(g.clusterShift));
        ExfatImageLayout layout;
        layout.bytesPerSectorShift = g.sectorShift;
        layout.sectorsPerClusterShift = g.clusterShift;
        layout.freeClusters = 8;
        layout.materializedBytes = 8 << 20;  // the directories come first; the files' clusters are not read
        ExfatImageBuilder b(layout);
        const Node side = b.addDirectory(kRoot, "side by side");
        const Node chained = b.addDirectory(kRoot, "chained");
        b.setChained(chained);
        // Placed inside the chained directory, so its entry is found only by first reading a
        // directory through the FAT.
        const Node fragmented = b.addDirectory(chained, "fragmented");
        b.setFragmented(fragmented);
        for (int i = 0; i < 300; ++i) {
            b.addFile(side, "file number " + std::to_string(i) + ".dat", static_cast<std::uint64_t>(i));
            b.addFile(fragmented, "piece " + std::to_string(i), 3);
        }
        b.addFile(chained, "in the chain.txt", 600);
        const std::vector<std::uint8_t> image = b.build();
        // A "piece" file takes three entries of 32 bytes (File, Stream, one name), so 300 of them
        // need 28,800 bytes: several clusters of 4,096, but less than one of 32 KB. Only the small
        // geometries can therefore be required to split the directory.
        if (b.clusterBytes() <= 4096) {
            ASSERT_GT(b.clusters(fragmented).size(), 1u);
        }
        const InProcessResult r = list(image, {"-s", "-charset=utf8"});
        EXPECT_EQ(r.status, 0);
        // 300 + 300 + 1 files; the sizes 0 to 299 add up to 44,850, the pieces to 900, and the
        // chained file has 600: 46,350 bytes.
        EXPECT_TRUE(holds(r.out, "       601 file(s)         46,350 bytes\n")) << r.out.substr(r.out.size() - 300);
        EXPECT_TRUE(holds(r.out, "Directory of C:\\chained\\fragmented\n")) << r.out;
        if (first.empty()) {
            first = withoutFreeSpace(r.out);
        } else {
            EXPECT_EQ(withoutFreeSpace(r.out), first);
        }
    }
}

TEST(ExfatListing, LongNamesAndLargeSizes) {
    ExfatImageLayout layout;
    layout.sectorsPerClusterShift = 11;  // 1 MB clusters: 5 GB is 5,120 of them
    layout.materializedBytes = 4 << 20;  // the file's clusters are never read
    ExfatImageBuilder b(layout);
    // 255 characters is the longest name exFAT allows: 17 name entries of 15 characters. The
    // Chinese one is 765 bytes in UTF-8, so a limit counted in bytes would cut it.
    std::string longest;
    for (int i = 0; i < 255; ++i) longest += static_cast<char>('a' + i % 26);
    std::string chineseLongest;
    for (int i = 0; i < 255; ++i) chineseLongest += "字";
    b.addFile(kRoot, longest, 1);
    b.addFile(kRoot, chineseLongest, 2);
    // Above 4 GB on purpose: a size kept in 32 bits would come out as 1,073,741,824.
    b.addFile(kRoot, "movie.mp4", 5ull << 30);
    const std::vector<std::uint8_t> image = b.build();
    const InProcessResult r = list(image, {"-charset=utf8"});
    EXPECT_TRUE(holds(r.out, "   3:04 " + longest + "\n")) << r.out;
    EXPECT_TRUE(holds(r.out, "   3:04 " + chineseLongest + "\n")) << r.out;
    EXPECT_TRUE(holds(r.out, "         3 file(s)  5,368,709,123 bytes\n")) << r.out;
    EXPECT_TRUE(holds(r.out, "5,368,709,120  01-02-24   3:04 movie.mp4\n")) << r.out;
    // Over 4 GB free or not, the megabyte figure follows the bytes.
    EXPECT_EQ(r.status, 0);
}

TEST(ExfatListing, TexfatUsesTheFatAndBitmapActiveFatNames) {
    ExfatImageLayout layout;
    layout.fatCount = 2;
    layout.secondFatActive = true;
    ExfatImageBuilder b(layout);
    const Node d = b.addDirectory(kRoot, "chained");
    // Fragmented so that the directory can be read whole only by following the FAT; a contiguous
    // one would list correctly whichever FAT was used.
    b.setFragmented(d);
    for (int i = 0; i < 200; ++i) b.addFile(d, "entry " + std::to_string(i), 1);
    std::vector<std::uint8_t> image = b.build();
    // The first FAT and bitmap lie: a chain ending at once, every cluster used.
    const std::vector<std::uint32_t> chain = b.clusters(d);
    // With a single cluster the end mark written next would be the true one, and the test would
    // show nothing about which FAT was read.
    ASSERT_GT(chain.size(), 1u);
    // FAT entries are four bytes, indexed by cluster number, and FFFFFFFFh ends a chain. Whoever
    // follows the first FAT sees one cluster of the directory and counts fewer than 200 files.
    put32(image, b.fatOffsetBytes(0) + std::uint64_t{chain[0]} * 4, 0xFFFFFFFFu);
    // One bit a cluster, rounded up to whole bytes. All ones in the first bitmap would give 0
    // bytes free, which the checks below rule out.
    for (std::uint32_t i = 0; i < (b.clusterCount() + 7) / 8; ++i) image[b.clusterOffset(b.bitmapCluster()) + i] = 0xFF;
    const InProcessResult r = list(image, {"-s"});
    EXPECT_TRUE(holds(r.out, "       200 file(s)            200 bytes\n")) << r.out;
    EXPECT_FALSE(holds(r.out, "         0 bytes free")) << r.out;
    // Looks for the thousands before the comma, as " 262," for 262,144. This holds only while the
    // free space is between 1,000 and 999,999 bytes, since to_string puts in no commas of its own.
    EXPECT_TRUE(holds(r.out, " " + std::to_string(std::uint64_t{b.freeClusterCount()} * b.clusterBytes() / 1000) + ","))
        << r.out;
}

TEST(ExfatListing, PartitionsTakeLettersInTableOrder) {
    FatImageSpec fatSpec;
    fatSpec.label = "FATVOL";
    FatImageBuilder fat(fatSpec);
    fat.addFile(FatImageBuilder::kRoot, "ON_FAT.TXT", "", 3);
    ExfatImageLayout one;
    one.label = "CARD";
    ExfatImageLayout two;
    two.label = "STICK";
    // The third partition is exFAT under type 83h, and must get its letter like the others: E,
    // after C and D.
    const std::vector<DiskPartition> parts = {{0x07, "", sampleVolume(one), 0, false},
                                              {0x06, "", fat.build(), 0, false},
                                              {0x83, "", sampleVolume(two), 0, false}};
    const std::string mbr = tempPath("exfat-mbr.img");
    writeImageFile(mbr, buildMbrDisk(parts));
    const std::string gpt = tempPath("exfat-gpt.img");
    writeImageFile(gpt, buildGptDisk(parts, 4096));
    for (const std::string& path : {mbr, gpt}) {
        SCOPED_TRACE(path);
        const RunResult c = runVeska({"-image=" + path, "-verbose"});
        EXPECT_TRUE(holds(c.out, " Volume in drive C is CARD       \n")) << c.out;
        // The literal is split because "c" is a hex digit and would otherwise be read as part of
        // the \xA6 escape.
        EXPECT_TRUE(holds(c.out, "\xA8\xA6" "cole.txt\n")) << c.out;  // in the C locale, GBK
        const RunResult d = runVeska({"-image=" + path, "D:"});
        EXPECT_TRUE(holds(d.out, "Volume in drive D is FATVOL")) << d.out;
        const RunResult e = runVeska({"-image=" + path, "E:\\my documents"});
        EXPECT_TRUE(holds(e.out, " Volume in drive E is STICK      \n")) << e.out;
        EXPECT_TRUE(holds(e.out, "notes 100%.txt\n")) << e.out;
    }
}

TEST(ExfatListing, NamesMatchThroughTheUpcaseTable) {
    ExfatImageBuilder b{ExfatImageLayout{}};
    // Each file has a size of its own, from 1 to 6 bytes, so the total alone tells which one a
    // pattern found. No pattern should find other.txt; a match too wide shows in the count.
    b.addFile(kRoot, "école.txt", 1);
    b.addFile(kRoot, "Ёлка.txt", 2);
    b.addFile(kRoot, "ΣΟΦΙΑ.txt", 3);
    b.addFile(kRoot, "ｆｕｌｌ.txt", 4);
    b.addFile(kRoot, "other.txt", 5);
    const Node d = b.addDirectory(kRoot, "Été");
    b.addFile(d, "soleil.jpg", 6);
    const std::vector<std::uint8_t> image = b.build();
    struct Case {
        const char* pattern;
        const char* finds;
        const char* total;
    } const cases[] = {
        {"ÉCOLE*", "école.txt", "1 file(s)              1 bytes"},
        {"ёЛКА.TXT", "Ёлка.txt", "1 file(s)              2 bytes"},
        {"σοφια.*", "ΣΟΦΙΑ.txt", "1 file(s)              3 bytes"},
        {"ＦＵＬＬ.TXT", "ｆｕｌｌ.txt", "1 file(s)              4 bytes"},
        {"?cole.txt", "école.txt", "1 file(s)              1 bytes"},
        {"été\\*.JPG", "soleil.jpg", "1 file(s)              6 bytes"},
        {"**\\SOLEIL.*", "soleil.jpg", "1 file(s)              6 bytes"},
    };
    // Either side may be the one in capitals: the volume holds "ΣΟΦΙΑ" for a lower-case pattern,
    // and "école" for an upper-case one. "?" has to take é as one character though it is two bytes
    // in UTF-8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const InProcessResult r = list(image, {"-charset=utf8", c.pattern});
        EXPECT_TRUE(holds(r.out, std::string(c.finds) + "\n")) << r.out;
        EXPECT_TRUE(holds(r.out, c.total)) << r.out;
    }
    // The same in GBK mode, where é is a GBK pair.
    const InProcessResult gbk = list(image, {"\xA8\xA6" "cole*"});  // "écOLE*" in GBK
    EXPECT_TRUE(holds(gbk.out, "1 file(s)              1 bytes")) << gbk.out;
    // The current directory by its name in another case.
    const InProcessResult cwd = list(image, {"-charset=utf8", "-cwd=\\ÉTÉ"});
    // No pattern is given, so the file appears only if the current directory was resolved to
    // "Été".
    EXPECT_TRUE(holds(cwd.out, "soleil.jpg\n")) << cwd.out;
}

TEST(ExfatListing, DumpShowsEachSetAsOneBlock) {
    ExfatImageLayout layout;
    layout.label = "L";
    ExfatImageBuilder b(layout);
    // 22 characters, so the name needs two entries of 15.
    const Node f = b.addFile(kRoot, "a name of twenty chars", 1);
    b.addVendorEntries(f, 2);
    const std::vector<std::uint8_t> image = b.build();
    const InProcessResult r = list(image, {"-dump"});
    // Label, bitmap and up-case entries alone, then the file's six entries
    // (File, Stream, two names, two vendor entries) as one block.
    EXPECT_TRUE(holds(r.out, "00000000:  83 01 4c 00")) << r.out;
    // The first four digits number the block, the last four are the hex offset in the directory:
    // block 1 at 20h, one entry of 32 bytes after the label.
    EXPECT_TRUE(holds(r.out, "00010020:  81 00")) << r.out;
    EXPECT_TRUE(holds(r.out, "00020040:  82 00")) << r.out;
    // The second byte counts the entries after the File entry: Stream, two names and two vendor
    // entries make 5.
    EXPECT_TRUE(holds(r.out, "00030060:  85 05")) << r.out;
    // The set's sixth entry, the second vendor one: 60h + 5 * 20h = 100h, still numbered block 3.
    EXPECT_TRUE(holds(r.out, "00030100:  e0 00")) << r.out;
    EXPECT_TRUE(holds(r.out, "00030110:  00 00")) << r.out;
    // 80h is where the Stream entry lies; a block 4 there would mean the set had been split.
    EXPECT_FALSE(holds(r.out, "00040080:")) << r.out;
    EXPECT_TRUE(holds(r.out, "a name of twenty chars\n")) << r.out;
}
