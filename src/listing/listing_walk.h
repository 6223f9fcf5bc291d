#pragma once
// The listing walk: depth first from a start directory, it reports each
// directory that holds matches (its entries and totals) to a sink, then goes
// into the subdirectories the pattern can reach. It counts the totals and
// shapes the reads; the sink writes.

#include "volume/directory_handle.h"
#include "listing/listing_sink.h"
#include "walk/walk.h"

/// Lists h and every subdirectory the pattern can reach, reporting to sink;
/// with dump, the raw entries of every directory read too. Returns what was
/// listed.
ListingTotals walkListing(DirectoryHandle& h, const WalkPattern& pattern, const StopRequested& stop,
                          ListingSink& sink, bool dump);
