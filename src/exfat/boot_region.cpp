#include "exfat/boot_region.h"

#include <cstring>
#include <vector>

#include "base/little_endian.h"

bool namesExfat(const std::uint8_t* sector0) {
    return std::memcmp(sector0 + XBS_FileSystemName, "EXFAT   ", 8) == 0;
}

std::uint32_t bootChecksum(std::span<const std::uint8_t> region, std::uint32_t sectorBytes) {
    std::uint32_t sum = 0;
    const std::size_t n = std::size_t{sectorBytes} * kBootRegionChecksummed;
    for (std::size_t i = 0; i < n && i < region.size(); ++i) {
        if (i == XBS_VolumeFlags || i == XBS_VolumeFlags + 1 || i == XBS_PercentInUse) {
            continue;
        }
        sum = ((sum & 1u) != 0 ? 0x80000000u : 0u) + (sum >> 1) + region[i];
    }
    return sum;
}

std::optional<ExfatLayout> parseExfatBootSector(const std::uint8_t* boot) {
    if (!namesExfat(boot) || load16(boot + XBS_BootSignature) != 0xAA55) {
        return std::nullopt;
    }
    ExfatLayout l;
    l.bytesPerSectorShift = boot[XBS_BytesPerSectorShift];
    l.sectorsPerClusterShift = boot[XBS_SectorsPerClusterShift];
    l.volumeLength = load64(boot + XBS_VolumeLength);
    l.fatOffset = load32(boot + XBS_FatOffset);
    l.fatLength = load32(boot + XBS_FatLength);
    l.clusterHeapOffset = load32(boot + XBS_ClusterHeapOffset);
    l.clusterCount = load32(boot + XBS_ClusterCount);
    l.rootCluster = load32(boot + XBS_FirstClusterOfRootDirectory);
    l.serialNumber = load32(boot + XBS_VolumeSerialNumber);
    l.volumeFlags = load16(boot + XBS_VolumeFlags);
    l.fatCount = boot[XBS_NumberOfFats];
    l.percentInUse = boot[XBS_PercentInUse];
    if (l.bytesPerSectorShift < 9 || l.bytesPerSectorShift > 12 ||
        l.bytesPerSectorShift + l.sectorsPerClusterShift > kMaxClusterShift || (l.fatCount != 1 && l.fatCount != 2)) {
        return std::nullopt;
    }
    // Every region within the volume, in order: the boot regions, the FATs,
    // the cluster heap; the heap holds the clusters counted, the FAT an entry
    // for each, and the root lies among them. Sums in 64 bits.
    const std::uint64_t fatsEnd = std::uint64_t{l.fatOffset} + std::uint64_t{l.fatLength} * l.fatCount;
    const std::uint64_t heapEnd =
        std::uint64_t{l.clusterHeapOffset} + (std::uint64_t{l.clusterCount} << l.sectorsPerClusterShift);
    const std::uint64_t fatEntries = (std::uint64_t{l.fatLength} << l.bytesPerSectorShift) / 4;
    if (l.fatOffset < 2 * kBootRegionSectors || l.fatLength == 0 || fatsEnd > l.clusterHeapOffset ||
        l.clusterCount == 0 || l.clusterCount > 0xFFFFFFF5u || heapEnd > l.volumeLength ||
        fatEntries < std::uint64_t{l.clusterCount} + 2 || !l.validCluster(l.rootCluster)) {
        return std::nullopt;
    }
    return l;
}

namespace {

// The region of boot sector 0 at unit first (its sector size from that
// sector), when its checksum holds.
std::optional<ExfatLayout> checkedRegion(SectorCache& cache, std::uint64_t first, const std::uint8_t* sector0) {
    std::optional<ExfatLayout> layout = parseExfatBootSector(sector0);
    if (!layout) {
        return std::nullopt;
    }
    const std::uint32_t units = layout->unitsPerSector();
    std::vector<std::uint8_t> region(std::size_t{kBootRegionSectors} * units * kSectorSize);
    if (cache.readSome(region.data(), first, kBootRegionSectors * units) != kBootRegionSectors * units) {
        return std::nullopt;
    }
    const std::uint32_t sum = bootChecksum(region, layout->bytesPerSector());
    const std::uint8_t* checksums = region.data() + std::size_t{kBootRegionChecksummed} * layout->bytesPerSector();
    for (std::uint32_t i = 0; i < layout->bytesPerSector(); i += 4) {
        if (load32(checksums + i) != sum) {
            return std::nullopt;
        }
    }
    // The first sector as checked, not as handed in.
    if (std::memcmp(region.data(), sector0, kSectorSize) != 0) {
        return parseExfatBootSector(region.data());
    }
    return layout;
}

}  // namespace

BootRegionResult readBootRegion(SectorCache& cache, const std::uint8_t* sector0) {
    BootRegionResult result;
    result.layout = checkedRegion(cache, 0, sector0);
    if (result.layout) {
        return result;
    }
    // The backup region's place depends on the sector size, which a damaged
    // main boot sector cannot be trusted to give: each size is tried, and
    // only a region whose own sector size puts it there counts.
    for (std::uint32_t shift = 9; shift <= 12; ++shift) {
        const std::uint64_t first = std::uint64_t{kBootRegionSectors} << (shift - 9);
        std::uint8_t backup[kSectorSize];
        if (cache.readSome(backup, first, 1) != 1) {
            continue;
        }
        if (backup[XBS_BytesPerSectorShift] != shift) {
            continue;
        }
        if (std::optional<ExfatLayout> layout = checkedRegion(cache, first, backup)) {
            layout->fromBackup = true;
            result.layout = layout;
            result.mainFailed = true;
            return result;
        }
    }
    return result;
}
