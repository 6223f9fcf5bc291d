#include "listing/listing_driver.h"

#include "base/break_request.h"
#include "listing/listing_walk.h"
#include "listing/volume_totals.h"
#include "pattern/path_join.h"
#include "pattern/wildcard_match.h"

namespace {
bool holdsAny(std::string_view text, bool withDeepMark, bool withWildcards) {
    for (const char c : text) {
        if ((withWildcards && (c == '*' || c == '?')) || (withDeepMark && c == DEEP_MARK)) {
            return true;
        }
    }
    return false;
}
}  // namespace

std::string patternDisplayText(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        if (c == DEEP_MARK) {
            shown += "**";
        } else {
            shown += c;
        }
    }
    return shown;
}

void runListing(Screen& screen, PathParts& parts, const DirectoryHandle& start, const StopRequested& stop,
                const ListingOptions& options) {
    bool severalDirectories = options.recurse;
    if (options.recurse) {
        const char mark[] = {'.', '\\', DEEP_MARK, 0};
        parts.directory = joinAndCollapse(parts.directory, mark);
    } else if (holdsAny(parts.directory, true, true) || holdsAny(parts.name, true, false)) {
        severalDirectories = true;  // wildcards may reach several directories
    }
    Volume& volume = start.volume();
    printVolumeHeader(screen, volume, parts.drive);
    const WalkPattern pattern(buildMatchPattern(parts), &stop, screen.encoder().multiByteCharacters());
    ListingContext context{screen, pattern, stop, parts.drive, options, severalDirectories, {}};
    if (pattern.empty()) {
        screen.out().printf("Internal Error: #%u (%s)\n", 401u, "..\\SRC\\VESKA\\VESKASUB");
    } else {
        DirectoryHandle walk = DirectoryHandle::below(start);
        listDirectory(context, walk);
    }
    if (context.totals.files + context.totals.directories == 0) {
        screen.out().write(" Directory of ");
        screen.out().write(parts.drive);
        screen.out().put(':');
        screen.writeDiskText(start.longPath);
        screen.out().write(patternDisplayText(parts.directory));
        screen.out().write("\n\n");
    }
    printClosingTotals(screen, volume, context.totals, severalDirectories, options.verbose);
    if (breakRequested()) {
        screen.out().write("\n!!! Note: User Break, statistics may be incorrect!\n");
    }
}
