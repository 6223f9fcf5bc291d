#pragma once
// The long-name form of the current directory, found by a walk from the root,
// and the existence test of a directory.

#include <cstdint>

#include "base/shared_string.h"
#include "fat/directory.h"

/// Opens the subdirectory that matches the walk's pattern.
class DirectoryOpener : public WalkCallbacks {
public:
    ~DirectoryOpener() override;
    std::int16_t onMatch(EntryInfo* e, DirectoryHandle* h) override;
    DirectoryHandle* found = nullptr;  ///< taken over by the caller
};

/// Notes that a directory matches the walk's pattern.
class DirectoryFinder : public WalkCallbacks {
public:
    std::int16_t onMatch(EntryInfo* e, DirectoryHandle* h) override;
    std::int16_t found = 0;
};

/// "\" followed by the current directory of the drive named by drive's first
/// letter (8.3 or long form, as the drive table holds it).
SharedString currentDirectoryText(const SharedString& drive);
/// The directory at path (rooted) raised by climbs levels, opened for the
/// caller; null with "Cannot find current directory." pending.
DirectoryHandle* openDirectoryByPath(Volume* volume, const SharedString& path, std::uint16_t climbs);
/// 1 when the rooted path text names a directory of the volume (wildcards:
/// any directory that matches), else 0. Records no error.
int directoryExists(Volume* volume, const char* path);
