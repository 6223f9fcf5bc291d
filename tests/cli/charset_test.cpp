// The two character sets over the same volume: UTF-8 (a UTF-8 locale, or
// -charset=utf8) and GBK (every other locale, or -charset=gbk).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fat_image_builder.h"
#include "scripted_console.h"
#include "test_support.h"
#include "text/name_encoding.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

// Long names of every kind, and an 8.3 name in GBK bytes (中文.TXT).
std::vector<std::uint8_t> namesVolume() {
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(kRoot, "", "中文文档.txt", 1);
    b.addFile(kRoot, "", "中文.txt", 2);
    b.addFile(kRoot, "", "かな.txt", 3);
    b.addFile(kRoot, "", "한글.txt", 4);
    b.addFile(kRoot, "", "\xF0\x9F\x98\x80.txt", 5);     // an emoji: a surrogate pair on the disk
    b.addFile(kRoot, "", "\xED\xA0\x80x.txt", 6);        // a lone surrogate D800h
    b.addFile(kRoot, "", "\xEE\x80\x80pua.txt", 7);      // U+E000, private use
    b.addFile(kRoot, "", "e\xCC\x81t\xC3\xA9.txt", 8);   // a combining accent, then a composed one
    b.addFile(kRoot, "\xD6\xD0\xCE\xC4.TXT", "", 9);     // 8.3 only: GBK bytes
    const Node project = b.addDirectory(kRoot, "", "项目");
    b.addFile(project, "PLAN.TXT", "计划.txt", 10);
    return b.build();
}

std::string list(std::vector<std::string> args, const std::vector<std::uint8_t>& image = namesVolume()) {
    NullConsole console;
    return runInProcess(std::move(args), console, image).out;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string imageFile() {
    static const std::string path = [] {
        const std::string p = tempPath("charset.img");
        writeImageFile(p, namesVolume());
        return p;
    }();
    return path;
}

}  // namespace

TEST(Charset, NamesInEachCharacterSet) {
    const std::string utf8 = list({"-charset=utf8"});
    for (const char* name : {"中文文档.txt", "中文.txt", "かな.txt", "한글.txt", "\xF0\x9F\x98\x80.txt",
                             "\xEF\xBF\xBDx.txt", "\xEE\x80\x80pua.txt", "e\xCC\x81t\xC3\xA9.txt", "中文.TXT", "项目"}) {
        EXPECT_TRUE(holds(utf8, std::string(" ") + name + "\n")) << name << "\n" << utf8;
    }
    EXPECT_TRUE(holds(utf8, "\n中文     TXT ")) << utf8;  // the 8.3 field padded by cells
    EXPECT_TRUE(isValidUtf8(utf8));
    // The dump's character column keeps to ASCII, so the output stays UTF-8.
    const std::string dump = list({"-charset=utf8", "-dump"});
    EXPECT_TRUE(holds(dump, "     ....    TXT ")) << dump;  // 中文 as GBK bytes in the raw entry
    EXPECT_TRUE(isValidUtf8(dump));

    // GBK: the table's bytes, '_' for what it lacks, "__" for the pair.
    const std::string gbk = list({"-charset=gbk"});
    EXPECT_EQ(gbk, list({}));  // what a run without the option writes
    EXPECT_TRUE(holds(gbk, " \xD6\xD0\xCE\xC4\xCE\xC4\xB5\xB5.txt\n")) << gbk;
    EXPECT_TRUE(holds(gbk, " __.txt\n")) << gbk;
    EXPECT_TRUE(holds(gbk, "\n\xD6\xD0\xCE\xC4     TXT ")) << gbk;
}

// Typed names are UTF-8 in UTF-8 mode: '?' is one character.
TEST(Charset, TypedUtf8NamesMatch) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> listed;
        std::vector<std::string> notListed;
    };
    const Case cases[] = {
        {{"中文*"}, {"中文文档.txt", "中文.txt", "中文.TXT"}, {"かな.txt"}},
        {{"??.txt"}, {"中文.txt", "かな.txt", "한글.txt", "中文.TXT"}, {"中文文档.txt", "e\xCC\x81t\xC3\xA9.txt"}},
        {{"?.txt"}, {"\xF0\x9F\x98\x80.txt"}, {"中文.txt"}},
        {{"-cwd=\\项目", "*.*"}, {"计划.txt"}, {"中文.txt"}},
        {{"\\项目\\计?.TXT"}, {"计划.txt"}, {}},
        {{"-s", "计划.txt"}, {"Directory of C:\\项目", "计划.txt"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-charset=utf8");
        const std::string out = list(args);
        SCOPED_TRACE(c.args.back());
        for (const std::string& name : c.listed) EXPECT_TRUE(holds(out, name)) << name << "\n" << out;
        for (const std::string& name : c.notListed) EXPECT_FALSE(holds(out, " " + name + "\n")) << name << "\n" << out;
    }
}

// The wide form's rows take the same cells whatever the names hold.
TEST(Charset, WideFormCountsCells) {
    const std::string out = list({"-charset=utf8", "-w"});
    const NameEncoder& utf8 = utf8Encoder();
    std::size_t rows = 0;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (line.find(".txt") != std::string::npos && line.size() > 70) {
            ++rows;
            EXPECT_EQ(utf8.cells(line), 79u) << line;
        }
    }
    EXPECT_GE(rows, 2u) << out;
}

TEST(Charset, LocaleOptionAndErrors) {
    const std::string chinese = "中文文档.txt";
    const std::string chineseGbk = "\xD6\xD0\xCE\xC4\xCE\xC4\xB5\xB5.txt";
    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> args;
        const std::string& expected;
    };
    const Case cases[] = {
        {{}, {}, chineseGbk},                                  // C: GBK, as the system always wrote
        {{"LC_ALL=C.UTF-8"}, {}, chinese},
        {{"-LC_ALL", "LANG=C.UTF-8"}, {}, chinese},
        {{"LC_ALL=C.UTF-8"}, {"-charset=gbk"}, chineseGbk},
        {{}, {"-CHARSET=UTF8"}, chinese},
        {{}, {"-charset=utf-8"}, chinese},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-image=" + imageFile()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = runVeska(args, c.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(holds(r.out, " " + c.expected + "\n")) << r.out;
    }
    const RunResult bad = runVeska({"-image=" + imageFile(), "-charset=latin1"});
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.out, "Unknown character set `latin1' for -charset= (give utf8 or gbk)\n");
    // GBK bytes typed in UTF-8 mode: said, not silently missed.
    const RunResult typed = runVeska({"-image=" + imageFile(), "-charset=utf8", "\xD6\xD0*"});
    EXPECT_EQ(typed.status, 255);
    EXPECT_EQ(typed.out, "Not valid UTF-8: `\xD6\xD0*' (-charset=gbk reads GBK)\n");
    const RunResult cwd = runVeska({"-image=" + imageFile(), "-cwd=\\\xFF", "-charset=utf8"});
    EXPECT_EQ(cwd.status, 255);
    // And the same bytes in GBK mode are a GBK name.
    const RunResult gbk = runVeska({"-image=" + imageFile(), "\xD6\xD0*"});
    EXPECT_EQ(gbk.status, 0);
    EXPECT_TRUE(holds(gbk.out, chineseGbk)) << gbk.out;
}

// On a terminal in UTF-8 mode: colours as in GBK mode, the wide rows lined
// up, and no control or bidirectional override from the disk on the screen.
TEST(Charset, TerminalShowsNoControlsFromTheDisk) {
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(kRoot, "", "csi\xC2\x9B" "2J.txt", 1);                // U+009B: CSI as a C1 control
    b.addFile(kRoot, "", "rlo\xE2\x80\xAE" "txt.exe", 2);           // U+202E: right-to-left override
    b.addFile(kRoot, "", "iso\xE2\x81\xA6" "x.txt", 3);             // U+2066: an isolate
    b.addFile(kRoot, "", "bel\x07" "del\x7F.txt", 4);
    b.addFile(kRoot, "", "中文文档.txt", 5);
    b.addFile(kRoot, "", "plain.txt", 6);
    const std::string path = tempPath("charset-controls.img");
    writeImageFile(path, b.build());
    for (const bool wide : {false, true}) {
        std::vector<std::string> args = {"-image=" + path};
        if (wide) args.push_back("-w");
        PtySession s(args, 25, 80, {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(s.wait(), 0);
        const std::string& out = s.output();
        for (const char* control : {"\xC2\x9B", "\xE2\x80\xAE", "\xE2\x81\xA6", "\x07", "\x7F"}) {
            EXPECT_FALSE(holds(out, control)) << out;
        }
        EXPECT_TRUE(holds(out, "csi?2J.txt")) << out;
        EXPECT_TRUE(holds(out, "rlo?txt.exe")) << out;
        EXPECT_TRUE(holds(out, "bel?del?.txt")) << out;
        EXPECT_TRUE(holds(out, "\x1b[92m中文文档.txt\x1b[39m")) << out;  // a long name: light green
        if (wide) {
            // Each full row: five cells of 16, less the last blank, in cells.
            std::size_t rows = 0;
            for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
                std::string line = out.substr(at, end - at);
                for (std::size_t e; (e = line.find("\x1b[")) != std::string::npos;) {
                    line.erase(e, line.find('m', e) - e + 1);  // colours take no cells
                }
                if (holds(line, ".txt") && line.size() > 70) {
                    ++rows;
                    EXPECT_EQ(utf8Encoder().cells(line), 79u) << line;
                }
            }
            EXPECT_GE(rows, 1u) << out;
        }
    }
}
