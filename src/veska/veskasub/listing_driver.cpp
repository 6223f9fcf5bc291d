/*
 * Drives one listing: it clears the totals, decides whether to recurse, prints the header, sets
 * the match pattern, walks from the start directory and prints the closing totals. It expects
 * pathParts, theVolume and startDirectory to be ready.
 */
#include "veska/veskasub/listing_driver.h"

#include <string>

#include "base/option_flags.h"
#include "base/output.h"
#include "pattern/path_join.h"
#include "pattern/wildcard_match.h"
#include "veska/veskasub/entry_display.h"
#include "veska/veskasub/listing_walk.h"
#include "veska/veskasub/run_globals.h"
#include "veska/veskasub/volume_totals.h"

std::uint32_t filesListed = 0;
std::uint32_t dirsListed = 0;
std::uint64_t bytesListed = 0;

namespace {
bool holdsAny(const char* text, bool withDeepMark, bool withWildcards) {
    for (; *text != 0; ++text) {
        if ((withWildcards && (*text == '*' || *text == '?')) || (withDeepMark && *text == DEEP_MARK)) {
            return true;
        }
    }
    return false;
}
}  // namespace

// Undoes the "**" replacement of preparePathText, so that the user reads the pattern as typed.
SharedString patternDisplayText(const SharedString& text) {
    std::string shown;
    for (const char* c = text.text(); *c != 0; ++c) {
        if (*c == DEEP_MARK) {
            shown += "**";
        } else {
            shown += *c;
        }
    }
    return SharedString(shown.c_str());
}

void runListing() {
    filesListed = 0;
    dirsListed = 0;
    bytesListed = 0;
    if (optionSet(RECURSE)) {
        const char mark[] = {'.', '\\', DEEP_MARK, 0};
        // Adds a deep mark below the directory part, so the pattern itself asks for
        // subdirectories.
        pathParts.directory = joinAndCollapse(pathParts.directory, SharedString(mark));
    } else if (holdsAny(pathParts.directory.text(), true, true) ||
               holdsAny(pathParts.name.text(), true, false)) {
        // Wildcards in the directory part or a deep mark in the name need recursion too; a plain
        // '*' or '?' in the name does not.
        setOptionFlag(RECURSE);
    }
    // Reset before the header, so that its lines count towards the first pause.
    lineCount = 0;
    printVolumeHeader();
    setMatchPattern(buildMatchPattern(pathParts).text());
    if (matchPattern.empty()) {
        outPrintf("Internal Error: #%u (%s)\n", 401u, "..\\SRC\\VESKA\\VESKASUB");
    } else {
        DirectoryHandle* walk = openBaseDirectory(theVolume, startDirectory);
        listDirectory(walk);
        releaseDirectory(walk);
    }
    // With nothing listed, the searched directory is still named before the totals.
    if (filesListed + dirsListed == 0) {
        outPrintf(" Directory of %s:", pathParts.drive.text());
        const std::string& start = startDirectory->longPath;
        writeDiskText(start.data(), start.size());
        outPrintf("%s\n\n", patternDisplayText(pathParts.directory).text());
    }
    printClosingTotals();
    if (optionSet(USER_BREAK)) {
        outText("\n!!! Note: User Break, statistics may be incorrect!\n");
    }
}
