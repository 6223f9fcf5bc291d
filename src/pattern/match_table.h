#pragma once
// The sure way of matching, which the matcher takes when backtracking would
// take too long: a table over pattern and text positions, filled from the
// ends, two pattern rows kept. Cell j of row i answers whether pattern[i..]
// matches text[j..] exactly as the backtracker would; a star's or deep
// mark's choices are one running OR of the row below, so each cell costs a
// constant: O(pattern x text) in all, whatever the pattern. The interrupt is
// asked every 65,536 cells; when it says yes, the answer is false.

#include <cstddef>

#include "pattern/wildcard_match.h"

/// Table cells between two questions to the interrupt: well under a
/// millisecond of work.
constexpr std::size_t kMatchCellsBetweenChecks = std::size_t{1} << 16;

bool tableMatchPath(const char* pattern, const char* text, const MatchInterrupt* interrupt = nullptr);
bool tableMatchPath(const char32_t* pattern, const char32_t* text, const MatchInterrupt* interrupt = nullptr);
bool tableMatchPathPrefix(const char* pattern, const char* text, const MatchInterrupt* interrupt = nullptr);
bool tableMatchPathPrefix(const char32_t* pattern, const char32_t* text, const MatchInterrupt* interrupt = nullptr);
