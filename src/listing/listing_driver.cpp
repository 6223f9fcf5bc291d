/*
 * Runs one listing from the prepared pattern parts to the closing totals. It puts a sorting sink
 * before the output when an order is asked for, extends the directory part for a recursive
 * listing, and then calls begin, the walk and closing in that order. The sink, the sorter and the
 * pattern are locals that the walk refers to, so they must live until it returns.
 */
#include "listing/listing_driver.h"

#include "base/break_request.h"
#include <functional>
#include <optional>

#include "listing/listing_walk.h"
#include "listing/sorting_sink.h"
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

ListingTotals runListing(ListingSink& output, PathParts& parts, const DirectoryHandle& start, const StopRequested& stop,
                         const ListingOptions& options, bool multiByteCharacters) {
    Volume& volume = start.volume();
    // -o: each directory's entries, and the subdirectories the walk enters,
    // in the order asked for.
    std::optional<SortingSink> sorting;
    if (!options.order.empty()) {
        sorting.emplace(output, options.order, volume.caseFold());
    }
    ListingSink& sink = sorting ? static_cast<ListingSink&>(*sorting) : output;
    EntrySorter sorter;
    // Captures by reference, which holds because the function is used only during the walk below.
    // A null pointer in the rules keeps the disk's order.
    const std::function<void(std::vector<EntryRecord>&)> orderSubdirectories =
        [&sorter, &order = options.order, &fold = volume.caseFold()](std::vector<EntryRecord>& subdirectories) {
            sorter.sort(subdirectories, order, fold);
        };
    const ListingWalkRules walkRules{options.dump, options.attributes,
                                     options.order.empty() ? nullptr : &orderSubdirectories, options.deleted,
                                     options.deletedOnly};
    bool severalDirectories = options.recurse;
    if (options.recurse) {
        const char mark[] = {'.', '\\', DEEP_MARK, 0};
        // Must happen before the match pattern is built from parts. The caller's parts change too,
        // and the mark shows as "**" if nothing is listed.
        parts.directory = joinAndCollapse(parts.directory, mark);
    } else if (holdsAny(parts.directory, true, true) || holdsAny(parts.name, true, false)) {
        severalDirectories = true;  // wildcards may reach several directories
    }
    ListingStart listingStart{parts.drive, &volume.label(), volume.serialNumber(), severalDirectories,
                              volume.facts(), std::nullopt};
    // Counted once for a sink that asks, and handed to closing again so both figures agree;
    // otherwise it is counted after the walk.
    if (sink.wantsFreeSpaceAtBegin()) {
        listingStart.freeSpace = volume.freeSpace();
    }
    sink.begin(listingStart);
    // Never empty: the name part is at least "*".
    const WalkPattern pattern(buildMatchPattern(parts), &stop, multiByteCharacters, &volume.caseFold());
    DirectoryHandle walk = DirectoryHandle::below(start);
    const ListingTotals totals = walkListing(walk, pattern, stop, sink, walkRules);
    // Deleted entries count as something listed here, even though they may be missing from the
    // file and directory totals.
    if (totals.listedNothing()) {
        sink.nothingListed(start.longPath, patternDisplayText(parts.directory));
    }
    sink.closing(totals, listingStart.freeSpace ? *listingStart.freeSpace : volume.freeSpace());
    // Comes after closing, so an interrupted listing still gets its totals for what was reached.
    if (breakRequested()) {
        sink.userBreak();
    }
    return totals;
}
