// The listing in a real pseudo-terminal: colours, CR LF, the pause prompt and
// its keys, Ctrl-C, and the terminal's modes afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "exfat_image_builder.h"
#include "fat_image_builder.h"
#include "listing_fixtures.h"
#include "test_support.h"

namespace {

std::string goldenImage() {
    static const std::string path = [] {
        const std::string p = tempPath("terminal16.img");
        writeImageFile(p, goldenFat16());
        return p;
    }();
    return path;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(Terminal, ColoursAndLineEnds) {
    PtySession s({"-image=" + goldenImage()}, 25, 80);
    EXPECT_EQ(s.wait(), 0);
    const std::string& out = s.output();
    EXPECT_NE(out.find("\x1b[92mReadMe.txt\x1b[39m\r\n"), std::string::npos);   // long name: light green
    EXPECT_NE(out.find("\x1b[96mDOCS\x1b[39m\r\n"), std::string::npos);         // directory: light cyan
    EXPECT_NE(out.find("\x1b[90mHIDDEN.SYS\x1b[39m\r\n"), std::string::npos);   // hidden: dark grey
    EXPECT_NE(out.find("\x1b[97mRO.TXT\x1b[39m\r\n"), std::string::npos);       // read-only: white
    EXPECT_NE(out.find("\x1b[39mMAKEFILE\x1b[39m\r\n"), std::string::npos);     // plain: the terminal's colour
    EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");  // attributes restored at the end
}

TEST(Terminal, NoColorAndDumbTerminalsGetNoColours) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool colours;
    };
    const Case cases[] = {
        {"NO_COLOR set", {"NO_COLOR=1"}, false},
        {"TERM=dumb", {"TERM=dumb"}, false},
        {"NO_COLOR empty counts as unset", {"NO_COLOR="}, true},
        {"TERM unset", {"-TERM"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s({"-image=" + goldenImage()}, 25, 80, c.env);
        EXPECT_EQ(s.wait(), 0);
        const std::string& out = s.output();
        EXPECT_EQ(out.find("\x1b["), c.colours ? out.find("\x1b[92m") : std::string::npos);
        // Everything else of a terminal stays: every line ends in CR LF.
        EXPECT_NE(out.find("ReadMe.txt"), std::string::npos) << out;
        EXPECT_EQ(count(out, "\r\n"), count(out, "\n"));
    }
}

TEST(Terminal, PauseKeysAndEsc) {
    PtySession s({"-image=" + goldenImage(), "-s", "-p"}, 25, 80);
    ASSERT_TRUE(s.readUntil("Press any key to continue . . ."));
    const std::string first = s.output();
    // 24 rows before the prompt, after the header's own blank line: 23
    // ended lines, one of them (133 cells) wrapped to two rows.
    EXPECT_EQ(count(first, "\n"), 24u);
    s.send(" ");
    ASSERT_TRUE(s.readUntilCount("Press any key to continue . . .", 2));
    s.send("\x1b");  // Esc at the prompt
    EXPECT_EQ(s.wait(), 130);  // a user break
    EXPECT_NE(s.output().find("!!! Note: User Break, statistics may be incorrect!"), std::string::npos);
    EXPECT_EQ(count(s.output(), "Press any key"), 2u);
}

// Long names wrap at the terminal's width; the pause counts the rows each
// line takes, so a page is one screenful and nothing scrolls away unseen.
TEST(Terminal, PauseCountsTheRowsOfWrappedLines) {
    FatImageBuilder b{FatImageSpec{}};
    for (int i = 0; i < 30; ++i) {
        b.addFile(FatImageBuilder::kRoot, "", std::string(150, static_cast<char>('a' + i % 26)) + std::to_string(i));
    }
    const std::string path = tempPath("wrapped-names.img");
    writeImageFile(path, b.build());
    PtySession s({"-image=" + path, "-p"}, 25, 80);
    ASSERT_TRUE(s.readUntil("Press any key to continue . . ."));
    const std::string first = s.output();
    s.send("\x1b");
    s.wait();
    // The rows the page took: each line's visible cells over 80 columns.
    std::size_t rows = 0;
    std::size_t cells = 0;
    for (std::size_t i = 0; i < first.find("Press any key"); ++i) {
        if (first[i] == '\x1b') {
            i = first.find('m', i);  // a colour
        } else if (first[i] == '\n') {
            rows += cells == 0 ? 1 : (cells + 79) / 80;
            cells = 0;
        } else if (first[i] != '\r') {
            ++cells;
        }
    }
    // The header's own blank line, then a page but the prompt's row: a line
    // that would not fit waits for the next page.
    EXPECT_LE(rows, 25u) << first;
    EXPECT_GE(rows, 22u) << first;
}

TEST(Terminal, CtrlCEndsWithTotalsAndNoteAndModesAreRestored) {
    PtySession s({"-image=" + goldenImage(), "-s", "-p"}, 25, 80);
    ASSERT_TRUE(s.readUntil("Press any key to continue . . ."));
    struct termios during;
    ASSERT_EQ(tcgetattr(s.master(), &during), 0);
    EXPECT_EQ(during.c_lflag & ICANON, 0u);  // keys are read without waiting for Enter
    s.send("\x03");  // Ctrl-C: SIGINT to the program
    EXPECT_EQ(s.wait(), 130);  // a user break
    const std::string& out = s.output();
    EXPECT_NE(out.find("Total files listed:"), std::string::npos);
    EXPECT_NE(out.find("bytes free"), std::string::npos);
    EXPECT_NE(out.find("!!! Note: User Break, statistics may be incorrect!"), std::string::npos);
    struct termios after;
    ASSERT_EQ(tcgetattr(s.master(), &after), 0);
    EXPECT_EQ(after.c_lflag, s.initialMode().c_lflag);
}

TEST(Terminal, NoControlByteFromTheDiskReachesTheTerminal) {
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(FatImageBuilder::kRoot, "", "evil\x1b]0;pwned\x07name.txt");
    auto e = b.addFile(FatImageBuilder::kRoot, "BELL.TXT");
    auto d = b.addDirectory(FatImageBuilder::kRoot, "", "dir\x1b[2Jx");
    b.addFile(d, "IN.TXT");
    std::vector<std::uint8_t> img = b.build();
    img[b.shortEntryOffset(e) + 1] = 0x07;  // "B\aLL.TXT"
    const std::string path = tempPath("control.img");
    writeImageFile(path, img);
    PtySession s({"-image=" + path, "-s"}, 25, 80);
    EXPECT_EQ(s.wait(), 0);
    const std::string& out = s.output();
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    EXPECT_EQ(out.find("\x1b]"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(out.find("evil]0;pwnedname.txt"), std::string::npos);
    EXPECT_NE(out.find("Directory of C:\\dir[2Jx"), std::string::npos);
    // Redirected, the same names are written byte for byte.
    const RunResult plain = runVeska({"-image=" + path, "-s"});
    EXPECT_NE(plain.out.find("evil\x1b]0;pwned\x07name.txt"), std::string::npos);
}

// The forms for scripts on a terminal: -0 and -b write names made safe as
// the screen does, in both locales, from FAT and exFAT; redirected, -0
// writes them byte for byte.
TEST(Terminal, ScriptFormsWriteNoControlFromTheDisk) {
    const std::string evil = "evil\x1b]0;pwned\x07\r\x7f\xC2\x85\xE2\x80\xAEname.txt";
    FatImageBuilder fat{FatImageSpec{}};
    fat.addFile(fat.addDirectory(FatImageBuilder::kRoot, "", "dir\x1b[2J"), "", evil);
    ExfatImageBuilder exfat{ExfatImageLayout{}};
    exfat.addFile(exfat.addDirectory(ExfatImageBuilder::kRoot, "dir\x1b[2J"), evil);
    const std::string fatPath = tempPath("control-fat.img");
    writeImageFile(fatPath, fat.build());
    const std::string exfatPath = tempPath("control-exfat.img");
    writeImageFile(exfatPath, exfat.build());
    for (const std::string& image : {fatPath, exfatPath}) {
        for (const char* form : {"-0", "-b"}) {
            for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
                SCOPED_TRACE(image + " " + form + " " + locale);
                PtySession s({image, form, "-s"}, 25, 80, {locale});
                EXPECT_EQ(s.wait(), 0);
                const std::string& out = s.output();
                EXPECT_NE(out.find("evil"), std::string::npos) << out;
                for (const std::string raw : {"\x1b]", "\x1b[2J", "\x07", "\x7f", "\xC2\x85", "\xE2\x80\xAE", "\r\x7f"}) {
                    EXPECT_EQ(out.find(raw), std::string::npos) << out;
                }
            }
        }
        const RunResult piped = runVeska({image, "-0", "-s"}, {"LC_ALL=C.UTF-8"});
        EXPECT_NE(piped.out.find("\\" + evil + '\0'), std::string::npos) << piped.out;
    }
}

TEST(Terminal, StopAndContinueAtThePausePromptKeepTheKeyMode) {
    PtySession s({"-image=" + goldenImage(), "-s", "-p"}, 25, 80);
    ASSERT_TRUE(s.readUntil("Press any key to continue . . ."));
    auto lineMode = [&s] {
        struct termios mode;
        return tcgetattr(s.master(), &mode) == 0 && (mode.c_lflag & ICANON) != 0;
    };
    auto waitFor = [](auto condition) {
        for (int i = 0; i < 200 && !condition(); ++i) usleep(10000);
        return condition();
    };
    ASSERT_TRUE(waitFor([&] { return !lineMode(); }));  // keys are read one at a time
    s.signal(SIGTSTP);  // Ctrl-Z: the shell must get its line mode back
    EXPECT_TRUE(waitFor(lineMode));
    s.signal(SIGCONT);  // fg
    EXPECT_TRUE(waitFor([&] { return !lineMode(); }));
    s.send(" ");  // one key, no Enter, goes on to the next screen
    ASSERT_TRUE(s.readUntilCount("Press any key to continue . . .", 2));
    s.send("\x1b");
    EXPECT_EQ(s.wait(), 130);  // a user break
    struct termios after;
    ASSERT_EQ(tcgetattr(s.master(), &after), 0);
    EXPECT_EQ(after.c_lflag, s.initialMode().c_lflag);
}

TEST(Terminal, NoEightBitControlFromAnEightDotThreeNameReachesTheTerminal) {
    FatImageBuilder b{FatImageSpec{}};
    const auto csi = b.addFile(FatImageBuilder::kRoot, "CSI.TXT");
    const auto gbk = b.addFile(FatImageBuilder::kRoot, "GBK.TXT");
    const auto del = b.addFile(FatImageBuilder::kRoot, "DEL.TXT");
    std::vector<std::uint8_t> img = b.build();
    // 9Bh is CSI and 9Dh OSC on a terminal that obeys 8-bit controls (each
    // followed here by a byte no GBK pair ends with); D6h D0h is a GBK
    // character; 7Fh is DEL.
    const std::uint8_t csiName[11] = {'A', 0x9B, '2', 'J', 'B', 0x9D, ' ', ' ', 'T', 'X', 'T'};
    const std::uint8_t gbkName[11] = {0xD6, 0xD0, 'X', ' ', ' ', ' ', ' ', ' ', 'T', 'X', 'T'};
    const std::uint8_t delName[11] = {'D', 0x7F, 'L', ' ', ' ', ' ', ' ', ' ', 'T', 'X', 'T'};
    std::memcpy(&img[b.shortEntryOffset(csi)], csiName, 11);
    std::memcpy(&img[b.shortEntryOffset(gbk)], gbkName, 11);
    std::memcpy(&img[b.shortEntryOffset(del)], delName, 11);
    const std::string path = tempPath("c1-control.img");
    writeImageFile(path, img);
    // In the C locale (the session's), whose terminal knows nothing of GBK,
    // every byte from 80h on shows as '?', a pair as two: the columns stay.
    PtySession s({"-image=" + path, "-dump"}, 25, 80);
    EXPECT_EQ(s.wait(), 0);
    const std::string& out = s.output();
    EXPECT_EQ(out.find('\x9B'), std::string::npos);
    EXPECT_EQ(out.find('\x9D'), std::string::npos);
    EXPECT_EQ(out.find('\x7F'), std::string::npos);
    EXPECT_NE(out.find("A?2JB?   TXT"), std::string::npos) << out;
    EXPECT_NE(out.find("??X      TXT"), std::string::npos) << out;
    EXPECT_NE(out.find("D?L      TXT"), std::string::npos) << out;
    // The dump's text column shows DEL and every byte from 80h on as '.' there.
    EXPECT_NE(out.find("A.2JB.  TXT"), std::string::npos) << out;
    EXPECT_NE(out.find("D.L     TXT"), std::string::npos) << out;
    // Where GBK is asked for (a GBK locale, or -charset=gbk), a GBK pair
    // reaches the terminal as it is; a control never does.
    PtySession g({"-image=" + path, "-charset=gbk"}, 25, 80);
    EXPECT_EQ(g.wait(), 0);
    EXPECT_NE(g.output().find("\xD6\xD0X      TXT"), std::string::npos) << g.output();
    EXPECT_NE(g.output().find("A?2JB?   TXT"), std::string::npos) << g.output();
    EXPECT_EQ(g.output().find('\x7F'), std::string::npos);
    // In a GBK locale, made here where the machine has its definitions.
    const std::string locales = tempPath("locales");
    if (runCommand({"/bin/sh", "-c", "test -d '" + locales + "/zh_CN.GBK' || { mkdir -p '" + locales + "' && localedef -i zh_CN -f GBK '" +
                                         locales + "/zh_CN.GBK' >/dev/null 2>&1; }"})
            .status == 0) {
        PtySession l({"-image=" + path}, 25, 80, {"LOCPATH=" + locales, "LC_ALL=zh_CN.GBK"});
        EXPECT_EQ(l.wait(), 0);
        EXPECT_NE(l.output().find("\xD6\xD0X      TXT"), std::string::npos) << l.output();
        EXPECT_NE(l.output().find("A?2JB?   TXT"), std::string::npos) << l.output();
    }
    // Redirected, the bytes are written as they are.
    const RunResult plain = runVeska({"-image=" + path, "-dump"});
    EXPECT_NE(plain.out.find("A\x9B" "2JB\x9D" "   TXT"), std::string::npos);
    EXPECT_NE(plain.out.find("A\x9B" "2JB\x9D" "  TXT"), std::string::npos);
}

TEST(Terminal, CtrlCDuringALongListing) {
    FatImageSpec layout;
    layout.fatType = 16;
    FatImageBuilder b(layout);
    const auto dir = b.addDirectory(FatImageBuilder::kRoot, "MANY");
    for (int i = 0; i < 3000; ++i) b.addFile(dir, "", "File number " + std::to_string(i) + ".txt", 1, 0x20, {}, false);
    const std::string path = tempPath("many.img");
    writeImageFile(path, b.build());
    PtySession s({"-image=" + path, "-s"}, 25, 80);
    // The listing soon fills the terminal's buffer and waits there; Ctrl-C
    // then stops it at its next entry.
    ASSERT_TRUE(s.readUntil("Directory of C:\\MANY"));
    s.send("\x03");
    EXPECT_EQ(s.wait(), 130);  // a user break
    const std::string& out = s.output();
    EXPECT_LT(count(out, "File number "), 3000u);
    EXPECT_NE(out.find("Total files listed:"), std::string::npos);
    EXPECT_NE(out.find("!!! Note: User Break, statistics may be incorrect!"), std::string::npos);
}
