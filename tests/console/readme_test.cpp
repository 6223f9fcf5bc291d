/*
 * Checks the built-in readme text and the viewer that scrolls it, from the pure functions
 * outwards: first the lines themselves, then the key and row arithmetic, then whole sessions on a
 * scripted console, and last the built program with and without a terminal. Esc leaves a break
 * request that outlives the call, so the in-process tests clear it around their work; otherwise
 * one test's Esc would still be set in the next.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>
#include <string>

#include "base/break_request.h"
#include "base/output.h"
#include "console/console.h"
#include "console/readme_document.h"
#include "console/readme_viewer.h"
#include "scripted_console.h"
#include "test_support.h"

TEST(ReadmeDocument, Shape) {
    int tabs = 0;
    for (const char* line : readmeLines) {
        ASSERT_NE(line, nullptr);
        EXPECT_LE(std::strlen(line), 70u) << line;
        for (const char* c = line; *c != 0; ++c) {
            // The cast matters where char is signed: a byte from 80h on would be negative there
            // and pass as below 0x80.
            EXPECT_LT(static_cast<unsigned char>(*c), 0x80) << line;
            if (*c == '\t') ++tabs;
        }
    }
    EXPECT_EQ(tabs, 11);
    std::string all;
    for (const char* line : readmeLines) all += std::string(line) + "\n";
    // The numbered headings carry a line end on both sides, so each must be a whole line and not
    // just words within one.
    for (const char* heading : {"\n1. What TARVEL is\n", "\n2. What is new\n", "\n3. Limitations\n",
                                "\n4. Examples and descriptions\n",
                                "\n5. Arguments that end in a backslash and a double quote\n",
                                "\n6. Concluding remarks\n", "TARVEL", "Version 1.01", "-image=", "-cwd="}) {
        EXPECT_NE(all.find(heading), std::string::npos) << heading;
    }
}

namespace {
constexpr int UP = static_cast<int>(ScanCode::up);
constexpr int DOWN = static_cast<int>(ScanCode::down);
constexpr int PGUP = static_cast<int>(ScanCode::pageUp);
constexpr int PGDN = static_cast<int>(ScanCode::pageDown);

// Shows the readme on a scripted console; what reached standard output.
std::string show(ScriptedConsole& con) {
    clearBreakRequest();
    std::string text;
    {
        Output out(&text);
        // As a process's exit status -1 arrives as 255, which the tests of the built program below
        // expect.
        EXPECT_EQ(showReadme(con, out), -1);
    }
    return text;
}
}  // namespace

// A key of 0 means that the scan code decides. Page Down and Page Up move by rows - 1 (24 of 25),
// and Down and Page Down stop at 281. Enter, newline and space move by a third of the rows,
// rounded down (25 gives 8, 50 gives 16, 10 gives 3), but only if the new top is below 289: 280
// goes to 288, while 281 stays. From 288, Page Down therefore goes back to 281.
TEST(ReadmeViewer, KeyTable) {
    struct Case {
        int rows;
        int top;
        int key;
        int scan;
        int expected;
    };
    const Case cases[] = {
        {25, 0, 0, PGDN, 24},   {25, 0, KEY_ENTER, 0, 8},      {25, 0, ' ', 0, 8},
        {25, 0, '\n', 0, 8},              {25, 281, 0, DOWN, 281},  {25, 280, 0, DOWN, 281},
        {25, 280, KEY_ENTER, 0, 288},     {25, 281, KEY_ENTER, 0, 281},  {25, 10, 0, PGUP, 0},
        {25, 0, 0, UP, 0},           {25, 0, 0, PGUP, 0},   {25, 5, 0, UP, 4},
        {25, 260, 0, PGDN, 281}, {25, 288, 0, PGDN, 281}, {25, 257, 0, PGDN, 281},
        {25, 30, 0, PGUP, 6},     {25, 7, 'x', 0, 7},           {25, 7, 0, 0x3B, 7},
        {50, 0, 0, PGDN, 49},   {50, 0, KEY_ENTER, 0, 16},     {50, 273, KEY_ENTER, 0, 273},
        {10, 0, KEY_ENTER, 0, 3},         {10, 286, KEY_ENTER, 0, 286},  {10, 285, KEY_ENTER, 0, 288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, top " + std::to_string(c.top) + ", key " +
                     std::to_string(c.key) + "/" + std::to_string(c.scan));
        EXPECT_EQ(readmeKey(c.top, c.rows, c.key, c.scan), c.expected);
    }
    clearBreakRequest();
    // Esc leaves the top line alone; the break request is its only signal.
    EXPECT_EQ(readmeKey(12, 25, KEY_ESC, 0), 12);
    EXPECT_TRUE(breakRequested());
    clearBreakRequest();
}

TEST(ReadmeViewer, LineDrawing) {
    EXPECT_EQ(readmeRow("abc", 8), "abc    ");          // 7 columns, the last never written
    EXPECT_EQ(readmeRow("abc\tx", 20), "abc        x       ");  // tab at column 3 fills 3 to 10
    EXPECT_EQ(readmeRow("0123456789", 6), "01234");
    // The tab starts at column 5, inside the 7 columns, and adds its 8 blanks, making 13; the x
    // after it is past the width and dropped.
    EXPECT_EQ(readmeRow("01234\tx", 8), "01234        ");  // a tab is written whole
    EXPECT_EQ(readmeRow("", 4), "   ");
}

TEST(ReadmeViewer, ScriptedScreen) {
    ScriptedConsole con(25, 80);
    // Each 0 announces a scan code as the next entry. Page Down takes the top from 0 to 24 and Up
    // back to 23.
    con.keys = {'x', 0, PGDN, 0, UP, KEY_ESC};
    EXPECT_EQ(show(con), "");  // nothing on standard output
    ASSERT_EQ(con.screen.size(), 25u);
    EXPECT_EQ(con.screen[24].substr(0, 57), "               [ use UP/DN/PGUP/PGDN to scroll the text ]");
    // After Page Down and Up, the window shows lines 23 to 46.
    EXPECT_EQ(con.screen[0].substr(0, 79), readmeRow(readmeLines[23], 80));
    EXPECT_EQ(con.screen[23].substr(0, 79), readmeRow(readmeLines[46], 80));
    EXPECT_EQ(con.screen[0][79], ' ');  // the last column is never written
    // Three draws of 24 rows: the first, after Page Down, after Up; 'x' drew nothing.
    EXPECT_EQ(con.cursorMoves, 3 * 24 + 1);
    EXPECT_EQ(con.fullScreenEnds, 1);
    EXPECT_TRUE(breakRequested());
    clearBreakRequest();
}

TEST(ReadmeViewer, RowsPastTheEndAreBlank) {
    ScriptedConsole con(25, 80);
    con.keys = {0, PGDN};
    // Thirteen Page Downs in all: eleven reach 264, the twelfth would reach 288 and is held at
    // 281, and the last changes nothing.
    for (int i = 0; i < 12; ++i) con.keys.push_back(0), con.keys.push_back(PGDN);
    con.keys.push_back(KEY_ENTER);  // 281 + 8 = 289: not below 289, stays
    con.keys.push_back(KEY_ESC);
    show(con);
    EXPECT_EQ(con.screen[0].substr(0, 79), readmeRow(readmeLines[281], 80));
    EXPECT_EQ(con.screen[7].substr(0, 79), readmeRow(readmeLines[288], 80));
    EXPECT_EQ(con.screen[8], std::string(80, ' '));
    EXPECT_EQ(con.screen[23], std::string(80, ' '));
    clearBreakRequest();
}

TEST(ReadmeViewer, WithoutTerminalWritesPlainLines) {
    // A lone -x is refused with 255 as well, so the exact output is what proves that -readme wins
    // over the other arguments.
    const RunResult r = runVeska({"-readme", "ignored", "-x"});
    EXPECT_EQ(r.status, 255);
    std::string expected;
    for (const char* line : readmeLines) expected += std::string(line) + "\n";
    EXPECT_EQ(r.out, expected);
}

TEST(ReadmeViewer, InAPseudoTerminal) {
    PtySession s({"-readme"}, 25, 80);
    ASSERT_TRUE(s.readUntil("[ use UP/DN/PGUP/PGDN to scroll the text ]"));
    ASSERT_TRUE(s.readUntil("of a screen, ESC to leave."));  // line 23, the last of the window
    EXPECT_EQ(s.output().find("TARVEL gives plain DOS"), std::string::npos);  // line 29 is not shown
    EXPECT_NE(s.output().find("\x1b[?1049h"), std::string::npos);  // drawn on its own screen
    s.send("\x1b[6~");  // Page Down: lines 24 to 47
    ASSERT_TRUE(s.readUntil("TCD     changes the current directory"));
    EXPECT_NE(s.output().find("TARVEL gives plain DOS"), std::string::npos);
    EXPECT_EQ(s.output().find("TCOPY   copies files"), std::string::npos);
    // A lone Esc is also the first byte of the Page Down sequence sent above, so the viewer has to
    // tell the two apart.
    s.send("\x1b");
    EXPECT_EQ(s.wait(), 255);
    EXPECT_NE(s.output().rfind("\x1b[?1049l"), std::string::npos);  // the user's screen is back
    struct termios after;
    ASSERT_EQ(tcgetattr(s.master(), &after), 0);
    EXPECT_EQ(after.c_lflag, s.initialMode().c_lflag);
}
