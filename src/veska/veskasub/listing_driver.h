#pragma once
// The listing of a run: recursion, the match pattern, the walk, the frame.

#include <cstdint>

#include "base/shared_string.h"

extern std::uint32_t filesListed;
extern std::uint32_t dirsListed;
extern std::uint64_t bytesListed;

/// Lists the prepared argument of the run on the run's volume.
void runListing();
/// A copy of text with every DEEP_MARK written as "**".
SharedString patternDisplayText(const SharedString& text);
