#pragma once
// Dot runs: a path component of n dots climbs n - 1 levels ("." stays,
// ".." climbs one, "..." two). collapseDotRuns resolves them in place.

#include <cstdint>
#include <string>
#include <string_view>

/// True when component is one or more dots and nothing else.
bool isDotRun(std::string_view component);

/// Removes empty, "." and dot-run components, each dot run consuming the
/// components before it. Rewrites path in place (it never grows); a rooted
/// path stays rooted, a relative one gains no leading separator. Returns the
/// number of levels climbed above the path's beginning.
std::size_t collapseDotRuns(std::string& path);
