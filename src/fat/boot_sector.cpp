#include "fat/boot_sector.h"

#include <cstring>

#include "base/little_endian.h"

std::optional<FatGeometry> computeGeometry(const std::uint8_t* boot) {
    FatGeometry g;
    g.bytesPerSector = load16(boot + BPB_BytsPerSec);
    g.sectorsPerCluster = boot[BPB_SecPerClus];
    g.reservedSectors = load16(boot + BPB_RsvdSecCnt);
    g.fatCount = boot[BPB_NumFATs];
    g.rootEntries = load16(boot + BPB_RootEntCnt);
    if ((g.bytesPerSector != 512 && g.bytesPerSector != 1024 && g.bytesPerSector != 2048 &&
         g.bytesPerSector != 4096) ||
        g.sectorsPerCluster == 0) {
        return std::nullopt;
    }
    g.unitsPerSector = g.bytesPerSector / kSectorSize;
    // 32-bit: a root of 2,048 entries or more would wrap in 16 bits.
    g.rootDirectorySectors =
        (static_cast<std::uint32_t>(g.rootEntries) * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
    const std::uint16_t fat16 = load16(boot + BPB_FATSz16);
    g.sectorsPerFat = fat16 != 0 ? fat16 : load32(boot + BPB_FATSz32);
    const std::uint16_t total16 = load16(boot + BPB_TotSec16);
    g.totalSectors = total16 != 0 ? total16 : load32(boot + BPB_TotSec32);
    if (g.totalSectors == 0) {
        return std::nullopt;  // no volume at all (NTFS keeps its size elsewhere)
    }
    const std::uint64_t rootStart =
        g.reservedSectors + static_cast<std::uint64_t>(g.fatCount) * g.sectorsPerFat;
    const std::uint64_t firstData = rootStart + g.rootDirectorySectors;
    if (firstData > g.totalSectors) {
        return std::nullopt;  // the data area would start past the end of the volume
    }
    g.rootDirectoryStart = static_cast<std::uint32_t>(rootStart);
    g.firstDataSector = static_cast<std::uint32_t>(firstData);
    g.dataSectors = g.totalSectors - g.firstDataSector;
    g.clusterCount = g.dataSectors / g.sectorsPerCluster;
    if (g.clusterCount == 0) {
        return std::nullopt;  // a data area without a cluster holds nothing to list
    }
    // The type comes from the cluster count, but a boot sector that keeps
    // its FAT size only in the 32-bit field is laid out as FAT32 (root
    // cluster, information sector), as mkfs.fat -F 32 writes it on a small
    // partition: it cannot be FAT12 or FAT16, whatever the count.
    g.fatType = g.clusterCount < 4085     ? FatType::fat12
                : g.clusterCount < 65525 ? FatType::fat16
                                         : FatType::fat32;
    if (fat16 == 0 && g.sectorsPerFat != 0 && g.fatType != FatType::fat32) {
        g.fatType = FatType::fat32;
        g.typeFromLayout = true;
    }
    // FAT32 entries hold 28 bits, and the values from 0FFFFFF7h on are marks:
    // more clusters than that cannot be described.
    if (g.fatType == FatType::fat32 && g.clusterCount > 0x0FFFFFF5u) {
        return std::nullopt;
    }
    if (g.fatType == FatType::fat32) {
        g.rootCluster = load32(boot + BPB_RootClus);
    }
    return g;
}

bool isFatBootSector(const std::uint8_t* boot) {
    const std::uint16_t signature = load16(boot + BS_Signature);
    return (signature == 0xAA55 || signature == 0x55AA) && foreignFileSystemByName(boot) == nullptr &&
           computeGeometry(boot).has_value();
}

const char* foreignFileSystemByName(const std::uint8_t* sector0) {
    if (std::memcmp(sector0 + 3, "EXFAT   ", 8) == 0) {
        return "exFAT";
    }
    if (std::memcmp(sector0 + 3, "NTFS    ", 8) == 0) {
        return "NTFS";
    }
    return nullptr;
}

const char* foreignFileSystem(const std::uint8_t* sector0, const std::uint8_t* sector2, const std::uint8_t* sector7) {
    if (const char* name = foreignFileSystemByName(sector0)) {
        return name;
    }
    if (std::memcmp(sector0, "XFSB", 4) == 0) {
        return "XFS";
    }
    if (std::memcmp(sector0, "LUKS\xBA\xBE", 6) == 0) {
        return "LUKS";
    }
    if (std::memcmp(sector0, "hsqs", 4) == 0) {
        return "squashfs";
    }
    if (sector2 != nullptr && load16(sector2 + 56) == 0xEF53) {  // the superblock at byte 1,024
        // Its feature words tell the three apart: extents, 64-bit, flexible
        // groups or metadata checksums make ext4; a journal alone ext3.
        const std::uint32_t compat = load32(sector2 + 92);
        const std::uint32_t incompat = load32(sector2 + 96);
        const std::uint32_t roCompat = load32(sector2 + 100);
        if ((incompat & (0x40u | 0x80u | 0x200u)) != 0 || (roCompat & (0x08u | 0x10u | 0x20u | 0x40u | 0x400u)) != 0) {
            return "ext4";
        }
        return (compat & 0x4u) != 0 ? "ext3" : "ext2";
    }
    if (sector7 != nullptr && (std::memcmp(sector7 + 502, "SWAPSPACE2", 10) == 0 ||
                               std::memcmp(sector7 + 502, "SWAP-SPACE", 10) == 0)) {
        return "Linux swap";  // the signature ends the first 4 KB page
    }
    return nullptr;
}

std::uint32_t endMark(FatType fatType) {
    switch (fatType) {
        case FatType::fat12: return 0xFF8;
        case FatType::fat16: return 0xFFF8;
        default: return 0x0FFFFFF8;
    }
}

std::uint32_t fatEntryOffset(FatType fatType, std::uint32_t n) {
    switch (fatType) {
        case FatType::fat12: return n * 3 / 2;
        case FatType::fat16: return n * 2;
        default: return n * 4;
    }
}

std::uint32_t decodeFatEntry(FatType fatType, std::uint32_t n, const std::uint8_t* p) {
    switch (fatType) {
        case FatType::fat12: {
            const std::uint32_t v = load16(p);
            return ((n & 1) ? v >> 4 : v) & 0xFFF;
        }
        case FatType::fat16: return load16(p);
        default: return load32(p) & 0x0FFFFFFF;
    }
}
