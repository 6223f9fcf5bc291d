#pragma once
// The listing walk: depth first from a start directory, it reports each
// directory that holds matches (its entries and totals) to a sink, then goes
// into the subdirectories the pattern can reach. It counts the totals and
// shapes the reads; the sink writes.

#include "volume/directory_handle.h"
#include <functional>
#include <vector>

#include "listing/entry_order.h"
#include "listing/listing_sink.h"
#include "walk/walk.h"

/// How the walk of a listing goes beyond the pattern.
struct ListingWalkRules {
    bool dump = false;            ///< the raw entries of every directory read too
    AttributeFilter attributes;   ///< only the entries it keeps are listed (and counted)
    /// The order subdirectories are entered in (null: the disk's).
    const std::function<void(std::vector<EntryRecord>&)>* orderSubdirectories = nullptr;
    bool deleted = false;  ///< the deleted entries of each directory too
    /// The deleted entries alone, counted in the totals as live ones are.
    bool deletedOnly = false;
};

/// Lists h and every subdirectory the pattern can reach, reporting to sink.
/// Returns what was listed.
ListingTotals walkListing(DirectoryHandle& h, const WalkPattern& pattern, const StopRequested& stop,
                          ListingSink& sink, const ListingWalkRules& rules);
