/*
 * Table tests for collapsing runs of dots in backslash paths and for recognizing such a run. Each
 * case starts from a fresh string that the call rewrites in place, then checks both the returned
 * count and the text left.
 */
#include "pattern/dot_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deep_mark.h"

TEST(CollapseDotRuns, EdgeCaseTable) {
    struct Case {
        const char* before;
        const char* after;
        // Levels climbed with nothing left to remove. A run of n dots climbs n - 1 levels: in
        // "A\...\B\C" the three dots climb two, A absorbs one, and 1 is returned.
        std::size_t climbs;
    };
    const Case cases[] = {
        {"A\\..\\B", "B", 0},         {"..\\A", "A", 1},
        {"\\..\\A", "\\A", 1},        {"A\\...\\B\\C", "B\\C", 1},
        {"A\\B\\C\\...", "A", 0},     {"A\\B\\...", "", 0},
        {"A\\.\\B", "A\\B", 0},       {"A\\\\B", "A\\B", 0},
        {"A\\B\\", "A\\B", 0},        {"\\\\A", "\\A", 0},
        {"\\", "\\", 0},              {"\\.", "\\", 0},
        {"\\..", "\\", 1},            {"\\A\\B\\..\\..\\..", "\\", 1},
        {"", "", 0},                  {".", "", 0},
        {"..", "", 1},                {"...", "", 2},
        {"....", "", 3},              {"..\\..\\X", "X", 2},
        {"X\\..\\..\\Y\\..", "", 1},  {"A.\\B", "A.\\B", 0},
        {"A\\..B", "A\\..B", 0},      {".\\**", "**", 0},
        {"A\\.\\**", "A\\**", 0},
        // Only separators and dots.
        {"\\\\\\", "\\", 0},          {"\\.\\.\\", "\\", 0},
        {"..\\..\\..\\", "", 3},      {"\\...\\..", "\\", 3},
    };
    for (const Case& c : cases) {
        std::string text = dm(c.before);
        SCOPED_TRACE(c.before);
        EXPECT_EQ(collapseDotRuns(text), c.climbs);
        EXPECT_EQ(text, dm(c.after));
    }
}

// The whole string must be dots, at least one, so even a trailing separator disqualifies it.
TEST(IsDotRun, Cases) {
    EXPECT_TRUE(isDotRun(".."));
    EXPECT_TRUE(isDotRun("."));
    EXPECT_FALSE(isDotRun("..X"));
    EXPECT_FALSE(isDotRun(""));
    EXPECT_FALSE(isDotRun("..\\"));
}
