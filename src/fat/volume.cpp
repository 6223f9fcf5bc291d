/*
 * Mounts a FAT volume from its boot sector and turns byte offsets in a cluster chain into disk
 * sectors. readBytes splits a request into sector runs for readRun, which asks mapOffset where
 * each run starts; mapOffset relies on chainCluster, whose cursors remember how far a chain was
 * walked and how long it is. Chain steps go through fatEntry and its one window of FAT sectors, so
 * even lookups change the Volume. Free space is worked out apart from this, from DOS, the
 * information sector or a scan of the FAT.
 */
#include "fat/volume.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error_report.h"
#include "base/option_flags.h"
#include "base/output.h"
#include "fat/disk_bytes.h"

namespace {

constexpr int kMountAttempts = 3;

// FAT32 information sector.
constexpr unsigned FSI_LeadSig = 0;
constexpr unsigned FSI_StrucSig = 484;
constexpr unsigned FSI_Free_Count = 488;
constexpr unsigned FSI_TrailSig = 508;

// Cluster numbers start at 2, so a volume of 100 clusters uses 2 to 101.
std::uint32_t lastCluster(const Volume* v) { return v->geometry.clusterCount + 1; }

bool validCluster(const Volume* v, std::uint32_t n) { return n >= 2 && n <= lastCluster(v); }

// The cluster that stands for a start cluster below 2 (the root), or 0 when
// the root is the fixed area of FAT12/16.
std::uint32_t effectiveStart(const Volume* v, std::uint32_t start) {
    if (start >= 2) {
        return start;
    }
    return v->geometry.fatType == FAT32 ? v->geometry.rootCluster : 0;
}

// True for the FAT12/16 root, which is one run of sectors with no chain in the FAT; callers must
// handle it before asking for clusters.
bool fixedRoot(const Volume* v, std::uint32_t start) {
    return start < 2 && v->geometry.fatType != FAT32;
}

// The range test also rejects 0 (free) and 1, and the FFFFFFFFh that fatEntry gives for an
// unreadable entry stops a chain like an end mark.
bool continues(const Volume* v, std::uint32_t next) {
    return next < endMark(v->geometry.fatType) && validCluster(v, next);
}

// The number of distinct clusters of the chain from start: it ends at an end
// mark, at a free, reserved or out-of-volume entry, or before its first
// repeated cluster (Brent's cycle detection, in constant memory).
std::uint32_t measureChain(Volume* v, std::uint32_t start) {
    // For 5, 6, 7 and back to 6, the first loop ends with lambda 2, the second finds mu 1, and the
    // result is 3. A cluster that points to itself skips the first loop and gives 1.
    std::uint32_t tortoise = start;
    std::uint32_t hare = fatEntry(v, start);
    std::uint32_t hareIndex = 1;
    std::uint32_t power = 1;
    std::uint32_t lambda = 1;
    if (!continues(v, hare)) {
        return 1;
    }
    while (tortoise != hare) {
        // The tortoise jumps to the hare after 1, 2, 4... steps, so it ends up inside the loop
        // with a stride long enough to go round it; lambda then counts the steps since the last
        // jump.
        if (power == lambda) {
            tortoise = hare;
            power <<= 1;
            lambda = 0;
        }
        hare = fatEntry(v, hare);
        ++hareIndex;
        ++lambda;
        if (!continues(v, hare)) {
            return hareIndex;
        }
    }
    // A loop of length lambda: find where it starts.
    tortoise = start;
    // With the hare lambda steps ahead, both pointers first meet at the loop's first cluster, mu
    // steps from the start.
    hare = start;
    for (std::uint32_t i = 0; i < lambda; ++i) {
        hare = fatEntry(v, hare);
    }
    std::uint32_t mu = 0;
    while (tortoise != hare) {
        tortoise = fatEntry(v, tortoise);
        hare = fatEntry(v, hare);
        ++mu;
    }
    return mu + lambda;
}

// Returns a cursor for the chain at or before position k. The start must be a valid cluster, since
// 0 marks an unused cursor and would match one.
ChainCursor& cursorFor(Volume* v, std::uint32_t start, std::uint32_t k) {
    ChainCursor* reuse = nullptr;
    for (ChainCursor& c : v->cursors) {
        if (c.start == start) {
            if (c.index <= k) {
                return c;
            }
            reuse = &c;  // behind the wanted position: start over from the head
            break;
        }
    }
    // A chain without a cursor takes the next one in turn and is measured once. A cursor that is
    // merely rewound keeps its length, so going backwards costs no new measurement.
    if (reuse == nullptr) {
        reuse = &v->cursors[v->nextCursor];
        v->nextCursor = (v->nextCursor + 1) % kChainCursors;
        reuse->length = measureChain(v, start);
    }
    reuse->start = start;
    reuse->index = 0;
    reuse->cluster = start;
    return *reuse;
}

}  // namespace

Volume* openVolume(const SharedString& drive) {
    // 'A' is 65 and gives 1, 'C' gives 3. The text must be a capital letter for this to hold.
    const std::uint8_t number = static_cast<std::uint8_t>(drive.text()[0] - 64);
    SectorCache* disk = createSectorCache(number, 0);
    if (errorPending()) {
        destroySectorCache(disk);
        return nullptr;
    }
    Volume* volume = mountVolume(disk, number);
    // A failed mount leaves the cache with the caller, so it is destroyed here; after success
    // releaseVolume does that.
    if (volume == nullptr) {
        destroySectorCache(disk);
    }
    return volume;
}

Volume* mountVolume(SectorCache* disk, std::uint8_t driveNumber) {
    std::uint8_t boot[512];
    bool read = false;
    for (int attempt = 0; attempt < kMountAttempts && !read; ++attempt) {
        read = readSectors(disk, boot, 0, 1) == 0;
    }
    if (!read) {
        reportError("Drive is not ready.");
        return nullptr;
    }
    const std::uint16_t signature = load16(boot + BS_Signature);
    FatGeometry geometry;
    // The signature is accepted in either byte order, and the geometry is computed only once it
    // matches.
    if ((signature != 0xAA55 && signature != 0x55AA) || !computeGeometry(boot, geometry)) {
        reportErrorText("File System unknown or damaged.");
        return nullptr;
    }
    Volume* v = new Volume;
    std::memcpy(v->bootRecord, boot, sizeof v->bootRecord);
    v->geometry = geometry;
    v->driveNumber = driveNumber;
    v->disk = disk;
    // new leaves this field unset, so it must be marked empty before the first fatEntry compares
    // it. The cursors start as unused through their own initializers.
    v->windowSector = kNoSector;
    v->nextCursor = 0;
    return v;
}

void releaseVolume(Volume* volume) {
    if (volume == nullptr) {
        return;
    }
    destroySectorCache(volume->disk);
    delete volume;
}

std::uint32_t fatEntry(Volume* v, std::uint32_t n) {
    const FatGeometry& g = v->geometry;
    const std::uint32_t offset = fatEntryOffset(g.fatType, n);
    const std::uint32_t fatSector = offset / g.bytesPerSector;
    const std::uint32_t position = offset % g.bytesPerSector;
    if (fatSector >= g.sectorsPerFat) {
        return 0xFFFFFFFFu;  // a FAT shorter than the clusters need: the chain ends
    }
    // Two sectors on FAT12, where an entry can straddle the boundary.
    const std::uint8_t sectors = g.fatType == FAT12 ? 2 : 1;
    // A FAT12 entry is fetched as two bytes although it fills only 12 bits. Cluster 341 starts at
    // byte 511, so its second byte is in the next sector.
    const std::uint32_t width = g.fatType == FAT32 ? 4 : 2;
    if (position + width > sectors * kSectorSize) {
        return 0xFFFFFFFFu;  // sectors larger than 512 bytes put it out of the window
    }
    const std::uint32_t sector = fatSector + g.reservedSectors;
    // Neighbouring clusters mostly share a FAT sector, so following a chain often needs no disk
    // read here.
    if (v->windowSector != sector) {
        if (readSectors(v->disk, v->fatWindow, sector, sectors) != 0) {
            v->windowSector = kNoSector;  // never trust what a failed read left
            return 0xFFFFFFFFu;
        }
        v->windowSector = sector;
    }
    return decodeFatEntry(g.fatType, n, v->fatWindow + position);
}

std::uint32_t clusterToSector(Volume* v, std::uint32_t n) {
    if (n < 2) {
        if (v->geometry.fatType != FAT32) {
            return v->geometry.rootDirectoryStart;
        }
        n = v->geometry.rootCluster;
    }
    // The FAT32 root cluster is checked as well, as it comes from the boot sector and may lie
    // outside the volume.
    if (!validCluster(v, n)) {
        return kNoSector;
    }
    // With 8 sectors a cluster and data from sector 100, cluster 5 starts at 3 * 8 + 100 = 124.
    return (n - 2) * v->geometry.sectorsPerCluster + v->geometry.firstDataSector;
}

std::uint32_t chainCluster(Volume* v, std::uint32_t start, std::uint32_t k) {
    if (!validCluster(v, start)) {
        return 0;
    }
    ChainCursor& c = cursorFor(v, start, k);
    // The measured length bounds the walk below, so a looping chain ends at its first repeat. The
    // cursor stays where it was.
    if (k >= c.length) {
        return 0;
    }
    // Going from position 3 to 4 takes one lookup, but asking for 2 afterwards starts again from
    // the head.
    while (c.index < k) {
        c.cluster = fatEntry(v, c.cluster);
        ++c.index;
    }
    return c.cluster;
}

std::uint32_t mapOffset(Volume* v, std::uint32_t start, std::uint32_t b) {
    if (fixedRoot(v, start)) {
        const std::uint32_t rootBytes = static_cast<std::uint32_t>(v->geometry.rootEntries) * 32;
        return b < rootBytes ? v->geometry.rootDirectoryStart + b / kSectorSize : kNoSector;
    }
    const std::uint32_t first = effectiveStart(v, start);
    // With 4 sectors a cluster, byte 5000 is in sector 9 of the chain: cluster position 2, sector
    // 1 within it.
    const std::uint32_t sectorInChain = b / kSectorSize;
    const std::uint32_t k = sectorInChain / v->geometry.sectorsPerCluster;
    const std::uint32_t cluster = chainCluster(v, first, k);
    if (cluster == 0) {
        return kNoSector;
    }
    return clusterToSector(v, cluster) + sectorInChain % v->geometry.sectorsPerCluster;
}

std::uint32_t readRun(Volume* v, std::uint8_t* dst, std::uint32_t start, std::uint32_t b,
                      std::uint32_t n) {
    const std::uint32_t spc = v->geometry.sectorsPerCluster;
    std::uint32_t total = 0;
    while (n != 0) {
        const std::uint32_t s = mapOffset(v, start, b);
        // Read no further than the end of the cluster (or of the fixed root):
        // the next cluster of a fragmented chain lies elsewhere.
        std::uint32_t count;
        if (fixedRoot(v, start)) {
            const std::uint32_t rootBytes = static_cast<std::uint32_t>(v->geometry.rootEntries) * 32;
            // Past the end of the root this is 1 rather than 0, so that the read is still
            // attempted and the loop cannot stand still on a count of 0.
            const std::uint32_t left = b < rootBytes ? (rootBytes - b + 511) / 512 : 1;
            count = n < spc ? n : spc;
            count = count < left ? count : left;
        } else {
            // With 8 sectors a cluster and b at 3072, the run starts at sector 6 and may take 2
            // sectors.
            const std::uint32_t left = spc - (b / kSectorSize) % spc;
            count = n < left ? n : left;
        }
        // A failed run ends the request and none of its sectors are counted, so the result covers
        // whole runs only.
        if (readSectors(v->disk, dst, s, static_cast<std::uint8_t>(count)) != 0) {
            return total;
        }
        total += count;
        b += count * kSectorSize;
        dst += count * kSectorSize;
        n -= count;
    }
    return total;
}

std::uint16_t readBytes(Volume* v, std::uint8_t* dst, std::uint16_t m, std::uint32_t start,
                        std::uint32_t b) {
    std::uint8_t buffer[512];
    std::uint16_t delivered = 0;
    // A request for 1000 bytes from offset 500 takes 12 bytes here, one whole sector directly into
    // dst, and 476 bytes from the last sector, through the buffer again.
    if (b % kSectorSize != 0) {
        if (readRun(v, buffer, start, b - b % kSectorSize, 1) != 1) {
            return delivered;
        }
        const std::uint32_t within = b % kSectorSize;
        std::uint32_t k = kSectorSize - within;
        // A request that ends within this first sector takes only m bytes, which leaves m at 0 and
        // skips both later steps.
        k = m < k ? m : k;
        std::memcpy(dst, buffer + within, k);
        delivered = static_cast<std::uint16_t>(delivered + k);
        b += k;
        dst += k;
        m = static_cast<std::uint16_t>(m - k);
    }
    const std::uint32_t whole = m / kSectorSize;
    if (whole != 0) {
        const std::uint32_t got = readRun(v, dst, start, b, whole);
        // The bytes before the gap are still good, so a short run returns them and the tail is not
        // tried.
        if (got < whole) {
            return static_cast<std::uint16_t>(delivered + got * kSectorSize);
        }
        delivered = static_cast<std::uint16_t>(delivered + whole * kSectorSize);
        b += whole * kSectorSize;
        dst += whole * kSectorSize;
        m = static_cast<std::uint16_t>(m - whole * kSectorSize);
    }
    if (m != 0) {
        if (readRun(v, buffer, start, b, 1) != 1) {
            return delivered;
        }
        std::memcpy(dst, buffer, m);
        delivered = static_cast<std::uint16_t>(delivered + m);
    }
    return delivered;
}

void logLine(const char* format, ...) {
    if (!optionSet(VERBOSE)) {
        return;
    }
    outText(outAtLineStart() ? "## " : "\n## ");
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters and stay terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    outText(text);
    outFlush();
}

bool infoSectorFreeClusters(Volume* v, std::uint32_t& freeClusters) {
    if (v->geometry.fatType != FAT32) {
        return false;
    }
    std::uint8_t sector[512];
    if (readSectors(v->disk, sector, load16(v->bootRecord + BPB_FSInfo), 1) != 0) {
        return false;
    }
    const std::uint32_t count = load32(sector + FSI_Free_Count);
    // All three signatures must match. FFFFFFFFh means the count is unknown, and one above the
    // cluster count cannot be true; freeClusters is left untouched in either case.
    if (load32(sector + FSI_LeadSig) != 0x41615252u || load32(sector + FSI_StrucSig) != 0x61417272u ||
        load32(sector + FSI_TrailSig) != 0xAA550000u || count == 0xFFFFFFFFu ||
        count > v->geometry.clusterCount) {
        return false;
    }
    freeClusters = count;
    return true;
}

namespace {

// Counts the free entries of clusters 2 to N + 1 of the first FAT. Entries
// past the end of the FAT count as used, and so do those from the first FAT
// sector that cannot be read on: a boot sector may claim a FAT far larger
// than the disk, and every read past the disk's end would fail alike.
std::uint32_t scanFreeClusters(Volume* v) {
    const FatGeometry& g = v->geometry;
    std::uint8_t sector[512];
    std::uint32_t loaded = kNoSector;
    std::uint32_t count = 0;
    const std::uint32_t perSector = kSectorSize / 4;
    for (std::uint32_t n = 2; n <= lastCluster(v); ++n) {
        // A sector holds 128 entries, so cluster 300 is entry 44 of FAT sector 2, at byte 176.
        // Each sector is read once, as n only grows.
        const std::uint32_t fatSector = n / perSector;
        // The product is taken in 64 bits because a large claimed FAT size could wrap in 32.
        if (static_cast<std::uint64_t>(fatSector) * kSectorSize >=
            static_cast<std::uint64_t>(g.sectorsPerFat) * g.bytesPerSector) {
            break;
        }
        if (fatSector != loaded) {
            if (readSectors(v->disk, sector, g.reservedSectors + fatSector, 1) != 0) {
                break;  // the DOS error stays pending
            }
            loaded = fatSector;
        }
        // The top four bits of a FAT32 entry are reserved and may be set on a free cluster, so
        // they are masked off.
        if ((load32(sector + (n % perSector) * 4) & 0x0FFFFFFF) == 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace

std::uint64_t freeSpaceBytes(Volume* v) {
    const FatGeometry& g = v->geometry;
    if (g.fatType == FAT12 || g.fatType == FAT16) {
        ClassicFreeSpace fs;
        classicFreeSpace(v->driveNumber, &fs);
        if (fs.sectorsPerCluster == 0xFFFF) {
            return 0;
        }
        // 64-bit: 65,524 clusters of 64 KB overflow 32 bits.
        return static_cast<std::uint64_t>(fs.availableClusters) * fs.bytesPerSector *
               fs.sectorsPerCluster;
    }
    if (g.fatType != FAT32) {
        return 0;
    }
    logLine("DOS free space counting ... ");
    ExtendedFreeSpace record;
    std::memset(&record, 0, sizeof record);
    char root[4] = {static_cast<char>(v->driveNumber + 64), ':', '\\', 0};
    const int rc = GetFree(root, &record);
    const std::uint32_t available = load32(record.bytes + EFS_AvailableClusters);
    logLine("[ rc=%d  FreeCluster: %lu ]\n", rc, static_cast<unsigned long>(available));
    const std::uint64_t clusterBytes =
        static_cast<std::uint64_t>(g.sectorsPerCluster) * g.bytesPerSector;
    // An answer of 0 is not taken as a full disk but checked against the information sector and,
    // failing that, the scan.
    if (rc == 0 && available != 0xFFFFFFFFu && available != 0) {
        return available * clusterBytes;
    }
    // Drops any error the DOS call left, so that it does not outlive a fallback that succeeds.
    clearError();
    std::uint32_t infoFree = 0;
    if (infoSectorFreeClusters(v, infoFree)) {
        return infoFree * clusterBytes;
    }
    logLine("Direct scan disk for free space counting ... ");
    const std::uint32_t count = scanFreeClusters(v);
    logLine("[ FreeCluster: %lu ]\n", static_cast<unsigned long>(count));
    return count * clusterBytes;
}
