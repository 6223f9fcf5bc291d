#include "pattern/wildcard_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "deep_mark.h"
#include "pattern/match_table.h"
#include "random_text.h"
#include "reference_match.h"

namespace {
struct MatchCase {
    const char* pattern;  // "**" stands for DEEP_MARK
    const char* text;
    bool expected;
};
}  // namespace

TEST(MatchPath, EdgeCaseTable) {
    const MatchCase cases[] = {
        {"*.TXT", "README.TXT", 1},     {"*.TXT", "DOCS\\README.TXT", 0},
        {"*.*", "README", 0},           {"**\\*.TXT", "README.TXT", 1},
        {"**\\*.TXT", "A\\B\\README.TXT", 1}, {"A\\**\\B", "A\\B", 1},
        {"A\\**\\B", "A\\X\\Y\\B", 1},  {"A**Z", "A\\B\\Z", 1},
        {"A**", "A\\B\\C", 1},          {"A\\**", "A\\", 1},
        {"A\\**\\", "A\\", 0},          {"A*", "A", 1},
        {"A?", "A", 0},                 {"A?C", "A\\C", 0},
        {"*AB", "X\\B", 0},             {"*.TXT", "A\\TXT", 0},
        {"A*", "AB\\C", 0},             {"*\\*", "A\\B", 1},
        {"*\\*", "A\\B\\C", 0},         {"", "", 1},
        {"", "A", 0},                   {"A", "", 0},
        {"*", "", 1},                   {"**", "", 1},
        // Beyond the table.
        {"**DOC", "MY\\DEEP\\PATH\\TO\\DOC", 1},
        {"A**", "A", 1},                     // DEEP_MARK at the end takes nothing
        {"**", "ANY\\THING", 1},             // DEEP_MARK alone takes everything
        {"**\\**\\X", "X", 1},               // several marks, each standing for nothing
        {"**\\**\\X", "A\\B\\C\\X", 1},
        {"M**\\**.DOC", "MY\\SUB\\F.DOC", 1},
        {"M**\\**.DOC", "MY\\F.TXT", 0},
        {"DOCS\\", "DOCS\\", 1},             // a pattern ending with a separator
        {"DOCS\\", "DOCS", 0},
        {"?", "\xB0", 1},                    // '?' takes one byte, also a GBK lead byte
        {"??", "\xD6\xD0", 1},               // a GBK character is two bytes
        {"?", "\xD6\xD0", 0},
        {"\xD6?", "\xD6\x5C", 0},            // a trail byte of 5Ch counts as a separator
        {"\xD6*", "\xD6\x5C" "A", 0},
    };
    for (const MatchCase& c : cases) {
        const std::string p = dm(c.pattern);
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(matchPath(p.c_str(), c.text), c.expected);
    }
}

TEST(MatchPathPrefix, QuestionMarkTakesSeparator) {
    EXPECT_TRUE(matchPathPrefix("A?B\\", "A\\"));
    EXPECT_FALSE(matchPathPrefix("AB", "AX"));
    EXPECT_TRUE(matchPathPrefix("", ""));
    EXPECT_FALSE(matchPathPrefix("", "A"));
    EXPECT_TRUE(matchPathPrefix(dm("A**").c_str(), "A\\B\\C\\"));
}

// A directory is read when its path can begin the pattern cut to its directory part.
TEST(DirectoryPrefixPattern, EdgeCaseTable) {
    const MatchCase cases[] = {
        {"A*\\B*\\*.TXT", "", 1},         {"A*\\B*\\*.TXT", "AX\\", 1},
        {"A*\\B*\\*.TXT", "AX\\BY\\", 1}, {"A*\\B*\\*.TXT", "AX\\BY\\CZ\\", 0},
        {"A*\\B*\\*.TXT", "C\\", 0},      {"*.TXT", "A\\", 0},
        {"A?", "A\\", 1},                 {"A?", "A\\B\\", 0},
        {"A\\**.TXT", "A\\B\\C\\", 1},    {"A\\**\\*.TXT", "A\\B\\C\\", 1},
        {"A\\**\\*.TXT", "B\\", 0},
        // Beyond the table.
        {"", "", 1},                      {"\\\\\\", "\\", 1},
        {"DOCS\\", "DOCS\\", 1},          {"DOCS\\", "OTHER\\", 0},
        {"**X", "ANY\\DEPTH\\", 1},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(matchPathPrefix(directoryPrefixPattern(dm(c.pattern)).c_str(), c.text), c.expected);
    }
}

namespace {

std::u32string widened(const std::string& text) {
    std::u32string out;
    for (const char c : text) out += static_cast<char32_t>(static_cast<unsigned char>(c));
    return out;
}

// The table cells a match visits, as its interrupt counts them: asked once
// every kMatchCellsBetweenChecks cells.
struct CellCount {
    std::uint64_t asks = 0;
    MatchInterrupt interrupt = [this] {
        ++asks;
        return false;
    };
    std::uint64_t atMost() const { return (asks + 1) * kMatchCellsBetweenChecks; }
};

}  // namespace

// Both ways of matching, the quick one and the table, give exactly the
// answers of the backtracking matcher the walk used before.
TEST(MatchPath, AgreesWithTheReferenceOnRandomPatterns) {
    RandomText random(20261217);
    int matched = 0;
    for (int n = 0; n < 60000; ++n) {
        const std::string p = random.make(9 + n % 6, true);
        const std::string t = random.make(8, false);
        const std::string d = directoryPrefixPattern(p);
        SCOPED_TRACE(::testing::PrintToString(p) + " / " + ::testing::PrintToString(t));
        const bool expected = reference::matchPath(p.c_str(), t.c_str());
        matched += expected;
        ASSERT_EQ(matchPath(p.c_str(), t.c_str()), expected);
        ASSERT_EQ(tableMatchPath(p.c_str(), t.c_str()), expected);
        const bool prefix = reference::matchPathPrefix(d.c_str(), t.c_str());
        ASSERT_EQ(matchPathPrefix(d.c_str(), t.c_str()), prefix);
        ASSERT_EQ(tableMatchPathPrefix(d.c_str(), t.c_str()), prefix);
        ASSERT_EQ(tableMatchPathPrefix(p.c_str(), t.c_str()), reference::matchPathPrefix(p.c_str(), t.c_str()));
        // Over code points, each byte widened to one: the same answers.
        const std::u32string wp = widened(p), wt = widened(t), wd = widened(d);
        ASSERT_EQ(matchPath(wp.c_str(), wt.c_str()), expected);
        ASSERT_EQ(matchPathPrefix(wd.c_str(), wt.c_str()), prefix);
    }
    EXPECT_GT(matched, 1000);  // the table is not all "no"
}

// Patterns on which backtracking takes exponential time: the quick way gives
// up within its budget, and the table visits at most a cell for each pair
// of positions of pattern and text.
TEST(MatchPath, ManyStarsTakePolynomialTime) {
    const std::string name240(240, 'A');
    std::string deepPath;
    for (int i = 0; i < 40; ++i) deepPath += "XYZWUVQR\\";
    deepPath += "NAME.TXT";
    const std::string stars(100000, '*');
    const std::string deepStars = dm(stars);
    std::string climbing;
    for (int i = 0; i < 30; ++i) climbing += dm("**\\");
    climbing += "X";
    struct Case {
        std::string pattern;
        const std::string& text;
        bool expected;
    };
    const Case cases[] = {
        {dm("*A*A*A*A*A*B"), name240, false},
        {dm("**A**B**.TXT"), deepPath, false},
        {dm("**A**B**C**.TXT"), deepPath, false},
        {dm("**A**B**C**.TXT"), deepPath + "\\Z.TXT", false},
        {dm("**A**B**C**.TX?"), deepPath.substr(0, deepPath.size() - 8) + "A\\B\\C.TXT", true},
        {stars, name240, true},
        {stars + "B", name240, false},
        {deepStars + "B", deepPath, false},
        {climbing, deepPath, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 40));
        const std::uint64_t cells = (c.pattern.size() + 2) * (c.text.size() + 2);
        CellCount whole;
        EXPECT_EQ(matchPath(c.pattern.c_str(), c.text.c_str(), &whole.interrupt), c.expected);
        EXPECT_LE(whole.atMost(), cells + kMatchCellsBetweenChecks);
        const std::string prefix = directoryPrefixPattern(c.pattern);
        for (const std::string* p : {&prefix, &c.pattern}) {
            CellCount begins;
            matchPathPrefix(p->c_str(), c.text.c_str(), &begins.interrupt);
            EXPECT_LE(begins.atMost(), cells + kMatchCellsBetweenChecks);
        }
    }
}

// A match of a huge pattern against a huge text (ten billion cells) asks its
// interrupt every kMatchCellsBetweenChecks cells, and ends at the first yes:
// no cell more is worked out after it.
TEST(MatchPath, InterruptEndsALongMatchAtOnce) {
    std::string pattern;
    for (int i = 0; i < 50000; ++i) pattern += "*?";  // no run of one byte: every row is worked out
    pattern += "B";
    const std::string text(200000, 'A');
    for (const std::uint64_t yesAt : {1u, 10u, 100u}) {
        SCOPED_TRACE(yesAt);
        std::uint64_t asks = 0;
        const MatchInterrupt interrupt = [&] { return ++asks >= yesAt; };
        EXPECT_FALSE(matchPath(pattern.c_str(), text.c_str(), &interrupt));
        EXPECT_EQ(asks, yesAt);
        asks = 0;
        EXPECT_FALSE(matchPathPrefix((pattern + "\\").c_str(), text.c_str(), &interrupt));
        EXPECT_EQ(asks, yesAt);
    }
}
