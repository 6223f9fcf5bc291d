#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/option_flags.h"
#include "base/output.h"
#include "deep_mark.h"
#include "scripted_console.h"

namespace {

struct Parsed {
    bool result;  ///< the run goes on
    std::string out;
    std::string prepared;
    PathParts parts;
    std::uint16_t flags;
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "veska");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    {
        Output out(&p.out);
        NullConsole console;
        RunState run(out, console);
        p.result = !parseOptions(run, static_cast<int>(argv.size()), argv.data()).has_value();
        p.prepared = run.pathArgument;
        p.parts = run.parts;
        p.flags = OptionFlags.load();
    }
    clearOptionFlags();
    return p;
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
        EXPECT_TRUE(p.result) << p.out;
        EXPECT_EQ(p.prepared, dm(c.prepared));
    }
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
        const Parsed p = parse(c.args);
        EXPECT_TRUE(p.result);
        EXPECT_EQ(p.flags, c.flags);
    }
}

TEST(ParseOptions, ArgumentReachesPreparationSplit) {
    Parsed p = parse({"c:\\M**doc"});
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.parts.drive, "C");
    EXPECT_EQ(p.parts.directory, "\\");
    EXPECT_EQ(p.parts.name, dm("M**doc"));
    p = parse({"*.TXT"});
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.parts.drive, "C");  // the current drive
}
