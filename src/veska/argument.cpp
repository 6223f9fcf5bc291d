/*
 * Turns the prepared path text into the shared pathParts and startDirectory that a listing works
 * from. prepareArgument splits the text and supplies a missing drive, resolveStartDirectory
 * anchors the directory part at the root or the current directory, and finishPattern settles what
 * is directory and what is name pattern. The last two need theVolume open, and finishPattern reads
 * startDirectory, so it may run only once a start directory was found.
 */
#include "veska/argument.h"

#include <cstring>
#include <vector>

#include "base/output.h"
#include "fat/drive_table.h"
#include "fat/path_resolve.h"
#include "pattern/dot_runs.h"
#include "pattern/path_join.h"
#include "pattern/wildcard_match.h"

namespace {

// Collapses the text of s in a private copy and returns the climb count.
std::uint16_t collapseInPlace(SharedString& s) {
    // The copy takes the terminating NUL along, since collapseDotRuns edits a writable C string in
    // place.
    std::vector<char> copy(s.text(), s.text() + std::strlen(s.text()) + 1);
    const std::uint16_t climbs = collapseDotRuns(copy.data());
    s = SharedString(copy.data());
    return climbs;
}

bool hasWildcard(const char* text) {
    for (; *text != 0; ++text) {
        if (*text == '*' || *text == '?' || *text == DEEP_MARK) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::int16_t prepareArgument(const char* text) {
    const SharedString argument(text);
    if (splitPathArgument(argument, pathParts) != 0) {
        outText(" - Invalid path format.\n");
        return -1;
    }
    if (pathParts.drive.empty()) {
        pathParts.drive = SharedString(currentDriveLetter());
    }
    return 0;
}

const char* currentDriveLetter() {
    static char letter[2];
    letter[0] = currentDrive();
    letter[1] = 0;
    return letter;
}

void releaseStartDirectory() {
    releaseDirectory(startDirectory);
    // Cleared so that a later call, such as the exit handler registered in main, does not release
    // the same directory twice.
    startDirectory = nullptr;
}

std::int16_t resolveStartDirectory() {
    SharedString& directory = pathParts.directory;
    if (!directory.empty() && directory.text()[0] == '\\') {
        collapseInPlace(directory);  // nothing lies above the root
        // With the leading backslash gone, the rest reads as a path below startDirectory, here the
        // root.
        directory = SharedString(directory.text() + 1);
        releaseStartDirectory();
        startDirectory = openRootDirectory(theVolume);
        return 0;
    }
    const std::uint16_t climbs = collapseInPlace(directory);
    const SharedString current = currentDirectoryText(pathParts.drive);
    releaseStartDirectory();
    startDirectory = openDirectoryByPath(theVolume, current, climbs);
    if (startDirectory == nullptr) {
        outText(" - Invalid drive specification.\n");
        return -1;
    }
    return 0;
}

std::int16_t finishPattern() {
    const SharedString combined = joinAndCollapse(pathParts.directory, pathParts.name);
    if (!hasWildcard(combined.text())) {
        // The argument may name a directory: test it below the long path,
        // then below the 8.3 path of the start directory.
        const SharedString longFull =
            joinAndCollapse(SharedString(startDirectory->longPath.c_str()), combined);
        bool exists = directoryExists(theVolume, longFull.text()) != 0;
        if (!exists) {
            const SharedString shortFull =
                joinAndCollapse(SharedString(startDirectory->shortPath.c_str()), combined);
            exists = directoryExists(theVolume, shortFull.text()) != 0;
        }
        if (exists) {
            // The whole argument becomes the directory and the emptied name turns into "*" below:
            // "docs\notes" naming a directory ends as directory "docs\notes" with name "*".
            pathParts.directory = combined;
            pathParts.name = SharedString();
        }
    }
    if (pathParts.name.empty()) {
        pathParts.name = SharedString("*");
        pathParts.directory = joinAndCollapse(pathParts.directory, SharedString());
    }
    return 0;
}
