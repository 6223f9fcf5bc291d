/*
 * Walks directory trees on built images and checks which entries match, which directories are
 * entered and when the walk stops. Recorder collects the matches for the plain walks. The later
 * tests compare the quick ways of answering a pattern with slower ones taken as the reference: the
 * general matcher for whole paths, and the whole-path entry test for entries met on a walk.
 * DirectoryTestChecker does the latter from inside the walk, since the pattern's progress has to
 * be updated as directories are begun.
 */
#include "walk/walk.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/break_request.h"
#include "console/console_setup.h"
#include "fat_image_builder.h"
#include "pattern/wildcard_match.h"
#include "scripted_console.h"
#include "test_support.h"
#include "walk/path_resolve.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

class WalkTest : public ::testing::Test {
protected:
    // The break request outlives a test, and the Esc test leaves it set; clearing it on both sides
    // keeps it out of the neighbouring tests.
    void SetUp() override { clearBreakRequest(); }
    void TearDown() override { clearBreakRequest(); }
};

const StopRequested noStop = [] { return false; };

// Records what a walk matched, as long paths.
class Recorder : public WalkVisitor {
public:
    bool entry(const EntryRecord& e, const WalkPlace& place) override {
        // The second argument lets a directory match a pattern that ends in a separator, as with
        // "\D*\" and the directory Documents.
        if (place.matches(e, e.isDirectory())) {
            matched.push_back(place.directory().longPath + e.name);
        }
        return false;
    }
    void directoryBegun(const WalkPlace&) override { ++entered; }
    std::vector<std::string> matched;
    int entered = 0;
};

// "\" and DEEP_MARK: the whole volume.
std::string everything() { return std::string{'\\', DEEP_MARK}; }

// Walks from the root with a new recorder, so counts and matches belong to this call alone.
Recorder walk(Volume* volume, const std::string& pattern, const StopRequested& stop = noStop) {
    Recorder rec;
    DirectoryHandle root = DirectoryHandle::root(*volume);
    walkDirectories(root, WalkPattern(pattern), stop, rec, WalkRules{true, false});
    return rec;
}

}  // namespace

TEST_F(WalkTest, WalkMatchesLongAndShortFormsAndDirectoryPatterns) {
    FatImageBuilder b{FatImageSpec{}};
    const Node docs = b.addDirectory(kRoot, "DOCS", "Documents");
    b.addFile(kRoot, "DATA.TXT");
    b.addFile(docs, "README.TXT", "ReadMe.txt");
    b.addFile(docs, "NOTES");
    MountedImage m(b.build());
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // Matches are recorded by long path even where the pattern names the short one. "*." takes
    // names without an extension, which includes the "." and ".." entries, and "\*.TXT" stays in
    // the root, so ReadMe.txt below is not found.
    const Case cases[] = {
        {"\\D*\\", {"\\Documents"}},  // a trailing separator: directories only
        {"\\DOCUMENTS\\README.TXT", {"\\Documents\\ReadMe.txt"}},
        {"\\DOCS\\README.TXT", {"\\Documents\\ReadMe.txt"}},
        {"\\DOCS\\*.", {"\\Documents\\.", "\\Documents\\..", "\\Documents\\NOTES"}},
        {"\\*.TXT", {"\\DATA.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Recorder rec = walk(m.volume(), c.pattern);
        EXPECT_EQ(rec.matched, c.expected);
    }
}

TEST_F(WalkTest, WalkNeverReentersTheRootOrAnAncestor) {
    for (int type : {16, 32}) {
        SCOPED_TRACE(type);
        FatImageSpec layout;
        layout.fatType = type;
        FatImageBuilder b(layout);
        const Node a = b.addDirectory(kRoot, "A");
        const Node bdir = b.addDirectory(a, "B");
        const Node toParent = b.addDirectory(bdir, "UP");
        const Node toSelf = b.addDirectory(bdir, "SELF");
        const Node toRoot = b.addDirectory(bdir, "ROOT");
        b.addFile(bdir, "F.TXT");
        std::vector<std::uint8_t> img = b.build();
        // The links are bent after the build: UP now leads to A, SELF to B and ROOT to the root,
        // so the tree on disk has cycles. A walk that followed them would begin more than three
        // directories, or not end at all.
        b.setFirstCluster(img, toParent, b.firstCluster(a));
        b.setFirstCluster(img, toSelf, b.firstCluster(bdir));
        // On FAT32 the root is a cluster chain with a number of its own; on FAT16 it lies outside
        // the clusters and 0 stands for it.
        b.setFirstCluster(img, toRoot, type == 32 ? b.firstCluster(kRoot) : 0);
        MountedImage m(img);
        const Recorder rec = walk(m.volume(), everything());
        EXPECT_EQ(rec.entered, 3);  // the root, A and B, each once
    }
}

TEST_F(WalkTest, EscDuringAWalkSetsUserBreak) {
    FatImageBuilder b{FatImageSpec{}};
    const Node a = b.addDirectory(kRoot, "A");
    b.addDirectory(a, "B");
    MountedImage m(b.build());
    ScriptedConsole console(25, 80);
    // The 'x' comes first in the queue and must not hide the Esc behind it.
    console.keys = {'x', KEY_ESC};
    const Recorder rec = walk(m.volume(), everything(), [&console] { return userBreakOrEsc(console); });
    EXPECT_TRUE(breakRequested());
    // Zero, because the stop is noticed before even the root is begun.
    EXPECT_EQ(rec.entered, 0);
}

TEST_F(WalkTest, DeepTreeOfLongNamesIsNeverCut) {
    FatImageSpec layout;
    layout.fatType = 32;
    FatImageBuilder b(layout);
    Node at = kRoot;
    std::string longPath = "\\";
    std::string shortPath = "\\";
    for (int level = 0; level < 40; ++level) {
        // The number in front keeps the names apart. Number, 252 letters and "end" make 256 or 257
        // characters, cut to 255, the longest a long name can be. Forty levels of 255 plus a
        // separator, after the leading one, give a path of 10,241 characters.
        const std::string name = std::to_string(level) + std::string(252, 'd') + "end";
        at = b.addDirectory(at, "", name.substr(0, 255));
        longPath += name.substr(0, 255) + "\\";
    }
    b.addFile(at, "LEAF.TXT", "The leaf.txt");
    MountedImage m(b.build());
    ASSERT_GT(longPath.size(), 10000u);
    std::optional<DirectoryHandle> h =
        openDirectoryByPath(*m.volume(), gbkEncoder(), longPath.substr(0, longPath.size() - 1), 0, noStop);
    ASSERT_TRUE(h.has_value()) << m.errors().message();
    EXPECT_EQ(h->longPath, longPath);
    std::vector<std::string> names;
    EntryRecord e;
    while (h->nextEntry(e)) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "The leaf.txt"}));
    // longPath ends in a separator, so adding "x" asks for a directory x inside the deepest one,
    // which holds only the leaf file.
    EXPECT_FALSE(directoryExists(*m.volume(), gbkEncoder(), longPath + "x", noStop));
}

// Patterns of the form L**\T are answered from the path's last component;
// every answer must be the general matcher's, also for paths that hold
// wildcard bytes, deep-mark bytes, separators inside GBK pairs, or end at L.
TEST_F(WalkTest, LastComponentAnswersAgreeWithTheMatcher) {
    const std::string mark(1, DEEP_MARK);
    const std::vector<std::string> patterns = {
        mark + "\\*.*", mark + "\\*", mark + "\\*.TXT", "SUB\\" + mark + "\\*.*", "SUB\\" + mark + "\\A?C",
        "AB" + mark + "\\*", "A\\B\\" + mark + "\\*.*\\", mark + "\\\x81\\*", "S*B\\" + mark + "\\*.*",
        mark + "\\*\\*", mark + "*", mark + "\\*\x81", mark + "\\*B?", "SUB\\" + mark + "\\*.TXT",
    };
    // 81h can be the first byte of a GBK pair, so when a backslash follows it, that backslash is
    // part of a character and not a separator.
    const char alphabet[] = {'A', 'B', 'C', '.', '*', '?', '\\', DEEP_MARK, '\x81', 'S', 'U'};
    // The fixed seed gives the same texts on each run, so a failure can be repeated. The upper 16
    // bits are used because the low bits of such a generator repeat after short periods.
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::vector<std::string> texts = {"", "SUB", "SUB\\", "SUB\\A.TXT", "SUB\\X\\ABC", "A.TXT", "\x81\\B.TXT",
                                      "SUB\\" + mark + "\\A.TXT", "SUB\\" + mark, "AB\\", "ABX\\Y"};
    for (int i = 0; i < 4000; ++i) {
        // About half the texts start with "SUB\" so that the patterns anchored there get past
        // their first part; up to eight random bytes follow.
        std::string text = next() % 2 ? "SUB\\" : "";
        for (unsigned n = next() % 9; n > 0; --n) text += alphabet[next() % sizeof alphabet];
        texts.push_back(text);
    }
    for (const std::string& pattern : patterns) {
        const WalkPattern p(pattern);
        // Starts from the text the pattern object holds, not from the string it was made from, so
        // both sides judge the same pattern.
        std::string bare = p.text();
        if (!bare.empty() && bare.back() == '\\') bare.pop_back();
        for (const std::string& text : texts) {
            SCOPED_TRACE(testing::PrintToString(pattern) + " " + testing::PrintToString(text));
            EXPECT_EQ(p.matches(text.c_str()), matchPath(p.text().c_str(), text.c_str()));
            // With true, a separator at the pattern's end is left out of the comparison:
            // "A\B\**\*.*\" is then tested as "A\B\**\*.*", where ** stands for the mark.
            EXPECT_EQ(p.matches(text.c_str(), true), matchPath(bare.c_str(), text.c_str()));
        }
    }
}

namespace {

// Compares, for every entry the walk meets, the directory-at-once test and
// the tests from the pattern's progress along the walk's path with the
// whole-path tests they stand for.
class DirectoryTestChecker : public WalkVisitor {
public:
    // Keeps a reference to the pattern, which must therefore outlive the checker.
    explicit DirectoryTestChecker(const WalkPattern& pattern) : pattern_(pattern), progress_(pattern) {}
    void directoryBegun(const WalkPlace& place) override {
        // Must come before any question at this depth: mayEnter just below and the tests in
        // entry() all draw on the progress recorded here.
        progress_.open(place.depth(), place.directory());
        std::string a, b;
        EXPECT_EQ(progress_.mayEnter(place.depth(), place.directory(), a), pattern_.mayEnter(place.directory(), b))
            << place.directory().longPath;
    }
    bool entry(const EntryRecord& e, const WalkPlace& place) override {
        const DirectoryHandle& h = place.directory();
        // Two forms of the directory test: one knows only the pattern and the directory, the other
        // also takes the progress made along the walk. Both must give the whole-path answer.
        const WalkPattern::DirectoryTest alone(pattern_, h);
        const WalkPattern::DirectoryTest along(pattern_, h, &progress_, place.depth());
        std::string a, b;
        const bool expected = pattern_.matchesEntry(h, e, false, b);
        EXPECT_EQ(alone.matches(e, a), expected) << h.longPath << e.name;
        EXPECT_EQ(along.matches(e, a), expected) << h.longPath << e.name;
        // The same comparison with the flag set to true, here asked of the progress directly
        // instead of through a DirectoryTest.
        EXPECT_EQ(progress_.matchesEntry(place.depth(), h, e, true, a), pattern_.matchesEntry(h, e, true, b))
            << h.longPath << e.name;
        ++checked;
        return false;
    }
    int checked = 0;

private:
    const WalkPattern& pattern_;
    WalkPattern::Progress progress_;
};

}  // namespace

// Names with wildcard bytes, a deep-mark byte, a separator as the trail byte
// of a GBK pair, no extension, lower case: the directory-at-once test and
// the tests along the walk's path answer as the whole-path entry test for
// each, under patterns of every kind, in both character sets.
TEST_F(WalkTest, DirectoryTestAnswersAsTheEntryTest) {
    FatImageBuilder b{FatImageSpec{}};
    const Node sub = b.addDirectory(kRoot, "SUB", "Sub dir");
    const Node deeper = b.addDirectory(sub, "", "deeper.d");
    // The same names are put at three depths, so a pattern is tried on them in the root, one level
    // down and two levels down.
    for (const Node d : {kRoot, sub, deeper}) {
        b.addFile(d, "", "a*b.txt");
        b.addFile(d, "", "q?x");
        b.addFile(d, "", std::string("ctl\x01name.txt"));
        b.addFile(d, "", std::string("\x01lead"));
        b.addFile(d, "", "\xE4\xB9\x97 mark.TXT");  // U+4E57: 81h 5Ch in GBK
        b.addFile(d, "NOEXT");
        b.addFile(d, "PLAIN.TXT", "plain lower.txt");
        b.addFile(d, "README.MD");
        b.addFile(d, "Q*.TXT");  // 8.3 names holding bytes the matcher takes otherwise
        b.addFile(d, "\x01X.TXT");
        b.addFile(d, "W?");
    }
    const std::vector<std::uint8_t> image = b.build();
    // The same bytes are mounted twice, so the two rounds differ only in how names are encoded.
    const MountedImage inGbk(image);
    const MountedImage inUtf8(image, utf8Encoder());
    const std::string mark(1, DEEP_MARK);
    for (const std::string& text :
         {"\\" + mark + "\\*", "\\" + mark + "\\*.*", "\\" + mark + "\\*.TXT", "\\" + mark + "\\A*",
          "\\SUB\\" + mark + "\\*.*", "\\" + mark + "\\*?", "\\" + mark + "\\*B.TXT", "\\" + mark + "\\*NAME.TXT",
          "\\" + mark + "\\*MARK.TXT", "\\" + mark + "\\?LEAD", std::string("\\*.*"), std::string("\\SUB\\*"),
          "\\S?B\\" + mark + "\\?*", "\\" + mark + "D??P" + mark + "\\?\xE4\xB9\x97*", std::string("\\*\\")}) {
        // In UTF-8, where '?' takes a character, over code points.
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(text) + (utf8 ? " in UTF-8" : ""));
            const WalkPattern pattern(text, nullptr, utf8);
            DirectoryTestChecker checker(pattern);
            // The mount must agree with the utf8 flag given to the pattern, or '?' would be
            // counted in units other than those the names are written in.
            DirectoryHandle root = DirectoryHandle::root(*(utf8 ? inUtf8 : inGbk).volume());
            // The walk uses the pattern that matches everything, not the one under test, so
            // entries and directories that should be refused are compared too.
            walkDirectories(root, WalkPattern(everything()), noStop, checker, WalkRules{true, false});
            // Guards against a walk that compares little or nothing and so passes: three
            // directories with eleven files apiece give at least 33 entries.
            EXPECT_GT(checker.checked, 20);
        }
    }
}
