#pragma once
// Joining of paths and building of the prepared match pattern.

#include <string>
#include <string_view>

#include "pattern/path_split.h"

/// a and b joined by one separator; no separator after an empty a or the
/// root "\"; a separator already ending a is not looked at.
std::string joinPath(std::string_view a, std::string_view b);
/// joinPath with dot runs, "." and empty components resolved; climbs above
/// the beginning of the joined path are dropped.
std::string joinAndCollapse(std::string_view a, std::string_view b);
/// The pattern relative to the walk's start directory: directory (without a
/// leading separator) + "\" + name; just the name when the directory is empty
/// or the root. Never rooted.
std::string buildMatchPattern(const PathParts& parts);
