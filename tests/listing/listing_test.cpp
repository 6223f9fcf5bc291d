// The listing run in-process over a memory disk, with a scripted console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/volume_totals.h"
#include "listing_fixtures.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

// A user who presses Esc after the listing has polled the keyboard a few times.
class EscAfterPolls : public ScriptedConsole {
public:
    explicit EscAfterPolls(int polls) : ScriptedConsole(25, 80), polls_(polls) {}
    bool keyWaiting() override {
        if (--polls_ == 0) keys.push_back(KEY_ESC);
        return ScriptedConsole::keyWaiting();
    }

private:
    int polls_;
};

// A user who types nothing while the listing runs and Esc at the pause prompt:
// no key is ever waiting, so only the prompt reads one.
class EscAtThePrompt : public ScriptedConsole {
public:
    EscAtThePrompt() : ScriptedConsole(10, 80) { keys = {KEY_ESC}; }
    bool keyWaiting() override { return false; }
};

}  // namespace

TEST(Listing, EscWhileEntriesScrollStopsWithTotalsAndNote) {
    ScriptedConsole quiet(25, 80);
    const InProcessResult full = runInProcess({"-s"}, quiet, goldenFat16());
    EXPECT_EQ(full.out.find("User Break"), std::string::npos);
    // Polled before the root is read and before each entry: Esc comes with
    // the second entry, which is not processed.
    EscAfterPolls console(3);
    const InProcessResult r = runInProcess({"-s"}, console, goldenFat16());
    const std::string& all = r.out;
    EXPECT_EQ(r.status, 130);  // a user break
    EXPECT_NE(all.find("README   TXT"), std::string::npos);
    EXPECT_EQ(all.find("DOCS           <DIR>"), std::string::npos);
    EXPECT_EQ(all.find("Directory of C:\\DOCS"), std::string::npos);  // the walk ended
    EXPECT_NE(all.find("         1 file(s)      1,234,567 bytes\n"), std::string::npos);
    EXPECT_NE(all.find("Total files listed:"), std::string::npos);
    const std::string note = "\n!!! Note: User Break, statistics may be incorrect!\n";
    ASSERT_GE(all.size(), note.size());
    EXPECT_EQ(all.substr(all.size() - note.size()), note);
}

// The forms for scripts say the break on standard error; standard output
// holds what was listed (JSON: its error record too) and nothing else.
TEST(Listing, BreakNoteOfTheFormsForScripts) {
    for (const char* form : {"-b", "-0", "-json"}) {
        SCOPED_TRACE(form);
        EscAfterPolls console(3);
        const InProcessResult r = runInProcess({"-s", form}, console, goldenFat16());
        EXPECT_EQ(r.status, 130);
        EXPECT_EQ(r.err, "veska: User Break, statistics may be incorrect!\n");
        EXPECT_EQ(r.out.find("Note: User Break"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("ReadMe.txt"), std::string::npos) << r.out;
    }
}

TEST(Listing, EscAtThePausePromptEndsTheWalk) {
    EscAtThePrompt console;
    const std::string all = runInProcess({"-s", "-p"}, console, goldenFat16()).out;
    EXPECT_EQ(console.keyReads, 1);
    const std::size_t at = all.find("Press any key to continue . . .\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(all.find("Press any key", at + 1), std::string::npos);
    EXPECT_NE(all.find("!!! Note: User Break"), std::string::npos);
}

TEST(Listing, ColoursOnATerminalAndTheConsoleRestored) {
    ScriptedConsole console(25, 80, /*terminal=*/true);
    const InProcessResult r = runInProcess({}, console, goldenFat16());
    struct Expected {
        Colour colour;
        const char* name;
    };
    for (const Expected& e : {Expected{Colour::lightGreen, "ReadMe.txt"}, Expected{Colour::lightCyan, "DOCS"},
                              Expected{Colour::darkGrey, "HIDDEN.SYS"}, Expected{Colour::white, "RO.TXT"},
                              Expected{Colour::lightGrey, "MAKEFILE"}}) {
        SCOPED_TRACE(e.name);
        bool seen = false;
        for (const auto& p : console.pieces) seen = seen || (p.colour == e.colour && p.text.find(e.name) != std::string::npos);
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(console.restores, 1);
    EXPECT_EQ(r.out.find("\nREADME"), std::string::npos);  // lines end through the console
    EXPECT_NE(console.text().find("\r\n"), std::string::npos);
}

TEST(Listing, NotATerminalMeansNoConsoleWrites) {
    ScriptedConsole console(25, 80, /*terminal=*/false);
    const InProcessResult r = runInProcess({}, console, goldenFat16());
    EXPECT_TRUE(console.pieces.empty());
    EXPECT_NE(r.out.find("\nREADME   TXT"), std::string::npos);
}

TEST(VolumeTotals, MegabyteFigure) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {5000000000ULL, "4,768.37"},
        {4294967296ULL, "4,096.00"},
        {(4097ULL << 20) - 10 * 512, "4,097.00"},   // rest of 2,038 units rounds up
        {(4097ULL << 20) - 11 * 512, "4,096.99"},
        {(4096ULL << 20) + 20 * 512, "4,096.01"},
        {(4096ULL << 20) + 10 * 512, "4,096.00"},   // 0.488 rounds down
        {(4096ULL << 20) + 11 * 512, "4,096.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(megabyteFigure(c.first), c.second);
    }
}
