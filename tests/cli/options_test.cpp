/*
 * Calls parseOptions in this process and checks what it leaves in the run: the prepared path text,
 * its split into parts, and the option flags. A helper builds an argv and a fresh RunState for
 * each call, then copies the results into a plain struct that outlives the run. The tests compare
 * that struct with tables of expected values, so no flag set by one case reaches the next.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/output.h"
#include "deep_mark.h"
#include "memory_disk.h"
#include "scripted_console.h"

namespace {

struct Parsed {
    bool result;  ///< the run goes on
    std::string out;
    std::string prepared;
    PathParts parts;
    std::string flags;  ///< a letter for each option set: s w p d v
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "veska");
    std::vector<char*> argv;
    // The pointers aim into args, so nothing may be added to it after this loop.
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    {
        Output out(&p.out);
        NullConsole console;
        RunState run(out, console);
        // A drive with a disk already, as a test gives it: no argument is
        // taken for an image.
        run.drives.attach('C', std::make_unique<MemoryDisk>(std::vector<std::uint8_t>(512)));
        // An empty optional means the run goes on; a value ends it.
        p.result = !parseOptions(run, static_cast<int>(argv.size()), argv.data()).has_value();
        p.prepared = run.pathArgument;
        p.parts = run.parts;
        const ListingOptions& o = run.options;
        // The list's element type is deduced from the one spelled-out std::pair, so that one must
        // stay explicit. Letters follow this order, not the order of the arguments.
        for (const auto& [set, letter] : {std::pair{o.recurse, 's'}, {o.wide, 'w'}, {o.pause, 'p'}, {o.dump, 'd'},
                                          {o.verbose, 'v'}}) {
            if (set) p.flags += letter;
        }
    }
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
    // Spelled without dm(), so the pairing from the left is checked on its own: a mark and then
    // '*', not the reverse.
    const Parsed three = parse({"***"});
    EXPECT_EQ(three.prepared, (std::string{DEEP_MARK, '*'}));
}

TEST(ParseOptions, FlagsAndWords) {
    struct Case {
        std::vector<std::string> args;
        const char* flags;
    };
    // `-sx` sets s alone: the letters after the first are not read as further options.
    const Case cases[] = {
        {{"/w"}, "w"}, {{"/windows"}, "w"}, {{"-sx"}, "s"}, {{"-P"}, "p"},
        {{"-DUMP"}, "d"}, {{"/Verbose"}, "v"}, {{"-s", "-w", "-p", "-dump"}, "swpd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Parsed p = parse(c.args);
        EXPECT_TRUE(p.result);
        EXPECT_EQ(p.flags, c.flags);
    }
}

TEST(ParseOptions, ArgumentReachesPreparationSplit) {
    // The lower-case drive letter comes back as "C", and the deep mark stays in the name instead
    // of being split off.
    Parsed p = parse({"c:\\M**doc"});
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.parts.drive, "C");
    EXPECT_EQ(p.parts.directory, "\\");
    EXPECT_EQ(p.parts.name, dm("M**doc"));
    p = parse({"*.TXT"});
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.parts.drive, "C");  // the current drive
}
