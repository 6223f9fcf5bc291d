#include "pattern/path_split.h"

#include <gtest/gtest.h>

#include <string>

TEST(SplitPathArgument, EdgeCaseTable) {
    struct Case {
        const char* argument;
        const char* drive;  // "?" = untouched
        const char* directory;
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"", "?", "", "", 0},
        {"*.TXT", "?", "", "*.TXT", 0},
        {"c:", "C", "", "", 0},
        {"C:\\", "C", "\\", "", 0},
        {"C:\\DOS\\*.EXE", "C", "\\DOS", "*.EXE", 0},
        {"\\README.TXT", "?", "\\", "README.TXT", 0},
        {"DOCS\\", "?", "DOCS", "", 0},
        {"DOCS\\*.TXT", "?", "DOCS", "*.TXT", 0},
        {"A\\B\\..", "?", "A\\B\\..", "", 0},
        {"A\\...", "?", "A\\...", "", 0},
        {"..", "?", "..", "", 0},
        {"C:..", "C", "..", "", 0},
        {"A\\..X", "?", "A", "..X", 0},
        {"A\\\\B", "?", "A\\", "B", 0},
        {"AB:X", "?", "?", "?", -1},
        {":X", "?", "?", "?", -1},
        {"1:X", "?", "?", "?", -1},
        {"C:X:Y", "C", "?", "?", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        PathParts parts;
        parts.drive = SharedString("?");
        parts.directory = SharedString("?");
        parts.name = SharedString("?");
        EXPECT_EQ(splitPathArgument(SharedString(c.argument), parts), c.result);
        EXPECT_STREQ(parts.drive.text(), c.drive);
        EXPECT_STREQ(parts.directory.text(), c.directory);
        EXPECT_STREQ(parts.name.text(), c.name);
    }
}

TEST(SplitPathArgument, NullArgumentIsEmpty) {
    PathParts parts;
    EXPECT_EQ(splitPathArgument(SharedString(), parts), 0);
    EXPECT_TRUE(parts.drive.empty());
    EXPECT_TRUE(parts.directory.empty());
    EXPECT_TRUE(parts.name.empty());
}
