#pragma once
// What the command line asks of a listing: a value the run holds and passes
// down; nothing below the command line changes it.

#include "listing/entry_order.h"

struct ListingOptions {
    bool recurse = false;  ///< -s: the directory and every subdirectory
    bool wide = false;     ///< -w: names in five columns
    bool pause = false;    ///< -p: a prompt after every screenful
    bool dump = false;     ///< -dump: each listed directory's raw entries after it
    bool verbose = false;  ///< -verbose: the "## " diagnostic lines
    bool json = false;     ///< -json: JSON Lines for scripts instead of the screen
    bool pathList = false; ///< -0: full paths, each ended by a NUL byte, and nothing else
    bool bare = false;     ///< -b: names (or full paths) alone
    EntryOrder order;      ///< -o: each directory's entries in this order (empty: the disk's)
    AttributeFilter attributes;  ///< -a: the entries listed
    bool deleted = false;  ///< -deleted: each directory's deleted entries too
    /// -deleted:only: the deleted entries alone, counted in the totals.
    bool deletedOnly = false;
};
