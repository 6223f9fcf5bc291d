#pragma once
// Dot runs: a path component of n dots climbs n - 1 levels ("." stays,
// ".." climbs one, "..." two). collapseDotRuns resolves them in place.

#include <cstdint>

/// Number of bytes examined from p when all are '.', stopping at limit or at
/// the first NUL; 0 as soon as one is not a dot, and 0 for an empty component.
std::uint16_t countDotRun(const char* p, std::uint16_t limit);

/// Removes empty, "." and dot-run components, each dot run consuming the
/// components before it. Rewrites path in place (it never grows); a rooted
/// path stays rooted, a relative one gains no leading separator. Returns the
/// number of levels climbed above the path's beginning (0xFFFF at most).
std::uint16_t collapseDotRuns(char* path);
