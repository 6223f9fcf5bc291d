// The README's examples, pasted into bash as printed, list what they say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Only the command is run; the comment serves to label a failure.
struct Example {
    std::string command;
    std::string comment;
};

// The lines of the code block after the examples marker.
std::vector<Example> readmeExamples() {
    std::istringstream in(readFile(std::string(VESKA_SOURCE_DIR) + "/README.md"));
    std::vector<Example> examples;
    // A fence counts only once the marker has been seen, so earlier code blocks are passed over,
    // and the next fence ends the reading. Without a marker the result is empty, which the
    // caller's size check reports.
    bool marked = false, inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("<!-- examples:", 0) == 0) {
            marked = true;
        } else if (marked && !inBlock && line.rfind("```", 0) == 0) {
            inBlock = true;
        } else if (inBlock && line.rfind("```", 0) == 0) {
            break;
        } else if (inBlock) {
            // The comment starts at two blanks, '#' and a blank, so a '#' with less space before
            // it stays in the command. With no match, hash is npos and substr takes the whole
            // line.
            const std::size_t hash = line.find("  # ");
            std::string command = line.substr(0, hash);
            // Padding wider than two blanks leaves some behind: `x    # say` is cut to `x` and two
            // blanks, then trimmed to `x`. For a line of blanks npos + 1 wraps to 0 and everything
            // is erased.
            command.erase(command.find_last_not_of(' ') + 1);
            examples.push_back(Example{command, hash == std::string::npos ? "" : line.substr(hash + 4)});
        }
    }
    return examples;
}

}  // namespace

TEST(ReadmeExamples, RunAsPrintedInBashAndListWhatTheySay) {
    // The examples run from the repository root after the quick start: a
    // folder with build/demo.img stands in for it.
    const std::string root = tempPath("readme-examples");
    // The result is not checked, so a folder that already exists does not stop the test.
    mkdir(root.c_str(), 0755);
    mkdir((root + "/build").c_str(), 0755);
    const RunResult made = runCommand({VESKA_MAKE_DEMO_IMAGE, root + "/build/demo.img"});
    ASSERT_EQ(made.status, 0) << made.err;

    // What each example must list, in the README's order.
    const std::vector<std::vector<std::string>> expected = {
        {"Directory of C:\\\n", "ReadMe.txt", "Deep"},
        {"ReadMe.txt", "Notes for the card reader.txt", "Directory of C:\\My documents\n", "Total files listed:"},
        {"Directory of C:\\My documents\\Quenwick\\October\\First", "file1.doc", "file2.doc"},
        {"Directory of C:\\Deep\\Level 1\\Level 2\\Level 3\\Level 4\\Level 5\\Level 6\\Level 7", "treasure.doc"},
        {"Directory of C:\\My documents\n", "Notes for the card reader.txt", "Quenwick"},
        {"Directory of C:\\DOS", "EDIT.COM", "FORMAT.COM"},
        {"Directory of C:\\DOS", "[.]", "EDIT.COM        FORMAT.COM"},
        {"Volume in drive A is VESKA DEMO", "Directory of A:\\", "IO.SYS"},
        {"{\"type\":\"entry\",\"drive\":\"C\",\"path\":\"/Deep/Level 1/Level 2/Level 3/Level 4/Level 5/Level 6/Level 7/treasure.doc\"",
         "\"path\":\"/ReadMe.txt\""},
        {"C:\\Deep\\Level 1\\Level 2\\Level 3\\Level 4\\Level 5\\Level 6\\Level 7\\treasure.doc\n",
         "C:\\My documents\\Quenwick\\October\\First\\file1.doc\n"},
        {"Directory of C:\\My documents\\Holiday photos\n", "beach.jpg (deleted)\n", "sunset.jpg (deleted)\n"},
    };
    const std::vector<Example> examples = readmeExamples();
    // An ASSERT, because the loop indexes both lists with the same i. An example added to the
    // README needs its entry in the table above, at the same position.
    ASSERT_EQ(examples.size(), expected.size());
    for (std::size_t i = 0; i < examples.size(); ++i) {
        const Example& e = examples[i];
        SCOPED_TRACE(e.command + "   # " + e.comment);
        // The shell function stands in for an installed veska, and "$@" hands over the arguments
        // just as bash split and unquoted them. The command sits on its own line after the cd, so
        // its relative build/demo.img is found and its status becomes that of bash.
        const RunResult r = runCommand({"/bin/bash", "-c",
                                        "veska() { '" VESKA_BINARY "' \"$@\"; }\ncd '" + root + "'\n" + e.command});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("File not found"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
        // Each text is searched for from the start of the output, so the order of the texts is not
        // checked.
        for (const std::string& text : expected[i]) {
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        }
    }
}

namespace {

// The command lines of the manual page's EXAMPLES, with roff's escapes
// undone: every line between .EX and .EE.
std::vector<std::string> manualExamples() {
    std::istringstream in(readFile(std::string(VESKA_SOURCE_DIR) + "/docs/veska.1"));
    std::vector<std::string> examples;
    bool inSection = false, inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            // Any other section heading turns this off again, so .EX blocks elsewhere in the page
            // are ignored.
            inSection = line == ".SH EXAMPLES";
        } else if (inSection && line == ".EX") {
            inBlock = true;
        } else if (inSection && line == ".EE") {
            inBlock = false;
        } else if (inBlock) {
            std::string command;
            // Each branch skips one character less than its escape is long, as the loop's own ++i
            // takes the last. `\-s \(aq*.JPG\(aq` thus becomes `-s '*.JPG'`. Near the end of the
            // line compare() looks only at what is left, so a lone final backslash is copied as it
            // is.
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 2, "\\-") == 0) {
                    command += '-';
                    ++i;
                } else if (line.compare(i, 4, "\\(aq") == 0) {
                    command += '\'';
                    i += 3;
                } else if (line.compare(i, 2, "\\e") == 0) {
                    command += '\\';
                    ++i;
                } else if (line.compare(i, 2, "\\&") == 0) {
                    // `\&` prints nothing in roff, so it adds nothing to the command.
                    ++i;
                } else {
                    command += line[i];
                }
            }
            examples.push_back(command);
        }
    }
    return examples;
}

}  // namespace

// The manual page's examples run as printed on the demo volume, as the
// README's do; those that need a real card (sudo and a device) are left out.
TEST(ManualExamples, RunAsPrintedInBash) {
    const std::string root = tempPath("manual-examples");
    mkdir(root.c_str(), 0755);
    mkdir((root + "/build").c_str(), 0755);
    const RunResult made = runCommand({VESKA_MAKE_DEMO_IMAGE, root + "/build/demo.img"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> examples = manualExamples();
    // Counts the examples really run, since skipped ones leave no other trace.
    std::size_t run = 0;
    for (const std::string& command : examples) {
        if (command.rfind("sudo ", 0) == 0) {
            continue;
        }
        SCOPED_TRACE(command);
        // Stops before running a line that does not start with veska in one of these two forms; an
        // empty line inside a block fails here too.
        ASSERT_EQ(command.rfind("veska build/demo.img", 0) == 0 || command.rfind("veska -image", 0) == 0, true);
        // With pipefail, a failing veska at the head of a pipeline still shows in the status, even
        // when the last command succeeds.
        const RunResult r = runCommand({"/bin/bash", "-o", "pipefail", "-c",
                                        "veska() { '" VESKA_BINARY "' \"$@\"; }\ncd '" + root + "'\n" + command});
        ++run;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // There is no table of expected texts here, so an example has to print something and show
        // neither of the two messages below.
        EXPECT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.find("File not found"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    }
    // Keeps the test from passing on nothing: if no .EX block were recognised, the loop would
    // check no example at all. It is a lower bound, so examples can be added without touching it.
    EXPECT_GE(run, 8u);
}
