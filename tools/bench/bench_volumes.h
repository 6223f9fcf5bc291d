#pragma once
// The benchmark's volumes, built deterministically with the image builder.

#include <cstdint>
#include <string>
#include <vector>

struct BenchVolume {
    std::string name;         ///< file name in the benchmark directory
    std::string description;  ///< one line for the report
    void (*write)(const std::string& path);
    /// A volume whose listing is mostly its free-space scan: timed against
    /// reading its FAT's bytes with cat.
    bool freeSpaceScan = false;
    /// exFAT: compared with The Sleuth Kit's fls -r (mdir reads no exFAT).
    bool exfat = false;
    /// Timed only sorted against unsorted (a peer would take minutes).
    bool sortingOnly = false;
};

/// (a) FAT32, 100,000 files in 5,000 directories up to 8 deep, long names
/// (ASCII and Chinese); (b) FAT32, one directory of 20,000 and of 40,000
/// long-named files; (c) FAT16, 10,000 files in 300 directories; (d) a
/// 1.44 MB FAT12 floppy; (e) FAT32, 1,000,000 files in 20,000 directories;
/// (f) a 2 TB FAT32 volume without a valid information sector, sparse;
/// (g) exFAT, the tree of (a); (h) the tree of (a) with deleted entries and
/// deleted directories; (i) exFAT, one directory of 1,000,000 files; (j)
/// exFAT, one directory of 256 MB of deleted sets; (k) FAT32, the tree of
/// (a) with its files' contents, directories spread across the image.
const std::vector<BenchVolume>& benchVolumes();
