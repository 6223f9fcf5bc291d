/*
 * Table test for splitting an argument into drive, directory and name. It checks the return value
 * together with all three outputs, so the cases also pin down what a refused argument leaves
 * behind.
 */
#include "pattern/path_split.h"

#include <gtest/gtest.h>

#include <string>

TEST(SplitPathArgument, EdgeCaseTable) {
    struct Case {
        const char* argument;
        const char* drive;  // "?" = untouched
        const char* directory;
        const char* name;
        bool result;
    };
    // The cut falls at the last separator, which is dropped unless it is the root. A last
    // component made only of dots stays in the directory: "A\B\.." has no name, while "A\..X"
    // gives "A" and "..X".
    const Case cases[] = {
        {"", "?", "", "", true},
        {"*.TXT", "?", "", "*.TXT", true},
        {"c:", "C", "", "", true},
        {"C:\\", "C", "\\", "", true},
        {"C:\\DOS\\*.EXE", "C", "\\DOS", "*.EXE", true},
        {"\\README.TXT", "?", "\\", "README.TXT", true},
        {"DOCS\\", "?", "DOCS", "", true},
        {"DOCS\\*.TXT", "?", "DOCS", "*.TXT", true},
        {"A\\B\\..", "?", "A\\B\\..", "", true},
        {"A\\...", "?", "A\\...", "", true},
        {"..", "?", "..", "", true},
        {"C:..", "C", "..", "", true},
        {"A\\..X", "?", "A", "..X", true},
        {"A\\\\B", "?", "A\\", "B", true},
        {"AB:X", "?", "?", "?", false},
        {":X", "?", "?", "?", false},
        {"1:X", "?", "?", "?", false},
        {"C:X:Y", "C", "?", "?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        PathParts parts;
        // The "?" shows which fields a call wrote: "C:X:Y" fails with the drive already set to C.
        parts.drive.assign(1, '?');
        parts.directory.assign(1, '?');
        parts.name.assign(1, '?');
        EXPECT_EQ(splitPathArgument(c.argument, parts), c.result);
        EXPECT_EQ(parts.drive, c.drive);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.name, c.name);
    }
}
