/*
 * Runs the option parser on made-up command lines and checks the exit result, the prepared path
 * text, the flag word and the split path parts. A case goes through parse(), which clears the run
 * state before it builds the argument array. Flags and path parts stay behind in shared globals,
 * so a test has to read them before its next parse().
 */
#include "veska/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/option_flags.h"
#include "base/output.h"
#include "deep_mark.h"
#include "test_support.h"
#include "veska/argument.h"

namespace {

struct Parsed {
    int result;
    std::string out;
    std::string prepared;
};

Parsed parse(std::vector<std::string> args) {
    resetRunState();
    // The program name goes in before the pointers are taken, since inserting can move the strings
    // that argv points into.
    args.insert(args.begin(), "veska");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    OutputCapture out;
    const int result = parseOptions(static_cast<int>(argv.size()), argv.data());
    return Parsed{result, out.text(), preparedPathArgument()};
}

}  // namespace

TEST(ParseOptions, PathTextPreparation) {
    struct Case {
        std::vector<std::string> args;
        const char* prepared;  // "**" stands for DEEP_MARK
    };
    const Case cases[] = {
        {{}, "*"},
        {{"?*"}, "?*"},
        {{"/data"}, "\\data"},
        {{"/"}, "\\"},
        {{"C:\\My Documents\""}, "C:\\My Documents\\"},
        {{"a/b/c  \t\r\n"}, "a\\b\\c"},
        {{"\\M**doc"}, "\\M**doc"},
        {{"***"}, "***"},   // DEEP_MARK then '*'
        {{"****"}, "****"},  // two marks
        {{"-s", "x", "-w"}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, 0) << p.out;
        EXPECT_EQ(p.prepared, dm(c.prepared));
    }
    // Spells out the two expected bytes without dm(), so this check does not rest on that helper.
    const Parsed three = parse({"***"});
    EXPECT_EQ(three.prepared, (std::string{DEEP_MARK, '*'}));
}

TEST(ParseOptions, FlagsAndWords) {
    struct Case {
        std::vector<std::string> args;
        std::uint16_t flags;
    };
    const Case cases[] = {
        {{"/w"}, WIDE}, {{"/windows"}, WIDE}, {{"-sx"}, RECURSE}, {{"-P"}, PAUSE},
        {{"-DUMP"}, DUMP}, {{"/Verbose"}, VERBOSE}, {{"-s", "-w", "-p", "-dump"}, RECURSE | WIDE | PAUSE | DUMP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(parse(c.args).result, 0);
        // Comparing the whole word also catches a flag that was set without being asked for.
        EXPECT_EQ(OptionFlags.load(), c.flags);
    }
    resetRunState();
}

TEST(ParseOptions, ArgumentReachesPreparationSplit) {
    EXPECT_EQ(parse({"c:\\M**doc"}).result, 0);
    // The drive was typed as a lower-case "c:" and comes out as "C", without its colon.
    EXPECT_STREQ(pathParts.drive.text(), "C");
    EXPECT_STREQ(pathParts.directory.text(), "\\");
    EXPECT_EQ(std::string(pathParts.name.text()), dm("M**doc"));
    EXPECT_EQ(parse({"*.TXT"}).result, 0);
    EXPECT_STREQ(pathParts.drive.text(), "C");  // the current drive
    resetRunState();
}
