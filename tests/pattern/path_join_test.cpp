/*
 * Table tests for joining two path pieces, with or without collapsing dot runs, and for building a
 * match pattern from a directory and a name. Inputs and expected values pass through the same dm()
 * conversion, so the tables can spell a deep mark as "**".
 */
#include "pattern/path_join.h"

#include <gtest/gtest.h>

#include <string>

#include "deep_mark.h"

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
        // The plain join adds a separator even after an existing one, so "A\" and "X" give "A\\X";
        // an empty or lone "\" left side gets none. The collapsing join drops climbs past the
        // start: "A" with "..\..\X" gives "X".
        const std::string r = c.collapse ? joinAndCollapse(dm(c.a), dm(c.b)) : joinPath(dm(c.a), dm(c.b));
        EXPECT_EQ(r, dm(c.expected));
    }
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
        // A leading separator is dropped, so "\DOS" and "DOS" build the same pattern and "\" acts
        // like no directory. An empty name still leaves "DOS\".
        parts.directory = dm(c.directory);
        parts.name = dm(c.name);
        EXPECT_EQ(buildMatchPattern(parts), dm(c.expected));
    }
}
