#pragma once
// On a disk read best forward (one inside a compressed stream), a listing
// of a tree first reads the tree's directories in the order of the disk:
// the walk goes depth first, back and forth across the disk, and then
// finds each directory kept (the disk keeps what was asked for) instead of
// decoding the stream again from a place behind it.

#include <cstddef>

#include "volume/volume.h"
#include "walk/walk.h"

/// Reads start's directory and every directory below it, each once, in
/// ascending order of their first cluster, outside any walk: at most
/// maxDirectories, until stop says so. Returns how many were read.
std::size_t readDirectoriesAhead(Volume& volume, const Directory& start, std::size_t maxDirectories,
                                 const StopRequested& stop);
