/*
 * Builds single directory entries and checks how they are shown: their colour, the long line, the
 * wide cells and the pause after a screenful. The fixture resets the shared line count and wide
 * column and installs a scripted console of 25 rows by 80 columns. Without CONSOLE_OUT a long line
 * goes wholly to the captured output. With the flag set, the long name and the line end go to the
 * console instead, so those tests look in both places.
 */
#include "veska/veskasub/entry_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/option_flags.h"
#include "base/output.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "test_support.h"
#include "text/gbk_convert.h"

namespace {

// An entry as the directory layer yields it.
struct TestEntry {
    // name11 must hold at least 11 bytes: eight for the name and three for the extension, padded
    // with blanks and without a dot. The object should stay where it was built, because info holds
    // pointers into its own name buffer and into units.
    explicit TestEntry(const char* name11, std::uint8_t attributes, const char* longName = nullptr) {
        std::memset(&info, 0, sizeof info);
        std::memcpy(info.entry, name11, 11);
        info.entry[11] = attributes;
        // FAT date packing: years since 1980 from bit 9, the month from bit 5, the day below. 19,
        // 12 and 31 give 279Fh, stored low byte first as 9Fh 27h and shown as 12-31-99.
        const std::uint16_t date = static_cast<std::uint16_t>(((1999 - 1980) << 9) | (12 << 5) | 31);
        // Hours start at bit 11 and minutes at bit 5; 23:59 gives BF60h. The seconds bits stay
        // zero.
        const std::uint16_t time = static_cast<std::uint16_t>((23 << 11) | (59 << 5));
        info.entry[22] = static_cast<std::uint8_t>(time);
        info.entry[23] = static_cast<std::uint8_t>(time >> 8);
        info.entry[24] = static_cast<std::uint8_t>(date);
        info.entry[25] = static_cast<std::uint8_t>(date >> 8);
        const std::uint32_t size = 1234567;
        // The size is stored low byte first: 1234567 is 12D687h, so bytes 28 to 31 become 87h D6h
        // 12h 00h.
        for (int i = 0; i < 4; ++i) info.entry[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        std::string base(name11, 8), ext(name11 + 8, 3);
        base.erase(base.find_last_not_of(' ') + 1);
        // For an all-blank extension the search gives npos, and npos + 1 wraps to 0, so the whole
        // string is erased.
        ext.erase(ext.find_last_not_of(' ') + 1);
        std::string shown = ext.empty() ? base : base + "." + ext;
        std::strcpy(info.name, shown.c_str());
        // Points just past the dot, or at the closing zero when there is no extension: index 7 in
        // "README.TXT", index 4 in "DOCS".
        info.extension = info.name + (ext.empty() ? shown.size() : base.size() + 1);
        if (longName != nullptr) {
            // Widens byte by byte, which gives the right UTF-16 units for the ASCII names used
            // here. The zero pushed next ends the name.
            units.assign(longName, longName + std::strlen(longName));
            units.push_back(0);
            info.longName = units.data();
        }
    }
    EntryInfo info;
    std::vector<std::uint16_t> units;
};

class EntryDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetRunState();
        setConsole(&console);
        savedScreenRows = 25;
        lineCount = 0;
        wideColumn = 0;
    }
    void TearDown() override { resetRunState(); }
    ScriptedConsole console{25, 80};
};

}  // namespace

TEST_F(EntryDisplayTest, Colours) {
    struct Case {
        const char* name;
        std::uint8_t attributes;
        const char* longName;
        std::uint8_t colour;
    };
    // The cases fix an order of precedence: hidden (02h) or system (04h) wins over directory
    // (10h), directory over having a long name, and a long name over read-only (01h).
    const Case cases[] = {
        {"PLAIN   TXT", 0x20, nullptr, COLOUR_LIGHT_GREY},
        {"README  TXT", 0x20, "ReadMe.txt", COLOUR_LIGHT_GREEN},
        {"RO      TXT", 0x01, nullptr, COLOUR_WHITE},
        {"RO      TXT", 0x01, "Read only.txt", COLOUR_LIGHT_GREEN},
        {"DOCS       ", 0x10, nullptr, COLOUR_LIGHT_CYAN},
        {"DOCS       ", 0x10, "Documents", COLOUR_LIGHT_CYAN},
        {"HIDDEN     ", 0x12, nullptr, COLOUR_DARK_GREY},
        {"SYSTEM  SYS", 0x04, "System file", COLOUR_DARK_GREY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEntry e(c.name, c.attributes, c.longName);
        EXPECT_EQ(entryColour(&e.info), c.colour);
    }
}

TEST_F(EntryDisplayTest, LongLineOnAConsoleAndRedirected) {
    TestEntry e("README  TXT", 0x20, "ReadMe.txt");
    {
        OutputCapture out;
        printLongEntry(&e.info);
        EXPECT_EQ(out.text(), "README   TXT     1,234,567  12-31-99  23:59 ReadMe.txt\n");
    }
    // From here the same line is split: the columns up to the time still reach the capture, while
    // the name and the line end arrive as two console pieces. The second piece is grey again, so
    // the name's colour does not run on.
    setOptionFlag(CONSOLE_OUT);
    OutputCapture out;
    printLongEntry(&e.info);
    EXPECT_EQ(out.text(), "README   TXT     1,234,567  12-31-99  23:59 ");
    ASSERT_EQ(console.pieces.size(), 2u);
    EXPECT_EQ(console.pieces[0].colour, COLOUR_LIGHT_GREEN);
    EXPECT_EQ(console.pieces[0].text, "ReadMe.txt");
    EXPECT_EQ(console.pieces[1].colour, COLOUR_LIGHT_GREY);
    EXPECT_EQ(console.pieces[1].text, "\r\n");
}

TEST_F(EntryDisplayTest, DirectoryLineAndControlBytesFromTheDisk) {
    TestEntry dir("DOCS       ", 0x10);
    // 4:05 packs to 20A0h. The expected line shows the hour padded with a blank but the month and
    // day with a zero, and repeats the short name where there is no long one.
    dir.info.entry[22] = static_cast<std::uint8_t>((4 << 11) | (5 << 5));
    dir.info.entry[23] = static_cast<std::uint8_t>(((4 << 11) | (5 << 5)) >> 8);
    const std::uint16_t date = static_cast<std::uint16_t>(((2003 - 1980) << 9) | (1 << 5) | 2);
    dir.info.entry[24] = static_cast<std::uint8_t>(date);
    dir.info.entry[25] = static_cast<std::uint8_t>(date >> 8);
    {
        OutputCapture out;
        printLongEntry(&dir.info);
        EXPECT_EQ(out.text(), "DOCS           <DIR>        01-02-03   4:05 DOCS\n");
    }
    // Control bytes reach a file as they are, never the terminal.
    TestEntry odd("A\x07" "B     TXT", 0x20, "x\x1b]0;title\x07y");
    {
        OutputCapture out;
        printLongEntry(&odd.info);
        EXPECT_NE(out.text().find("x\x1b]0;title\x07y"), std::string::npos);
    }
    setOptionFlag(CONSOLE_OUT);
    OutputCapture out;
    printLongEntry(&odd.info);
    // The short name still goes to the captured output in this mode, so its 07h byte has to be
    // dropped there too.
    EXPECT_EQ(out.text().find('\x07'), std::string::npos);
    // Only the control bytes 1Bh and 07h are dropped; the printable rest of the sequence stays as
    // text.
    EXPECT_EQ(console.text(), "x]0;titley\r\n");
}

TEST_F(EntryDisplayTest, PauseAfterEveryScreenful) {
    setOptionFlag(PAUSE);
    // The blank answers the first prompt and lets the output go on; Esc answers the second and
    // sets USER_BREAK.
    console.keys = {' ', KEY_ESC};
    OutputCapture out;
    for (int i = 0; i < 24; ++i) endLine();
    EXPECT_EQ(out.text(), std::string(24, '\n') + "Press any key to continue . . .\n");
    EXPECT_FALSE(optionSet(USER_BREAK));
    out.clear();
    for (int i = 0; i < 23; ++i) endLine();
    EXPECT_EQ(out.text(), std::string(23, '\n'));  // the prompt's own line counted
    endLine();
    EXPECT_EQ(out.text(), std::string(24, '\n') + "Press any key to continue . . .\n");
    EXPECT_TRUE(optionSet(USER_BREAK));  // Esc at the prompt
    EXPECT_EQ(console.keyReads, 2);
}

TEST_F(EntryDisplayTest, PauseWithoutKeyboardDoesNotWait) {
    setOptionFlag(PAUSE);
    OutputCapture out;
    // 48 line ends make two screenfuls of 24, hence two attempts to read a key. With no keys
    // scripted, neither blocks nor counts as a break.
    for (int i = 0; i < 48; ++i) endLine();
    EXPECT_EQ(console.keyReads, 2);
    EXPECT_FALSE(optionSet(USER_BREAK));
}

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
    // Cells are 16 columns wide, and wideColumn carries the position from one call to the next.
    // "[Directory14abc]" fills 16 columns exactly, leaving no blank after it, so it takes a second
    // cell. The row is then 3 * 16 + 16 + 15 = 79 columns, one short of the console's width.
    OutputCapture out;
    for (const Item& i : row) {
        TestEntry e(i.name11, i.attributes, i.longName);
        printWideEntry(&e.info);
    }
    TestEntry fifth("E       TXT", 0x20);
    printWideEntry(&fifth.info);  // 3 + 2 cells used: this one starts a new row
    const std::string text = out.text();
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(first, "A.TXT           B.TXT           C.TXT           [Directory14abc]" + std::string(15, ' '));
    EXPECT_EQ(first.size(), 79u);
    EXPECT_EQ(text.substr(first.size() + 1), "E.TXT           ");
    EXPECT_EQ(wideColumn, 1);
}
