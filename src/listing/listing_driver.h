#pragma once
// The listing of a run: the match pattern, the walk, the frame around it.

#include <string>

#include "volume/directory_handle.h"
#include "listing/listing_options.h"
#include "listing/listing_sink.h"
#include "pattern/path_split.h"
#include "walk/walk.h"

/// Lists the prepared argument parts from the start directory, reporting to
/// sink: the beginning, the walk, nothing listed, the closing totals and
/// free space, a user break. multiByteCharacters: '?' takes a character of
/// several bytes whole (the run's character set says so).
/// Returns what was listed.
ListingTotals runListing(ListingSink& sink, PathParts& parts, const DirectoryHandle& start, const StopRequested& stop,
                         const ListingOptions& options, bool multiByteCharacters);
/// A copy of text with every DEEP_MARK written as "**".
std::string patternDisplayText(std::string_view text);
