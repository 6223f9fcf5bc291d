// The command line end to end: the built program, its standard output and its
// exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "fat_image_builder.h"
#include "test_support.h"

namespace {

const std::string kHelp =
    " Displays a list of files and subdirectories in one or more directories.\n"
    "\n"
    " Usage: VESKA [options][drive:][path][filename]\n"
    " options:\n"
    "   -?       Display help message.\n"
    "   -w       Use wide list format.\n"
    "   -p       Pause after each screenfull of information.\n"
    "   -s       Displays files in specified directory and all\n"
    "            subdirectories.\n"
    "   -readme  Display readme.\n"
    "\n"
    " Examples:\n"
    "    VESKA \"\\My documents\\Quenwick\\October\\First\\file1.doc\"\n"
    "    VESKA \\M*\\B*\\O*\\F*\\*.doc\n"
    "    VESKA \\M**first\\*.doc\n"
    "    VESKA \\M**doc\n"
    "    VESKA M*\\    - '\\' in end of path with wildcards expand the tree\n"
    "\n"
    " Version 1.01   veska: a read-only lister of FAT12/16/32 volumes.\n"
    "Name a disk image with -image=[X:]FILE; see -readme for the rest.\n";

const std::string kDenied = "Permission denied - '?' can not follow '*' directly.\n";
const std::string kNoDrive = "Error: Drive is not ready.\n";

}  // namespace

TEST(CommandLine, ParsingTable) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    // Every line names an image first, so that no argument is taken for one.
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(FatImageBuilder::kRoot, "A.TXT");
    const std::string image = tempPath("parsing.img");
    writeImageFile(image, b.build());
    const std::vector<Case> cases = {
        {{"-?"}, kHelp, 255},
        {{"-h"}, kHelp, 255},
        {{"-H"}, kHelp, 255},
        {{"-help"}, kHelp, 255},
        {{"/?"}, kHelp, 255},
        {{"x", "-?", "-zzz"}, kHelp, 255},
        {{"-"}, "Unknown option `-'\n" + kHelp, 255},
        {{"-x"}, "Unknown option `-x'\n" + kHelp, 255},
        {{"-readmex"}, "Unknown option `-readmex'\n" + kHelp, 255},
        {{"a", "b"}, "Too many parameters - b\n" + kHelp, 255},
        {{"a", "/data"}, "Too many parameters - /data\n" + kHelp, 255},
        {{"*?.TXT"}, kDenied, 255},
        {{"A**?"}, kDenied, 255},
        {{"C:X:Y"}, " - Invalid path format.\n", 255},
        {{"1:X"}, " - Invalid path format.\n", 255},
        // Accepted: the run goes on to list drive C: ("" stands for a listing).
        {{"?*"}, "", 0},
        {{"/data"}, "", 1},
        {{"/"}, "", 0},
        {{"-DUMP", "/Verbose", "/windows", "-sx", "-P"}, "", 0},
        {{"C:\\My Documents\""}, "", 1},
        {{"D:"}, kNoDrive, 2},
        {{"-image=missing.img"}, "Cannot open disk image `missing.img': No such file or directory\n", 255},
        {{"-IMAGE=D:missing.img"}, "Cannot open disk image `missing.img': No such file or directory\n", 255},
        {{"-image=/"}, "Cannot open disk image `/': Is a directory\n", 255},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> args = {"-image=" + image};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = runVeska(args);
        if (c.out.empty()) {
            EXPECT_EQ(r.out.rfind("\n Volume in drive C has no label\n", 0), 0u) << r.out;
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");  // nothing ever goes to standard error
    }
}

TEST(CommandLine, ReadOnlyImageOpensAndIsNeverWritten) {
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(FatImageBuilder::kRoot, "A.TXT");
    const std::vector<std::uint8_t> bytes = b.build();
    const std::string path = tempPath("readonly.img");
    chmod(path.c_str(), 0644);
    writeImageFile(path, bytes);
    chmod(path.c_str(), 0444);
    const RunResult r = runVeska({"-image=" + path, "-s", "-dump"});
    EXPECT_EQ(r.out.find("Cannot open"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error:"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(CommandLine, DriveWithoutImage) {
    FatImageBuilder b{FatImageSpec{}};
    const std::string path = tempPath("plain.img");
    writeImageFile(path, b.build());
    const RunResult r = runVeska({"-image=" + path, "D:"});
    EXPECT_EQ(r.out, kNoDrive);
    EXPECT_EQ(r.status, 2);
}

TEST(CommandLine, LinuxForms) {
    FatImageBuilder b{FatImageSpec{}};
    const FatImageBuilder::Node docs = b.addDirectory(FatImageBuilder::kRoot, "DOCS", "Documents");
    b.addFile(docs, "A.TXT", "", 10);
    b.addFile(FatImageBuilder::kRoot, "README.TXT", "", 20);
    b.addFile(FatImageBuilder::kRoot, "MAKEFILE", "", 30);
    const std::string image = tempPath("linux-forms.img");
    writeImageFile(image, b.build());
    // The same file named relative to the directory the program runs in.
    const std::string relative = std::filesystem::relative(image).string();
    // The DOS forms these must equal.
    const RunResult root = runVeska({"-image=" + image});
    const RunResult txt = runVeska({"-image=" + image, "*.TXT"});
    const RunResult inDocs = runVeska({"-image=" + image, "-cwd=\\DOCS"});
    ASSERT_NE(root.out.find("MAKEFILE"), std::string::npos);
    ASSERT_EQ(txt.out.find("MAKEFILE"), std::string::npos);
    ASSERT_NE(inDocs.out.find("A        TXT"), std::string::npos);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const Case cases[] = {
        {"--help after options", {"-s", "--help", "x"}, runVeska({"--help"}).out, 0},
        {"--version", {"--version"}, "veska 1.01\n", 0},
        {"-image FILE", {"-image", image}, root.out, 0},
        {"-IMAGE C:FILE", {"-IMAGE", "C:" + image}, root.out, 0},
        {"-image FILE -cwd PATH", {"-image", image, "-cwd", "\\DOCS"}, inDocs.out, 0},
        {"bare image", {relative}, root.out, 0},
        {"bare image by its absolute path", {image}, root.out, 0},
        {"bare image and a path", {relative, "*.TXT"}, txt.out, 0},
        {"bare image after options", {"-cwd", "\\DOCS", relative}, inDocs.out, 0},
        // With an -image anywhere, a file argument is the path as ever (and
        // nothing on the volume matches it: "" stands for "File not found").
        {"-image after a file argument", {relative, "-image=" + image}, "", 1},
        {"-image before a file argument", {"-image=" + image, relative}, "", 1},
        // With no -image, the first argument that is not an option is the
        // image, whether it exists or not; a path beginning with '/' is no
        // option; "--" ends the options; nothing at all says how to name one.
        {"a first argument that is no file", {"nosuchfile.img"},
         "Cannot open disk image `nosuchfile.img': No such file or directory\n", 255},
        {"a first argument that is a directory", {"."}, "Cannot open disk image `.': Is a directory\n", 255},
        {"an absolute path that is no file", {"/home/me/card.img"},
         "Cannot open disk image `/home/me/card.img': No such file or directory\n", 255},
        {"a path with a blank after its first part", {"/Program Files", "-s"},
         "Cannot open disk image `/Program Files': No such file or directory\n", 255},
        {"an image after --", {"-s", "--", "-card.img"}, "Cannot open disk image `-card.img': No such file or directory\n", 255},
        {"an image by its absolute path and a DOS path", {image, "/DOCS/A.TXT"}, runVeska({"-image=" + image, "\\DOCS\\A.TXT"}).out, 0},
        {"no image at all", {}, "No image: name one as `veska IMAGE [path]' or with -image=FILE\n", 255},
        {"options and no image", {"-s", "-w"}, "No image: name one as `veska IMAGE [path]' or with -image=FILE\n", 255},
        {"-image without a value", {"-image"}, "Option `-image' needs a value\n" + kHelp, 255},
        {"-cwd without a value", {"-image=" + image, "-cwd"}, "Option `-cwd' needs a value\n" + kHelp, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runVeska(c.args);
        if (c.out.empty()) {
            EXPECT_NE(r.out.find("File not found"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
    }
}

// With -json, -0 or -b, standard output carries the form alone, whatever the
// order of the options: the command line's mistakes, the cannot-open line,
// the error and the break note go to standard error; the statuses stay.
TEST(CommandLine, ScriptFormsKeepStandardOutputTheirOwn) {
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(FatImageBuilder::kRoot, "A.TXT");
    const std::string image = tempPath("script-forms.img");
    writeImageFile(image, b.build());
    const std::string junk = tempPath("script-forms-junk.img");
    writeImageFile(junk, std::vector<std::uint8_t>(4096, 0x5A));
    const std::string missing = tempPath("script-forms-missing.img");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* err;  // what standard error begins with
        int status;
    } const cases[] = {
        {"a missing image", {missing}, "Cannot open disk image `", 255},
        {"an unknown option", {image, "-x"}, "Unknown option `-x'\n Displays", 255},
        {"too many parameters", {image, "A", "B"}, "Too many parameters - B\n", 255},
        {"a bad sort letter", {image, "-o:q"}, "-o:q: `q' is no sort letter", 255},
        {"a volume that cannot be mounted", {junk}, "veska: File System unknown or damaged.\n", 2},
        {"a drive without an image", {image, "Q:\\"}, "veska: Drive is not ready.\n", 2},
    };
    for (const std::string form : {"-json", "-0", "-b", "-B", "-JSON"}) {
        for (const Case& c : cases) {
            for (const bool formFirst : {true, false}) {
                SCOPED_TRACE(form + ", " + c.name + (formFirst ? ", the form first" : ", the form last"));
                std::vector<std::string> args = c.args;
                args.insert(formFirst ? args.begin() : args.end(), form);
                const RunResult r = runVeska(args);
                EXPECT_EQ(r.status, c.status);
                EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
                if ((form == "-json" || form == "-JSON") && c.status == 2) {
                    // The error record where the volume was reached for, and nothing else.
                    EXPECT_EQ(r.out.rfind("{\"type\":\"error\",\"message\":", 0), 0u) << r.out;
                    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
                } else {
                    EXPECT_EQ(r.out, "");
                }
            }
        }
    }
    // The screen keeps every message on standard output.
    const RunResult screen = runVeska({missing});
    EXPECT_EQ(screen.out.rfind("Cannot open disk image `", 0), 0u) << screen.out;
    EXPECT_EQ(screen.err, "");
    const RunResult unmountable = runVeska({junk});
    EXPECT_EQ(unmountable.out, "Error: File System unknown or damaged.\n");
    EXPECT_EQ(unmountable.status, 2);
}

// The readme and the help need no image: shown whatever the image names.
TEST(CommandLine, ReadmeAndHelpNeedNoImage) {
    const std::string missing = tempPath("readme-missing.img");
    const RunResult readme = runVeska({missing, "-readme"});
    EXPECT_EQ(readme.status, 255);
    EXPECT_EQ(readme.out.find("Cannot open"), std::string::npos) << readme.out;
    EXPECT_EQ(readme.out, runVeska({"-readme"}).out);
    const RunResult help = runVeska({missing, "-?"});
    EXPECT_EQ(help.out, kHelp);
    EXPECT_EQ(help.status, 255);
    EXPECT_EQ(runVeska({"-image=" + missing, "-readme"}).out, readme.out);
}

// A GNU-style option that veska does not have: one line on standard error
// naming it and the option meant, never the DOS help.
TEST(CommandLine, GnuStyleOptionsNameTheOptionMeant) {
    FatImageBuilder b{FatImageSpec{}};
    const std::string image = tempPath("gnu-options.img");
    writeImageFile(image, b.build());
    struct Case {
        const char* option;
        const char* err;
    } const cases[] = {
        {"--json", "veska: unknown option `--json' (did you mean -json?); `veska --help' lists the options\n"},
        {"--deleted", "veska: unknown option `--deleted' (did you mean -deleted?); `veska --help' lists the options\n"},
        {"--sort", "veska: unknown option `--sort' (did you mean -o?); `veska --help' lists the options\n"},
        {"--sort=name", "veska: unknown option `--sort=name' (did you mean -o?); `veska --help' lists the options\n"},
        {"--RECURSIVE", "veska: unknown option `--RECURSIVE' (did you mean -s?); `veska --help' lists the options\n"},
        {"--other", "veska: unknown option `--other'; `veska --help' lists the options\n"},
    };
    for (const Case& c : cases) {
        for (const bool imageFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.option) + (imageFirst ? " after the image" : " before it"));
            const RunResult r = imageFirst ? runVeska({image, c.option}) : runVeska({c.option, image});
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
        }
    }
    // The classic forms keep the classic answer.
    EXPECT_EQ(runVeska({image, "-x"}).out, "Unknown option `-x'\n" + kHelp);
    EXPECT_EQ(runVeska({"--version"}).status, 0);
}

// --help tells a Linux user how to run this program: usage with IMAGE,
// every option, the exit statuses, examples quoted for bash. The classic
// forms (-?, -h, /?) keep the classic screen.
TEST(CommandLine, HelpDescribesThisProgram) {
    const RunResult r = runVeska({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: veska [options] IMAGE [path]\n", 0), 0u) << r.out;
    for (const char* part : {"-image=[X:]FILE", "-cwd=[X:]PATH", "  -w ", "  -p ", "  -s ", "  -dump ", "  -verbose ",
                             "  -readme ", "  -charset=SET ", "  --version ", "Exit status: 0 listed, 1 nothing matched",
                             "130 a user break", "255 the command line", "Examples (quoted for bash):",
                             "veska card.img -s '*.JPG'"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(r.out.substr(r.out.size() - 11), "veska 1.01\n");
    EXPECT_EQ(runVeska({"-?"}).out, kHelp);
}

TEST(CommandLine, OddFilesAndOutputsEndCleanly) {
    const std::string image = tempPath("odd-outputs.img");
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(FatImageBuilder::kRoot, "A.TXT", "", 10);
    writeImageFile(image, b.build());
    const std::string fifo = tempPath("no-writer.fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string shell;  // run by sh, with $V the program
        std::string out;
        std::string err;
        int status;
    };
    const Case cases[] = {
        // Without a writer a FIFO would block the open forever.
        {"a FIFO without a writer", "$V -image='" + fifo + "'", "Cannot open disk image `" + fifo + "': A FIFO, not a disk\n", "", 255},
        {"a character device", "$V -image=/dev/null", "Cannot open disk image `/dev/null': A character device, not a disk\n", "", 255},
        // Standard output closed: the image must not become descriptor 1,
        // and the listing lost is a failure.
        {"standard output closed", "$V -image='" + image + "' -s >&-; echo \"status $?\" >&2", "",
         "veska: standard output is closed: the listing was not written\nstatus 2\n", 0},
        {"a full disk", "$V -image='" + image + "' -s >/dev/full", "", "veska: cannot write the listing: No space left on device\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A run that blocked (a FIFO opened for reading) would never end:
        // the test's own time limit catches it.
        const RunResult r = runCommand({"/bin/sh", "-c", "V='" VESKA_BINARY "'; " + c.shell});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}
