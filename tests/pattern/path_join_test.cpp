#include "pattern/path_join.h"

#include <gtest/gtest.h>

#include <string>

#include "deep_mark.h"

namespace {
SharedString S(const char* text) { return SharedString(dm(text).c_str()); }
}  // namespace

TEST(JoinPath, EdgeCaseTable) {
    struct Case {
        bool collapse;
        const char* a;
        const char* b;
        const char* expected;
    };
    const Case cases[] = {
        {false, "", "X", "X"},           {false, "\\", "X", "\\X"},
        {false, "A", "X", "A\\X"},       {false, "A", "", "A\\"},
        {false, "\\", "", "\\"},         {false, "", "", ""},
        {false, "A\\", "X", "A\\\\X"},   {true, "A\\", "X", "A\\X"},
        {true, "A", "", "A"},            {true, "A", "..\\X", "X"},
        {true, "A", "..\\..\\X", "X"},   {true, "\\", "..", "\\"},
        {true, "\\DOS", "..\\..\\X", "\\X"}, {true, "", ".\\**", "**"},
        {true, "DOS", ".\\**", "DOS\\**"},   {true, "DOS\\...", "X", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " + " + c.b);
        const SharedString r = c.collapse ? joinAndCollapse(S(c.a), S(c.b)) : joinPath(S(c.a), S(c.b));
        EXPECT_EQ(std::string(r.text()), dm(c.expected));
    }
}

TEST(JoinPath, EmptyRightSharesTheLeftBlock) {
    const SharedString a("\\");
    const SharedString r = joinPath(a, SharedString());
    EXPECT_EQ(r.block(), a.block());
}

TEST(BuildMatchPattern, EdgeCaseTable) {
    struct Case {
        const char* directory;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"", "*.TXT", "*.TXT"},           {"\\", "*.TXT", "*.TXT"},
        {"\\DOS", "*.EXE", "DOS\\*.EXE"}, {"\\DOS\\BIN", "*.EXE", "DOS\\BIN\\*.EXE"},
        {"DOS", "*.EXE", "DOS\\*.EXE"},   {"DOS\\**", "*.TXT", "DOS\\**\\*.TXT"},
        {"**", "*.TXT", "**\\*.TXT"},     {"DOS", "", "DOS\\"},
        {"\\", "", ""},                   {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " | " + c.name);
        PathParts parts;
        parts.directory = S(c.directory);
        parts.name = S(c.name);
        EXPECT_EQ(std::string(buildMatchPattern(parts).text()), dm(c.expected));
    }
}
