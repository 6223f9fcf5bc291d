/*
 * Serves sector reads and free-space queries, looking the drive up in the drive table at each
 * call, so a disk attached later is seen without a new DriveAccess. A failed transfer leaves a DOS
 * error pending. The free-space path reads the boot sector, derives the geometry and counts free
 * FAT entries; its failures show only in the result.
 */
#include "fat/disk_access.h"

#include <cstring>
#include <vector>

#include "base/error_report.h"
#include "fat/disk_bytes.h"
#include "fat/drive_table.h"
#include "fat/fat_geometry.h"

namespace {
bool versionSeven = true;
constexpr std::uint16_t kInvalidDrive = 0x0F;
constexpr std::uint16_t kUnsupported = 0x7100;
}  // namespace

bool dosVersion7() { return versionSeven; }
void setDosVersion7ForTests(bool isVersion7) { versionSeven = isVersion7; }

// The version is sampled here, so a later setDosVersion7ForTests leaves existing records alone. It
// selects only the error text, not how sectors are read.
DriveAccess* createDriveAccess(std::uint8_t drive) {
    return new DriveAccess{drive, static_cast<std::uint16_t>(dosVersion7() ? 1 : 0)};
}

void destroyDriveAccess(DriveAccess* access) { delete access; }

int transferSectors(DriveAccess* access, std::uint16_t count, std::uint32_t first,
                    std::uint8_t* dst) {
    DiskBacking* disk = driveDisk(access->drive);
    for (std::uint16_t i = 0; i < count; ++i) {
        // Widening to 64 bits keeps first + i from wrapping at 2^32. A count of 0 succeeds even
        // without a disk.
        const std::uint16_t code =
            disk == nullptr ? kInvalidDrive
                            : disk->readSector(static_cast<std::uint64_t>(first) + i, dst + i * 512);
        if (code != 0) {
            if (access->extended) {
                reportDosError(code, "INT21/7305 nsects=%u  sector=%lu", static_cast<unsigned>(count),
                               static_cast<unsigned long>(first));
            } else {
                reportDosError(code, "INT25/FFFF nsects=%u  sector=%lu", static_cast<unsigned>(count),
                               static_cast<unsigned long>(first));
            }
            return -1;
        }
    }
    return 0;
}

int GetFree(const char* /*rootPath*/, ExtendedFreeSpace* record) {
    record->bytes[2] = 0;
    record->bytes[3] = 0;
    reportDosError(kUnsupported, "GetFree");
    return -1;
}

void classicFreeSpace(std::uint8_t drive, ClassicFreeSpace* result) {
    *result = ClassicFreeSpace{0xFFFF, 0, 0, 0};
    DiskBacking* disk = driveDisk(drive);
    std::uint8_t boot[512];
    FatGeometry g;
    if (disk == nullptr || disk->readSector(0, boot) != 0 || !computeGeometry(boot, g) ||
        g.fatType == FAT32) {
        return;
    }
    // The FAT bytes that hold entries 0 to N + 1, read sector by sector.
    const std::uint32_t lastCluster = g.clusterCount + 1;
    // The last entry needs two bytes from its offset. On FAT16 with 5000 clusters, entry 5001
    // starts at 10002, so 10004 bytes round up to 20 sectors.
    const std::uint32_t needBytes = fatEntryOffset(g.fatType, lastCluster) + 2;
    const std::uint32_t needSectors = (needBytes + 511) / 512;
    std::vector<std::uint8_t> fat(static_cast<std::size_t>(needSectors) * 512 + 2, 0);
    std::uint32_t readSectors = 0;
    for (; readSectors < needSectors; ++readSectors) {
        if (readSectors >= g.sectorsPerFat ||
            disk->readSector(static_cast<std::uint64_t>(g.reservedSectors) + readSectors,
                             fat.data() + readSectors * 512) != 0) {
            break;
        }
    }
    std::uint32_t available = 0;
    for (std::uint32_t n = 2; n <= lastCluster; ++n) {
        const std::uint32_t offset = fatEntryOffset(g.fatType, n);
        // Both bytes must have been read: with one sector in memory, FAT12 entry 341 starts at
        // byte 511 and is left out.
        if (offset + 2 > readSectors * 512) {
            break;  // entries past a short or unreadable FAT count as used
        }
        if (decodeFatEntry(g.fatType, n, fat.data() + offset) == 0) {
            ++available;
        }
    }
    // Reached even when the FAT could not be read, so FFFFh does not mark that case.
    result->sectorsPerCluster = g.sectorsPerCluster;
    result->availableClusters = static_cast<std::uint16_t>(available);
    result->bytesPerSector = g.bytesPerSector;
    result->totalClusters = static_cast<std::uint16_t>(g.clusterCount);
}
