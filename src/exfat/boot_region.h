#pragma once
// The boot region of an exFAT volume: its main and backup copies, their
// checksums, and the layout the boot sector gives, every field checked
// against the volume's size before anything is read by it.

#include <cstdint>
#include <optional>
#include <span>

#include "disk/sector_cache.h"

// Boot-sector fields (byte offsets).
constexpr unsigned XBS_FileSystemName = 3;
constexpr unsigned XBS_VolumeLength = 72;
constexpr unsigned XBS_FatOffset = 80;
constexpr unsigned XBS_FatLength = 84;
constexpr unsigned XBS_ClusterHeapOffset = 88;
constexpr unsigned XBS_ClusterCount = 92;
constexpr unsigned XBS_FirstClusterOfRootDirectory = 96;
constexpr unsigned XBS_VolumeSerialNumber = 100;
constexpr unsigned XBS_VolumeFlags = 106;
constexpr unsigned XBS_BytesPerSectorShift = 108;
constexpr unsigned XBS_SectorsPerClusterShift = 109;
constexpr unsigned XBS_NumberOfFats = 110;
constexpr unsigned XBS_PercentInUse = 112;
constexpr unsigned XBS_BootSignature = 510;

/// The sectors of one boot region (boot sector, extended boot sectors, OEM
/// parameters, reserved) that its checksum covers; the checksum sector follows.
constexpr unsigned kBootRegionChecksummed = 11;
/// Sectors of one boot region; the backup region follows the main one.
constexpr unsigned kBootRegionSectors = 12;
/// The largest cluster the format allows: 32 MB.
constexpr unsigned kMaxClusterShift = 25;

/// True when sector0 names itself exFAT at byte 3.
bool namesExfat(const std::uint8_t* sector0);

/// The boot checksum of a region's first eleven sectors (region holds them,
/// sectorBytes each): VolumeFlags and PercentInUse are left out, as a writer
/// changes them without rewriting the checksum.
std::uint32_t bootChecksum(std::span<const std::uint8_t> region, std::uint32_t sectorBytes);

/// Where everything of an exFAT volume lies, in its own sectors and clusters.
struct ExfatLayout {
    std::uint32_t bytesPerSectorShift = 9;
    std::uint32_t sectorsPerClusterShift = 0;
    std::uint64_t volumeLength = 0;  ///< sectors
    std::uint32_t fatOffset = 0;     ///< sectors
    std::uint32_t fatLength = 0;     ///< sectors, of one FAT
    std::uint32_t clusterHeapOffset = 0;
    std::uint32_t clusterCount = 0;
    std::uint32_t rootCluster = 0;
    std::uint32_t serialNumber = 0;
    std::uint16_t volumeFlags = 0;
    std::uint8_t fatCount = 1;
    std::uint8_t percentInUse = 0xFF;
    /// From the backup region: its VolumeFlags may be stale.
    bool fromBackup = false;

    std::uint32_t bytesPerSector() const { return 1u << bytesPerSectorShift; }
    std::uint64_t clusterBytes() const { return std::uint64_t{1} << (bytesPerSectorShift + sectorsPerClusterShift); }
    /// 512-byte units of a sector.
    std::uint32_t unitsPerSector() const { return 1u << (bytesPerSectorShift - 9); }
    std::uint32_t unitsPerCluster() const { return 1u << (bytesPerSectorShift - 9 + sectorsPerClusterShift); }
    /// The FAT (0 or 1) in use: on TexFAT volumes the one ActiveFat names,
    /// from the main boot sector only.
    unsigned activeFat() const { return fatCount == 2 && !fromBackup ? (volumeFlags & 1u) : 0u; }
    bool validCluster(std::uint32_t n) const { return n >= 2 && n - 2 < clusterCount; }
    /// The first 512-byte unit of cluster n (valid).
    std::uint64_t clusterUnit(std::uint32_t n) const {
        return (std::uint64_t{clusterHeapOffset} << (bytesPerSectorShift - 9)) +
               (std::uint64_t{n - 2} << (bytesPerSectorShift - 9 + sectorsPerClusterShift));
    }
    /// The first 512-byte unit of the FAT in use.
    std::uint64_t fatUnit() const {
        return (std::uint64_t{fatOffset} + std::uint64_t{activeFat()} * fatLength) << (bytesPerSectorShift - 9);
    }
};

/// The layout of a boot sector whose every field fits the volume it
/// describes; empty otherwise.
std::optional<ExfatLayout> parseExfatBootSector(const std::uint8_t* boot);

/// What reading the boot regions found.
struct BootRegionResult {
    std::optional<ExfatLayout> layout;
    bool mainFailed = false;  ///< the main region was damaged and the backup used
};

/// Reads the main boot region (sector0: its first 512 bytes, read already)
/// and checks it; when it is damaged, the backup region, which must hold
/// itself.
BootRegionResult readBootRegion(SectorCache& cache, const std::uint8_t* sector0);
