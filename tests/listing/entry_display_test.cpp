/*
 * Checks how a directory entry is drawn: its colour, its long line, its cell in a wide row, and
 * the pause after a screenful. Entries are built as raw 32-byte slots, decoded, and printed to a
 * Screen that writes text to an Output and, when the settings say terminal, coloured pieces to a
 * scripted console. Tests change the shared settings before the Screen is made, then compare what
 * arrived on either side. The break request outlives a Screen, so the fixture clears it before and
 * after each test.
 */
#include "listing/entry_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/break_request.h"
#include "base/output.h"
#include "fat/directory.h"
#include "scripted_console.h"

namespace {

// An entry as the directory layer yields it, decoded from a slot; a long
// name given here stands for the decoded and encoded one.
struct TestEntry {
    // name11 must supply 11 bytes: eight of base name and three of extension, padded with spaces,
    // without a dot. Time, date and size go in low byte first at their FAT offsets; 1,234,567 is
    // 12D687h and is stored as 87 D6 12 00.
    explicit TestEntry(const char* name11, std::uint8_t attributes, const char* longName = nullptr) {
        std::uint8_t slot[32] = {};
        std::uint8_t* e = slot;
        std::memcpy(e, name11, 11);
        e[11] = attributes;
        const std::uint16_t date = static_cast<std::uint16_t>(((1999 - 1980) << 9) | (12 << 5) | 31);
        const std::uint16_t time = static_cast<std::uint16_t>((23 << 11) | (59 << 5));
        e[22] = static_cast<std::uint8_t>(time);
        e[23] = static_cast<std::uint8_t>(time >> 8);
        e[24] = static_cast<std::uint8_t>(date);
        e[25] = static_cast<std::uint8_t>(date >> 8);
        const std::uint32_t size = 1234567;
        for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        decodeEntry(info, e, 0, gbkEncoder());  // no long-name slots before it
        if (longName != nullptr) {
            info.hasLongName = true;
            info.name = longName;
        }
    }
    void setTime(std::uint16_t date, std::uint16_t time) {
        info.modified.date = date;
        info.modified.time = time;
    }
    EntryRecord info;
};

class EntryDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { clearBreakRequest(); }
    void TearDown() override { clearBreakRequest(); }
    // What the lines written to a fresh screen put on standard output.
    template <typename Lines>
    std::string written(Lines lines) {
        // The inner block destroys Screen and then Output before the text is returned, so nothing
        // is still buffered. PauseAfterEveryScreenful reads its text while Output lives and has to
        // flush by hand.
        std::string text;
        {
            Output out(&text);
            Screen screen(out, console, settings);
            lines(screen);
        }
        return text;
    }
    ScriptedConsole console{25, 80};
    ScreenSettings settings{25, false, false};
};

}  // namespace

TEST_F(EntryDisplayTest, Colours) {
    struct Case {
        const char* name;
        std::uint8_t attributes;
        const char* longName;
        Colour colour;
    };
    // The rows fix which rule wins: hidden or system gives dark grey even to a directory or a long
    // name, a directory is cyan with or without a long name, and a long name outranks read-only.
    const Case cases[] = {
        {"PLAIN   TXT", 0x20, nullptr, Colour::lightGrey},
        {"README  TXT", 0x20, "ReadMe.txt", Colour::lightGreen},
        {"RO      TXT", 0x01, nullptr, Colour::white},
        {"RO      TXT", 0x01, "Read only.txt", Colour::lightGreen},
        {"DOCS       ", 0x10, nullptr, Colour::lightCyan},
        {"DOCS       ", 0x10, "Documents", Colour::lightCyan},
        {"HIDDEN     ", 0x12, nullptr, Colour::darkGrey},
        {"SYSTEM  SYS", 0x04, "System file", Colour::darkGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEntry e(c.name, c.attributes, c.longName);
        EXPECT_EQ(entryColour(e.info), c.colour);
    }
}

TEST_F(EntryDisplayTest, LongLineOnAConsoleAndRedirected) {
    TestEntry e("README  TXT", 0x20, "ReadMe.txt");
    EXPECT_EQ(written([&](Screen& s) { printLongEntry(s, e.info); }),
              "README   TXT     1,234,567  12-31-99  23:59 ReadMe.txt\n");
    settings.terminal = true;
    // On a terminal the fixed columns still go through Output, while the name and the line end go
    // to the console. Finding just two pieces also shows that the redirected run above sent the
    // console nothing.
    EXPECT_EQ(written([&](Screen& s) { printLongEntry(s, e.info); }), "README   TXT     1,234,567  12-31-99  23:59 ");
    ASSERT_EQ(console.pieces.size(), 2u);
    EXPECT_EQ(console.pieces[0].colour, Colour::lightGreen);
    EXPECT_EQ(console.pieces[0].text, "ReadMe.txt");
    EXPECT_EQ(console.pieces[1].colour, Colour::lightGrey);
    EXPECT_EQ(console.pieces[1].text, "\r\n");
}

TEST_F(EntryDisplayTest, DirectoryLineAndControlBytesFromTheDisk) {
    TestEntry dir("DOCS       ", 0x10);
    dir.setTime(static_cast<std::uint16_t>(((2003 - 1980) << 9) | (1 << 5) | 2),
                static_cast<std::uint16_t>((4 << 11) | (5 << 5)));
    EXPECT_EQ(written([&](Screen& s) { printLongEntry(s, dir.info); }),
              "DOCS           <DIR>        01-02-03   4:05 DOCS\n");
    // Control bytes reach a file as they are, never the terminal.
    TestEntry odd("A\x07" "B     TXT", 0x20, "x\x1b]0;title\x07y");
    EXPECT_NE(written([&](Screen& s) { printLongEntry(s, odd.info); }).find("x\x1b]0;title\x07y"),
              std::string::npos);
    settings.terminal = true;
    EXPECT_EQ(written([&](Screen& s) { printLongEntry(s, odd.info); }).find('\x07'), std::string::npos);
    // Escape (1Bh) and bell (07h) are dropped and the printable characters around them stay.
    EXPECT_EQ(console.text(), "x]0;titley\r\n");
}

TEST_F(EntryDisplayTest, PauseAfterEveryScreenful) {
    settings.pause = true;
    console.keys = {' ', KEY_ESC};
    std::string text;
    Output out(&text);
    Screen screen(out, console, settings);
    // 24 lines and the prompt fill the 25 rows. The space read there lets the output go on; the
    // next prompt comes after 24 more lines, where Esc raises the break request.
    for (int i = 0; i < 24; ++i) screen.endLine();
    out.flush();
    EXPECT_EQ(text, std::string(24, '\n') + "Press any key to continue . . .\n");
    EXPECT_FALSE(breakRequested());
    text.clear();
    for (int i = 0; i < 23; ++i) screen.endLine();
    out.flush();
    EXPECT_EQ(text, std::string(23, '\n'));  // the prompt's own line counted
    screen.endLine();
    out.flush();
    EXPECT_EQ(text, std::string(24, '\n') + "Press any key to continue . . .\n");
    EXPECT_TRUE(breakRequested());  // Esc at the prompt
    EXPECT_EQ(console.keyReads, 2);
}

TEST_F(EntryDisplayTest, PauseWithoutKeyboardDoesNotWait) {
    settings.pause = true;
    written([](Screen& s) {
        for (int i = 0; i < 48; ++i) s.endLine();
    });
    // 48 lines bring two prompts, and the console is asked once at both. Having no key to give is
    // not taken for Esc.
    EXPECT_EQ(console.keyReads, 2);
    EXPECT_FALSE(breakRequested());
}

// Cells are 16 columns wide but for the fifth, which has 15 to end the row at 79. The bracketed
// directory fills 16 columns with no gap left, so it takes the fourth and fifth cells: 48 + 16 +
// 15 spaces = 79.
TEST_F(EntryDisplayTest, WideCellsFillRowsOf79Columns) {
    struct Item {
        const char* name11;
        std::uint8_t attributes;
        const char* longName;
    };
    const Item row[] = {
        {"A       TXT", 0x20, nullptr},
        {"B       TXT", 0x20, nullptr},
        {"C       TXT", 0x20, nullptr},
        {"DIR14      ", 0x10, "Directory14abc"},  // 16 with brackets: two cells
    };
    int column = -1;
    const std::string text = written([&](Screen& s) {
        for (const Item& i : row) {
            TestEntry e(i.name11, i.attributes, i.longName);
            printWideEntry(s, e.info);
        }
        TestEntry fifth("E       TXT", 0x20);
        printWideEntry(s, fifth.info);  // 3 + 2 cells used: this one starts a new row
        column = s.wideColumn;
    });
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(first, "A.TXT           B.TXT           C.TXT           [Directory14abc]" + std::string(15, ' '));
    EXPECT_EQ(first.size(), 79u);
    EXPECT_EQ(text.substr(first.size() + 1), "E.TXT           ");
    EXPECT_EQ(column, 1);
}
