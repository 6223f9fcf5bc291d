#pragma once
// The fuzzer's work on one input: the input is a sparse disk
// (support/sparse_disk.h), listed several ways.

#include <cstddef>
#include <cstdint>

/// The work of the runs over one input, counted.
struct FuzzWork {
    std::uint64_t sectorsRead = 0;  ///< sectors asked of the disk, all runs
    std::uint64_t polls = 0;        ///< polls of the keyboard (one an entry, one a long match's 65,536 cells)
    std::uint64_t runs = 0;
};

/// Mounts the input as drive C: and runs the whole program over it several
/// ways (recursive, wide, dump, verbose; a "**" pattern; a relative pattern
/// from a current directory; a name without wildcards that may be a
/// directory; paused on a small console; the disk's second partition),
/// output discarded.
FuzzWork listFuzzInput(const std::uint8_t* data, std::size_t size);
