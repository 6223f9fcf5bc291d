#pragma once
// The volumes of the listing tests.

#include <cstdint>
#include <vector>

/// FAT16: long, Chinese, hidden, read-only and extension-less names, a tree
/// eight levels deep, names for every wide-form cell rule.
std::vector<std::uint8_t> goldenFat16();
/// FAT32 of 125-sector clusters with 5,000,000,000 bytes free (by its
/// information sector) and two 3 GB files in one directory; its data area is
/// cut off after the first clusters.
std::vector<std::uint8_t> goldenFat32();
