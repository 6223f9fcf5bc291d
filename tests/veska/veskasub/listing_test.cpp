// The listing run in-process over a memory disk, with the scripted console.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/option_flags.h"
#include "base/output.h"
#include "console/console.h"
#include "fat/drive_table.h"
#include "listing_fixtures.h"
#include "test_support.h"
#include "veska/run.h"
#include "veska/veskasub/listing_driver.h"
#include "veska/veskasub/volume_totals.h"

namespace {

std::string runInProcess(std::vector<std::string> args, ScriptedConsole& console, int* status = nullptr) {
    resetRunState();
    attachDisk('C', std::make_shared<MemoryDisk>(goldenFat16()));
    setConsole(&console);
    args.insert(args.begin(), "veska");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    OutputCapture out;
    const int s = runProgram(static_cast<int>(argv.size()), argv.data());
    if (status != nullptr) *status = s;
    std::string text = out.text();
    return text;
}

}  // namespace

// A user who presses Esc after the listing has polled the keyboard a few times.
class EscAfterPolls : public ScriptedConsole {
public:
    EscAfterPolls(int polls) : ScriptedConsole(25, 80), polls_(polls) {}
    bool keyWaiting() override {
        if (--polls_ == 0) keys.push_back(KEY_ESC);
        return ScriptedConsole::keyWaiting();
    }

private:
    int polls_;
};

TEST(Listing, EscWhileEntriesScrollStopsWithTotalsAndNote) {
    ScriptedConsole quiet(25, 80);
    int status = -1;
    const std::string full = runInProcess({"-s"}, quiet, &status);
    EXPECT_EQ(full.find("User Break"), std::string::npos);
    // Polled before the root is read and before each entry: Esc comes with
    // the second entry, which is not processed.
    EscAfterPolls console(3);
    const std::string all = runInProcess({"-s"}, console, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(all.find("README   TXT"), std::string::npos);
    EXPECT_EQ(all.find("DOCS           <DIR>"), std::string::npos);
    EXPECT_EQ(all.find("Directory of C:\\DOCS"), std::string::npos);  // the walk ended
    EXPECT_NE(all.find("         1 file(s)      1,234,567 bytes\n"), std::string::npos);
    EXPECT_NE(all.find("Total files listed:"), std::string::npos);
    const std::string note = "\n!!! Note: User Break, statistics may be incorrect!\n";
    ASSERT_GE(all.size(), note.size());
    EXPECT_EQ(all.substr(all.size() - note.size()), note);
    resetRunState();
}

TEST(Listing, EscAtThePausePromptEndsTheWalk) {
    ScriptedConsole console(10, 80);
    console.keys = {};
    std::string all = runInProcess({"-s", "-p"}, console);
    EXPECT_NE(all.find("Press any key"), std::string::npos);
    // keyWaiting sees no key, so only the prompt reads one: Esc.
    ScriptedConsole second(10, 80);
    second.keys = {KEY_ESC};
    // Keys are polled during the walk too; a console that reports no waiting
    // key until the prompt reads it models a user who presses Esc at the prompt.
    class PromptOnly : public ScriptedConsole {
    public:
        using ScriptedConsole::ScriptedConsole;
        bool keyWaiting() override { return false; }
    } prompt(10, 80);
    prompt.keys = {KEY_ESC};
    all = runInProcess({"-s", "-p"}, prompt);
    EXPECT_EQ(prompt.keyReads, 1);
    const std::size_t at = all.find("Press any key to continue . . .\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(all.find("Press any key", at + 1), std::string::npos);
    EXPECT_NE(all.find("!!! Note: User Break"), std::string::npos);
    resetRunState();
}

TEST(Listing, ColoursOnTheConsoleAndConsoleRestored) {
    ScriptedConsole console(25, 80);
    setOptionFlag(CONSOLE_OUT);
    resetRunState();
    attachDisk('C', std::make_shared<MemoryDisk>(goldenFat16()));
    setConsole(&console);
    setOptionFlag(CONSOLE_OUT);
    char a0[] = "veska";
    char* argv[] = {a0};
    OutputCapture out;
    runProgram(1, argv);
    bool sawGreen = false, sawCyan = false, sawGrey = false, sawWhite = false;
    for (const auto& p : console.pieces) {
        if (p.colour == COLOUR_LIGHT_GREEN && p.text == "ReadMe.txt") sawGreen = true;
        if (p.colour == COLOUR_LIGHT_CYAN && p.text == "DOCS") sawCyan = true;
        if (p.colour == COLOUR_DARK_GREY && p.text == "HIDDEN.SYS") sawGrey = true;
        if (p.colour == COLOUR_WHITE && p.text == "RO.TXT") sawWhite = true;
    }
    EXPECT_TRUE(sawGreen && sawCyan && sawGrey && sawWhite);
    EXPECT_EQ(console.restores, 1);
    EXPECT_EQ(out.text().find("\nREADME"), std::string::npos);  // lines end through the console
    resetRunState();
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
        EXPECT_STREQ(megabyteFigure(toHalves(c.first)).text(), c.second);
    }
}
