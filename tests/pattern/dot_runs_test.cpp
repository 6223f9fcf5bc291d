#include "pattern/dot_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deep_mark.h"

TEST(CollapseDotRuns, EdgeCaseTable) {
    struct Case {
        const char* before;
        const char* after;
        unsigned climbs;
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
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        SCOPED_TRACE(c.before);
        EXPECT_EQ(collapseDotRuns(buffer.data()), c.climbs);
        EXPECT_EQ(std::string(buffer.data()), dm(c.after));
    }
}

TEST(CountDotRun, Cases) {
    EXPECT_EQ(countDotRun("..", 0xFFFF), 2);
    EXPECT_EQ(countDotRun("..X", 0xFFFF), 0);
    EXPECT_EQ(countDotRun("", 0xFFFF), 0);
    EXPECT_EQ(countDotRun("...", 2), 2);
    EXPECT_EQ(countDotRun("..\\X", 2), 2);
}
