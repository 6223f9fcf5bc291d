#include "pattern/wildcard_match.h"

#include <gtest/gtest.h>

#include <string>

#include "deep_mark.h"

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
