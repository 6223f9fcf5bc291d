#pragma once
// The listing of a run: recursion, the match pattern, the walk, the frame.

#include <string>

#include "fat/directory.h"
#include "listing/listing_options.h"
#include "listing/screen.h"
#include "pattern/path_split.h"
#include "walk/walk.h"

/// Lists the prepared argument parts from the start directory of volume:
/// volume header, the walk, closing totals and the user-break note.
void runListing(Screen& screen, PathParts& parts, const DirectoryHandle& start, const StopRequested& stop,
                const ListingOptions& options);
/// A copy of text with every DEEP_MARK written as "**".
std::string patternDisplayText(std::string_view text);
