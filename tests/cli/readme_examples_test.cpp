// The README's examples, pasted into bash as printed, list what they say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Example {
    std::string command;
    std::string comment;
};

// The lines of the code block after the examples marker.
std::vector<Example> readmeExamples() {
    std::istringstream in(readFile(std::string(VESKA_SOURCE_DIR) + "/README.md"));
    std::vector<Example> examples;
    bool marked = false, inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("<!-- examples:", 0) == 0) {
            marked = true;
        } else if (marked && !inBlock && line.rfind("```", 0) == 0) {
            inBlock = true;
        } else if (inBlock && line.rfind("```", 0) == 0) {
            break;
        } else if (inBlock) {
            const std::size_t hash = line.find("  # ");
            std::string command = line.substr(0, hash);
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
    ASSERT_EQ(examples.size(), expected.size());
    for (std::size_t i = 0; i < examples.size(); ++i) {
        const Example& e = examples[i];
        SCOPED_TRACE(e.command + "   # " + e.comment);
        const RunResult r = runCommand({"/bin/bash", "-c",
                                        "veska() { '" VESKA_BINARY "' \"$@\"; }\ncd '" + root + "'\n" + e.command});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("File not found"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
        for (const std::string& text : expected[i]) {
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
        }
    }
}
