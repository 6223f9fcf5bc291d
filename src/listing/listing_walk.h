#pragma once
// The listing walk: one "Directory of" block per directory that
// holds matches, then its reachable subdirectories, depth first.

#include <cstdint>
#include <string_view>

#include "fat/directory.h"
#include "listing/listing_options.h"
#include "listing/screen.h"
#include "walk/walk.h"

/// What a listing has listed so far.
struct ListingTotals {
    std::uint32_t files = 0;
    std::uint32_t directories = 0;
    std::uint64_t bytes = 0;  // 64-bit: two 3 GB files must not wrap the total
};

/// Everything a listing walk reads and writes.
struct ListingContext {
    Screen& screen;
    const WalkPattern& pattern;
    const StopRequested& stop;
    std::string_view drive;  ///< the letter named in directory headers
    const ListingOptions& options;
    /// Several directories may be listed (-s, or wildcards in the directory
    /// part): each block begins on a fresh line and the closing totals are given.
    bool severalDirectories = false;
    ListingTotals totals;
};

/// Lists h (entries matching the pattern, the total line, the dump) and then
/// every subdirectory that the pattern can reach.
void listDirectory(ListingContext& context, DirectoryHandle& h);
/// Hex dump of the raw slots of directory h, long-name runs as one block
/// with their entry; as far as h's walk lets h read.
/// forTerminal: bytes from 80h on show as '.' too.
void dumpDirectory(Output& out, const DirectoryHandle& h, bool forTerminal);
