#pragma once
// A mounted FAT12/16/32 volume: geometry from the boot sector, FAT lookups
// through a window, reads of byte ranges of a cluster chain, free space.
//
// Damaged volumes are ordinary input: every chain is bounded (it ends at an
// end mark, at a cluster outside 2..N+1, at a FAT entry outside the FAT, and
// at its first repeated cluster), so nothing reads outside the image or loops.

#include <cstdint>

#include "base/shared_string.h"
#include "fat/fat_geometry.h"
#include "fat/sector_cache.h"

/// Where the walk of one chain has got to, so that reading a directory slot by
/// slot does not follow the chain from its start each time.
struct ChainCursor {
    std::uint32_t start = 0;        ///< first cluster of the chain; 0 = unused
    std::uint32_t index = 0;        ///< position of cluster in the chain
    std::uint32_t cluster = 0;
    std::uint32_t length = 0;       ///< distinct clusters of the chain
};

constexpr int kChainCursors = 16;

struct Volume {
    std::uint8_t bootRecord[90];
    FatGeometry geometry;
    std::uint8_t driveNumber;
    SectorCache* disk;  ///< owned
    std::uint8_t fatWindow[1024];
    std::uint32_t windowSector;  ///< first sector in the window; FFFFFFFFh = none
    ChainCursor cursors[kChainCursors];
    unsigned nextCursor;
};

/// Opens the drive named by the first letter of drive (base sector 0) and
/// mounts it. Null when an error was already pending or the mount failed.
Volume* openVolume(const SharedString& drive);
/// Mounts the disk object (three attempts at the boot sector). Null with
/// "Drive is not ready." or "File System unknown or damaged." pending; the
/// volume owns the disk object only on success.
Volume* mountVolume(SectorCache* disk, std::uint8_t driveNumber);
void releaseVolume(Volume* volume);

/// The FAT entry of cluster n (FAT32 without its top four bits), or
/// FFFFFFFFh when the entry lies outside the FAT or cannot be read.
std::uint32_t fatEntry(Volume* volume, std::uint32_t n);
/// First sector of cluster n (n < 2: the root), or FFFFFFFFh outside 2..N+1.
std::uint32_t clusterToSector(Volume* volume, std::uint32_t n);
/// The k-th cluster of the chain from start, or 0 past the chain's end.
std::uint32_t chainCluster(Volume* volume, std::uint32_t start, std::uint32_t k);
/// Sector holding byte b of the chain from start (start < 2: the root), or
/// FFFFFFFFh past its end.
std::uint32_t mapOffset(Volume* volume, std::uint32_t start, std::uint32_t b);
/// Reads n sectors of the chain from byte offset b (a multiple of 512);
/// returns the number read.
std::uint32_t readRun(Volume* volume, std::uint8_t* dst, std::uint32_t start, std::uint32_t b,
                      std::uint32_t n);
/// Reads m bytes of the chain from byte offset b; returns the number
/// delivered, short at the end of the chain or on a failed read.
std::uint16_t readBytes(Volume* volume, std::uint8_t* dst, std::uint16_t m, std::uint32_t start,
                        std::uint32_t b);
/// Free space in bytes.
std::uint64_t freeSpaceBytes(Volume* volume);
/// The FAT32 information sector's free count when the sector is valid.
bool infoSectorFreeClusters(Volume* volume, std::uint32_t& freeClusters);

/// A diagnostic line under the verbose option: "## " at the start of a line
/// (or "\n## "), the text, flushed at once.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
