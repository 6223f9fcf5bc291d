/*
 * Checks how a typed path becomes a drive, a start directory, a directory part and a name pattern.
 * prepare() runs the steps in their order on two in-memory FAT volumes: check the text, split it,
 * mount the drive it names, resolve the start directory, finish the pattern. What the tests
 * compare is copied into a Prepared, as the run ends with the call.
 */
#include "cli/argument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/output.h"
#include "cli/options.h"
#include "cli/run.h"
#include "deep_mark.h"
#include "fat/fat_volume.h"
#include "fat_image_builder.h"
#include "memory_disk.h"
#include "scripted_console.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

std::vector<std::uint8_t> driveC() {
    FatImageBuilder b{FatImageSpec{}};
    const Node dos = b.addDirectory(kRoot, "DOS");
    b.addFile(dos, "EDIT.COM");
    const Node win = b.addDirectory(kRoot, "WINDOWS");
    b.addFile(win, "SYSTEM.INI");
    const Node docs = b.addDirectory(dos, "DOCUME~1", "My Documents");
    b.addFile(docs, "A.TXT");
    b.addFile(dos, "FOO.TXT");
    b.addDirectory(dos, "FOO");
    b.addFile(dos, "BAR");
    return b.build();
}

std::vector<std::uint8_t> driveD() {
    FatImageBuilder b{FatImageSpec{}};
    b.addDirectory(kRoot, "WORK");
    return b.build();
}

// When the argument is refused early only out is filled: error stays false and the other texts
// stay empty.
struct Prepared {
    std::string out;
    std::string drive, start, directory, name;
    bool error = false;
    std::string errorMessage;
};

Prepared prepare(const std::string& argument, const char* cwdC = "\\DOS") {
    Prepared p;
    {
        Output out(&p.out);
        NullConsole console;
        RunState run(out, console);
        run.drives.attach('C', std::make_unique<MemoryDisk>(driveC()));
        run.drives.attach('D', std::make_unique<MemoryDisk>(driveD()));
        run.drives.setDirectory('C', cwdC);
        run.drives.setDirectory('D', "\\WORK");
        std::string text = argument;
        if (!preparePathText(out, text) || !prepareArgument(run, text)) {
            return p;
        }
        const char letter = run.parts.drive[0];
        // The drive letter must be known before the mount, as only that drive's disk is taken.
        run.volume = FatVolume::mount(run.drives.takeDisk(letter), run.errors);
        resolveStartDirectory(run);
        p.error = run.errors.pending();
        p.errorMessage = run.errors.message();
        // The start directory is read only after it resolved without error; otherwise start stays
        // empty.
        if (!p.error) {
            finishPattern(run);
            p.start = run.start->longPath;
        }
        p.drive = run.parts.drive;
        p.directory = run.parts.directory;
        p.name = run.parts.name;
    }
    return p;
}

}  // namespace

TEST(ArgumentPreparation, TypicalArguments) {
    struct Case {
        const char* argument;
        const char* drive;
        const char* start;
        const char* directory;  // "**" stands for DEEP_MARK
        const char* name;
    };
    // "..\A*" from \DOS climbs to "\" and leaves A* as the name; "C:\M*\B*\" ends in a separator,
    // so all of M*\B* is the directory part and the name becomes "*".
    const Case cases[] = {
        {"*", "C", "\\DOS\\", "", "*"},
        {"*.TXT", "C", "\\DOS\\", "", "*.TXT"},
        {"\\WINDOWS", "C", "\\", "WINDOWS", "*"},
        {"\\WINDOWS\\*.INI", "C", "\\", "WINDOWS", "*.INI"},
        {"..\\A*", "C", "\\", "", "A*"},
        {"C:\\M*\\B*\\", "C", "\\", "M*\\B*", "*"},
        {"\\M**doc", "C", "\\", "", "M**doc"},
        {"D:", "D", "\\WORK\\", "", "*"},
        // Beyond the table.
        {"c:", "C", "\\DOS\\", "", "*"},
        {"\\", "C", "\\", "", "*"},
        {"\\..\\WINDOWS", "C", "\\", "WINDOWS", "*"},
        {"FOO", "C", "\\DOS\\", "FOO", "*"},            // a subdirectory lists its contents
        {"FOO.TXT", "C", "\\DOS\\", "", "FOO.TXT"},      // a file lists itself
        {"NOTHERE", "C", "\\DOS\\", "", "NOTHERE"},      // neither: the listing finds nothing
        {"F*", "C", "\\DOS\\", "", "F*"},                // a wildcard skips the directory test
        {"F?O", "C", "\\DOS\\", "", "F?O"},
        {"My Documents", "C", "\\DOS\\", "My Documents", "*"},  // long name
        {"DOCUME~1", "C", "\\DOS\\", "DOCUME~1", "*"},          // 8.3 name
        {"DOCUME~1\\", "C", "\\DOS\\", "DOCUME~1", "*"},        // trailing separator
        {"..", "C", "\\", "", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const Prepared p = prepare(c.argument);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.drive, c.drive);
        EXPECT_EQ(p.start, c.start);
        EXPECT_EQ(p.directory, dm(c.directory));
        EXPECT_EQ(p.name, dm(c.name));
    }
}

TEST(ArgumentPreparation, ClimbsAboveTheRootStartThere) {
    const Prepared p = prepare("..\\..\\..", "\\DOS");
    // \DOS is one level deep, so the second and third ".." have nowhere to go; a start that is set
    // also shows that no error was pending.
    EXPECT_EQ(p.start, "\\");
    EXPECT_EQ(p.name, "*");
}

TEST(ArgumentPreparation, Failures) {
    Prepared p = prepare("C:X:Y");
    EXPECT_EQ(p.out, " - Invalid path format.\n");
    // The volume mounts but has no \NOWHERE: the failure is both printed and left pending, while
    // C:X:Y above is refused before a mount.
    p = prepare("*", "\\NOWHERE");
    EXPECT_EQ(p.out, " - Invalid drive specification.\n");
    EXPECT_TRUE(p.error);
    EXPECT_EQ(p.errorMessage, "Cannot find current directory.");
}
