#pragma once
// The fuzzer's work on one input: the input is a sparse disk
// (support/sparse_disk.h), listed several ways.

#include <cstddef>
#include <cstdint>

/// Mounts the input as drive C: and runs the whole program over it several
/// ways (recursive, wide, dump, verbose; a "**" pattern; a relative pattern
/// from a current directory; a name without wildcards that may be a
/// directory; paused on a small console; the disk's second partition),
/// output discarded.
void listFuzzInput(const std::uint8_t* data, std::size_t size);
