// The DIR options: -o sorts each directory (and the walk of -s), -a keeps
// entries by their attributes, -b lists names alone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "exfat_image_builder.h"
#include "fat_image_builder.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

// Puts -charset=utf8 ahead of the caller's arguments, so that the Chinese names come out as the
// UTF-8 bytes that the literals here hold.
InProcessResult list(std::vector<std::string> args, const std::vector<std::uint8_t>& image) {
    NullConsole console;
    args.insert(args.begin(), "-charset=utf8");
    return runInProcess(std::move(args), console, image);
}

// std::getline drops the newline and a final one adds no empty element, so "a\nb\n" gives two
// lines and empty output an empty vector.
std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

// A directory of long, 8.3 and Chinese names, with ties in every key.
std::vector<std::uint8_t> mixedVolume() {
    FatImageSpec layout;
    layout.fatType = 16;
    FatImageBuilder b(layout);
    const EntryTime early = makeTime(2001, 1, 1, 1, 1);
    const EntryTime late = makeTime(2020, 6, 6, 6, 6);
    // The order of these calls is the disk order by which the expected lists break ties, and the
    // file sizes add up to the 900 bytes of the totals (300 + 100 + 100 + 300 + 100). Moving or
    // resizing an entry changes the tables of the tests below.
    b.addFile(kRoot, "", "beta.txt", 300, 0x20, late);
    b.addFile(kRoot, "ALPHA.DOC", "", 100, 0x21, early);
    b.addDirectory(kRoot, "", "Zeta folder", 0x10, early);
    b.addFile(kRoot, "", "报告.txt", 100, 0x20, late);
    // Attribute bits: read-only 0x01, hidden 0x02, system 0x04, directory 0x10, archive 0x20. So
    // 0x22 is a hidden file and 0x26 below a hidden system file.
    b.addFile(kRoot, "GAMMA", "", 300, 0x22, early);
    b.addDirectory(kRoot, "DELTA", "", 0x10, late);
    b.addFile(kRoot, "", "Alpha.txt", 100, 0x26, early);
    return b.build();
}

}  // namespace

// A reversed key turns the groups round but not the entries within one. By size the directories
// count as 0, then come the files of 100 and of 300 bytes; -o:-s starts with beta.txt and GAMMA,
// still in disk order, and ends with Zeta folder before DELTA. Without letters, -o puts
// directories first and sorts both groups by name.
TEST(DirOptions, EachOrderAndItsReverseKeepsTiesInDiskOrder) {
    const std::vector<std::uint8_t> image = mixedVolume();
    struct Case {
        const char* option;
        std::vector<std::string> names;
    } const cases[] = {
        {"-on", {"ALPHA.DOC", "Alpha.txt", "beta.txt", "DELTA", "GAMMA", "Zeta folder", "报告.txt"}},
        {"-o:-n", {"报告.txt", "Zeta folder", "GAMMA", "DELTA", "beta.txt", "Alpha.txt", "ALPHA.DOC"}},
        // Extension, then the disk's order: none first ("Zeta folder", GAMMA, DELTA).
        {"-o:e", {"Zeta folder", "GAMMA", "DELTA", "ALPHA.DOC", "beta.txt", "报告.txt", "Alpha.txt"}},
        {"-o:s", {"Zeta folder", "DELTA", "ALPHA.DOC", "报告.txt", "Alpha.txt", "beta.txt", "GAMMA"}},
        {"-o:-s", {"beta.txt", "GAMMA", "ALPHA.DOC", "报告.txt", "Alpha.txt", "Zeta folder", "DELTA"}},
        {"-o:d", {"ALPHA.DOC", "Zeta folder", "GAMMA", "Alpha.txt", "beta.txt", "报告.txt", "DELTA"}},
        {"-O:-D", {"beta.txt", "报告.txt", "DELTA", "ALPHA.DOC", "Zeta folder", "GAMMA", "Alpha.txt"}},
        {"-o", {"DELTA", "Zeta folder", "ALPHA.DOC", "Alpha.txt", "beta.txt", "GAMMA", "报告.txt"}},
        {"-o:-g", {"beta.txt", "ALPHA.DOC", "报告.txt", "GAMMA", "Alpha.txt", "Zeta folder", "DELTA"}},
        {"-o:sn", {"DELTA", "Zeta folder", "ALPHA.DOC", "Alpha.txt", "报告.txt", "beta.txt", "GAMMA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const InProcessResult bare = list({c.option, "-b"}, image);
        EXPECT_EQ(lines(bare.out), c.names) << bare.out;
        // The long form sorts the same way, its totals unchanged.
        const InProcessResult full = list({c.option}, image);
        EXPECT_NE(full.out.find("         5 file(s)            900 bytes\n"), std::string::npos) << full.out;
        // The search for a name starts where the one before was found, so a name listed too early
        // is missed and the test fails. The space before and the newline after pin the match to
        // the last column, away from the 8.3 name that begins the line.
        std::size_t at = 0;
        for (const std::string& name : c.names) {
            at = full.out.find(" " + name + "\n", at);
            ASSERT_NE(at, std::string::npos) << name << "\n" << full.out;
        }
    }
}

TEST(DirOptions, DotEntriesFirstAndTheWalkInSortedOrder) {
    FatImageBuilder b{FatImageSpec{}};
    // Disk order is zulu, alpha, Mike, which a descending comparison of raw bytes would give too,
    // since 'M' (4Dh) lies below 'a' (61h). Mike between the other two shows that case is ignored.
    const Node z = b.addDirectory(kRoot, "", "zulu");
    const Node a = b.addDirectory(kRoot, "", "alpha");
    const Node m = b.addDirectory(kRoot, "", "Mike");
    for (const Node d : {z, a, m}) {
        b.addFile(d, "", "second.txt", 2);
        b.addFile(d, "", "first.txt", 1);
    }
    const InProcessResult r = list({"-s", "-o:-n"}, b.build());
    const std::size_t zulu = r.out.find("Directory of C:\\zulu\n");
    const std::size_t mike = r.out.find("Directory of C:\\Mike\n");
    const std::size_t alpha = r.out.find("Directory of C:\\alpha\n");
    EXPECT_TRUE(zulu < mike && mike < alpha) << r.out;
    // "." and ".." lead each block, whatever the order.
    const std::size_t dot = r.out.find(" .\n", mike);
    const std::size_t dotdot = r.out.find(" ..\n", mike);
    const std::size_t second = r.out.find(" second.txt\n", mike);
    const std::size_t first = r.out.find(" first.txt\n", mike);
    EXPECT_TRUE(dot < dotdot && dotdot < second && second < first) << r.out;
    // Bare full paths follow the same order.
    EXPECT_EQ(lines(list({"-s", "-o:n", "-b", "*.txt"}, b.build()).out),
              (std::vector<std::string>{"C:\\alpha\\first.txt", "C:\\alpha\\second.txt", "C:\\Mike\\first.txt",
                                        "C:\\Mike\\second.txt", "C:\\zulu\\first.txt", "C:\\zulu\\second.txt"}));
    // -dump keeps the disk's order of the raw entries.
    const InProcessResult dump = list({"-o:-n", "-dump"}, b.build());
    EXPECT_LT(dump.out.find("7a 00 75 00 6c 00"), dump.out.find("61 00 6c 00 70 00")) << dump.out;  // "zul" before "alp"
}

TEST(DirOptions, SizesAboveFourGigabytesOnExfat) {
    ExfatImageLayout layout;
    layout.sectorsPerClusterShift = 11;
    layout.materializedBytes = 8 << 20;
    ExfatImageBuilder b(layout);
    // These sizes make a cut to 32 bits visible: four.mp4 would shrink to 1 byte and five.mp4 to 1
    // GiB, giving four, small, five. The expected order is not the disk's either.
    b.addFile(ExfatImageBuilder::kRoot, "five.mp4", 5ull << 30);
    b.addFile(ExfatImageBuilder::kRoot, "small.txt", 5);
    b.addFile(ExfatImageBuilder::kRoot, "four.mp4", (4ull << 30) + 1);
    EXPECT_EQ(lines(list({"-o:s", "-b"}, b.build()).out), (std::vector<std::string>{"small.txt", "four.mp4", "five.mp4"}));
}

// An entry must meet all the letters: -ahs keeps Alpha.txt (0x26) but not GAMMA (0x22), which
// lacks the system bit. A - wants the bit clear, and directories can pass that too, as under
// -A:-H-s. They show among the names but not in the totals: 300 + 100 + 100 makes the 500 bytes
// there.
TEST(DirOptions, AttributeFilters) {
    const std::vector<std::uint8_t> image = mixedVolume();
    struct Case {
        const char* option;
        std::vector<std::string> names;
        const char* totals;
    } const cases[] = {
        {"-a:h", {"GAMMA", "Alpha.txt"}, "         2 file(s)            400 bytes\n"},
        {"-A:-H-s", {"beta.txt", "ALPHA.DOC", "Zeta folder", "报告.txt", "DELTA"}, "         3 file(s)            500 bytes\n"},
        {"-a:d", {"Zeta folder", "DELTA"}, "         0 file(s)              0 bytes\n"},
        {"-a:r", {"ALPHA.DOC"}, "         1 file(s)            100 bytes\n"},
        {"-a:s", {"Alpha.txt"}, "         1 file(s)            100 bytes\n"},
        {"-a:-a", {"Zeta folder", "DELTA"}, "         0 file(s)              0 bytes\n"},  // every file has A
        {"-a", {"beta.txt", "ALPHA.DOC", "Zeta folder", "报告.txt", "GAMMA", "DELTA", "Alpha.txt"}, "         5 file(s)            900 bytes\n"},
        {"-ahs", {"Alpha.txt"}, "         1 file(s)            100 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(lines(list({c.option, "-b"}, image).out), c.names);
        const InProcessResult full = list({c.option}, image);
        EXPECT_NE(full.out.find(c.totals), std::string::npos) << full.out;
    }
    // Directories only, "." and ".." among them; the walk still enters the
    // directories that are not listed.
    FatImageBuilder b{FatImageSpec{}};
    const Node d = b.addDirectory(kRoot, "", "Hidden folder", 0x12);
    const Node sub = b.addDirectory(d, "", "Inner");
    b.addFile(sub, "", "deep.txt", 1);
    const InProcessResult dirs = list({"-a:d", "-s"}, b.build());
    EXPECT_NE(dirs.out.find("Directory of C:\\Hidden folder\n"), std::string::npos) << dirs.out;
    EXPECT_NE(dirs.out.find(" ..\n"), std::string::npos) << dirs.out;
    // The filter leaves out Hidden folder, both as a directory and as hidden, yet deep.txt two
    // levels down must still be listed.
    const InProcessResult deep = list({"-a:-d", "-a:-h", "-s"}, b.build());
    EXPECT_NE(deep.out.find("deep.txt\n"), std::string::npos) << deep.out;
    // Nothing kept: "File not found", status 1.
    const InProcessResult none = list({"-a:rhs"}, image);
    // No entry has all three bits: ALPHA.DOC is read-only alone, Alpha.txt hidden and system but
    // not read-only.
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("File not found"), std::string::npos) << none.out;
}

TEST(DirOptions, BareForms) {
    const std::vector<std::uint8_t> image = mixedVolume();
    const InProcessResult plain = list({"-b", "-w", "-p"}, image);
    EXPECT_EQ(plain.status, 0);
    // The hidden GAMMA and Alpha.txt appear although no -a is given, and beside -b neither -w nor
    // -p changes the form.
    EXPECT_EQ(plain.out, "beta.txt\nALPHA.DOC\nZeta folder\n报告.txt\nGAMMA\nDELTA\nAlpha.txt\n");
    const InProcessResult none = list({"-b", "nothing*"}, image);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    // An error line as usual.
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(kRoot, "ONE.TXT", "", 1);
    std::vector<std::uint8_t> cut = b.build();
    // 512 bytes keep no more than the first sector, so the read of sector 41 runs past the end.
    // That gives status 2, as against 1 when nothing matches, and the message goes to the error
    // stream.
    cut.resize(512);
    const InProcessResult error = list({"-b"}, cut);
    EXPECT_EQ(error.status, 2);
    EXPECT_EQ(error.out, "");
    EXPECT_EQ(error.err, "veska: cannot read sector 41 of C: (beyond the end of the image)\n");
    // With -json, sorted records.
    const InProcessResult json = list({"-json", "-o:-s", "-a:-d"}, image);
    EXPECT_LT(json.out.find("\"name\":\"beta.txt\""), json.out.find("\"name\":\"ALPHA.DOC\"")) << json.out;
    EXPECT_EQ(json.out.find("Zeta folder"), std::string::npos);
}

TEST(DirOptions, OptionErrorsNameTheOptionAndTheLetter) {
    const std::vector<std::uint8_t> image = mixedVolume();
    struct Case {
        const char* option;
        const char* out;
    } const cases[] = {
        {"-o:x", "-o:x: `x' is no sort letter (give N, E, S, D or G; - before one reverses it)\n"},
        {"-o:", "-o: needs sort letters (N, E, S, D or G; - before one reverses it)\n"},
        {"-oN-", "-oN-: a - needs a letter after it\n"},
        {"-a:q", "-a:q: `q' is no attribute letter (give R, H, S, D or A; - before one excludes it)\n"},
        {"-a:", "-a: needs attribute letters (R, H, S, D or A; - before one excludes it)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const InProcessResult r = list({c.option}, image);
        EXPECT_EQ(r.status, 255);
        // The exact match shows that a bad option ends the run with the message alone, before any
        // listing.
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(list({"-b", "-json"}, image).err, "-json cannot be used with -b: choose one form of output\n");
    // "/on" stays a path, as it always was.
    const InProcessResult slash = list({"/on"}, image);
    EXPECT_NE(slash.out.find("File not found"), std::string::npos) << slash.out;
}

TEST(DirOptions, AFullDirectorySortsWithinItsBound) {
    // 65,536 slots: 21,845 files of a two-slot long name and its 8.3 entry.
    FatImageSpec layout;
    layout.fatType = 32;
    layout.clusterCount = 70000;
    FatImageBuilder b(layout);
    const Node d = b.addDirectory(kRoot, "", "Full");
    // A long-name slot holds 13 characters, so these names of 13 to 17 characters take at most two
    // slots plus the 8.3 entry. That is at most 21,844 * 3 = 65,532 slots, or 65,534 with "." and
    // "..", within the 65,536 of a FAT directory.
    for (unsigned i = 0; i < 21844; ++i) {
        // 7919 is a prime that does not divide 21,844, so the remainders give each number once, in
        // scattered order: 0, 7919, 15838, 1913 and so on. The largest product, about 173 million,
        // fits in 32 bits.
        b.addFile(d, "", std::string("file number ").append(std::to_string((i * 7919u) % 21844u)), i % 97, 0x20, EntryTime{},
                  false);
    }
    const InProcessResult r = list({"-o:n", "-b", "\\Full\\*"}, b.build());
    const std::vector<std::string> names = lines(r.out);
    ASSERT_EQ(names.size(), 21844u);
    for (std::size_t i = 1; i < names.size(); ++i) {
        // Names sort as text, "file number 10" before "file number 2". Plain string comparison
        // agrees with the program's order because the names differ only in their digits.
        ASSERT_LE(names[i - 1], names[i]) << i;
    }
}
