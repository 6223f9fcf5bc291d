#pragma once
// The long-name form of a directory named by a path, found by a walk from the
// root, and the existence test of a directory.

#include <cstdint>
#include <optional>
#include <string_view>

#include "volume/directory_handle.h"
#include "walk/walk.h"

/// The directory at path (rooted, 8.3 or long form, wildcards allowed)
/// raised by climbs levels, opened with its long and 8.3 paths; empty with
/// "Cannot find current directory." pending when no directory matches.
std::optional<DirectoryHandle> openDirectoryByPath(Volume& volume, const NameEncoder& encoder,
                                                   std::string_view path, std::size_t climbs,
                                                   const StopRequested& stop);
/// True when the rooted path names a directory of the volume (wildcards: any
/// directory that matches); with deletedToo, a deleted one too where a walk
/// of deleted entries would enter it. Records no error.
bool directoryExists(Volume& volume, const NameEncoder& encoder, std::string_view path,
                     const StopRequested& stop, bool deletedToo = false);
