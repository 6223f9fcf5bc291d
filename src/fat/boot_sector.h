#pragma once
// The geometry of a FAT volume as its boot sector gives it, and the decoding
// of FAT entries.

#include <cstdint>
#include <optional>

#include "disk/disk_backing.h"

// Boot-sector fields (byte offsets).
constexpr unsigned BPB_BytsPerSec = 11;
constexpr unsigned BPB_SecPerClus = 13;
constexpr unsigned BPB_RsvdSecCnt = 14;
constexpr unsigned BPB_NumFATs = 16;
constexpr unsigned BPB_RootEntCnt = 17;
constexpr unsigned BPB_TotSec16 = 19;
constexpr unsigned BPB_FATSz16 = 22;
constexpr unsigned BPB_TotSec32 = 32;
constexpr unsigned BPB_FATSz32 = 36;
constexpr unsigned BS_VolID16 = 39;
constexpr unsigned BS_VolLab16 = 43;
constexpr unsigned BPB_RootClus = 44;
constexpr unsigned BPB_FSInfo = 48;
constexpr unsigned BS_VolID32 = 67;
constexpr unsigned BS_VolLab32 = 71;
constexpr unsigned BS_Signature = 510;


enum class FatType : std::uint8_t { fat12 = 1, fat16, fat32 };

struct FatGeometry {
    std::uint16_t bytesPerSector = 0;
    std::uint8_t sectorsPerCluster = 0;
    std::uint16_t reservedSectors = 0;
    std::uint8_t fatCount = 0;
    std::uint16_t rootEntries = 0;
    std::uint32_t rootDirectorySectors = 0;
    std::uint32_t sectorsPerFat = 0;
    std::uint32_t totalSectors = 0;
    std::uint32_t rootDirectoryStart = 0;
    std::uint32_t firstDataSector = 0;
    std::uint32_t dataSectors = 0;
    std::uint32_t clusterCount = 0;
    FatType fatType = FatType::fat12;
    std::uint32_t rootCluster = 0;  ///< FAT32 only
    /// FAT32 by its layout (no 16-bit FAT size) although its cluster count
    /// is that of FAT12 or FAT16.
    bool typeFromLayout = false;
    /// 512-byte units in one logical sector (1, 2, 4 or 8).
    std::uint32_t unitsPerSector = 1;

    /// A count of logical sectors in 512-byte units.
    std::uint64_t units(std::uint64_t sectors) const { return sectors * unitsPerSector; }
};

/// Computes the geometry of the boot sector. Empty for a geometry this
/// program does not read: a sector size other than 512, 1,024, 2,048 or
/// 4,096 bytes, 0 sectors per cluster, 0 sectors in both total fields, a
/// FAT32 volume of more than 0FFFFFF5h clusters, or a data area that starts
/// past the end of the volume or holds no cluster.
std::optional<FatGeometry> computeGeometry(const std::uint8_t* boot);

/// True when boot is a FAT boot sector this program reads: the signature,
/// no other file system's name, and a geometry computeGeometry accepts.
bool isFatBootSector(const std::uint8_t* boot);
/// The name of a file system that says at byte 3 that it is not FAT:
/// "exFAT", "NTFS"; null for anything else.
const char* foreignFileSystemByName(const std::uint8_t* sector0);
/// The name of a file system that is known not to be FAT, from its first
/// sector, its third 512-byte sector (where ext2, ext3 and ext4 keep their
/// superblock) and its eighth (where Linux swap ends its first 4 KB page),
/// each null when it could not be read: "exFAT", "NTFS", "ext2", "ext3",
/// "ext4", "Linux swap", "XFS", "LUKS", "squashfs"; null for anything else.
const char* foreignFileSystem(const std::uint8_t* sector0, const std::uint8_t* sector2,
                              const std::uint8_t* sector7 = nullptr);

/// The end mark of the type's chains (values at or above it end a chain).
std::uint32_t endMark(FatType fatType);

/// Byte offset of cluster n's entry within the FAT.
std::uint32_t fatEntryOffset(FatType fatType, std::uint32_t n);

/// Decodes cluster n's entry at p (at least 2 bytes for FAT12/16, 4 for FAT32
/// available). FAT32 entries lose their four reserved top bits.
std::uint32_t decodeFatEntry(FatType fatType, std::uint32_t n, const std::uint8_t* p);
