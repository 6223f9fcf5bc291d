#include "fat/fat_volume.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "base/little_endian.h"
#include "fat/fat_directory.h"

namespace {

constexpr int kMountAttempts = 3;

// FAT32 information sector.
constexpr unsigned FSI_LeadSig = 0;
constexpr unsigned FSI_StrucSig = 484;
constexpr unsigned FSI_Free_Count = 488;
constexpr unsigned FSI_TrailSig = 508;

}  // namespace

std::unique_ptr<FatVolume> FatVolume::mount(std::unique_ptr<DiskBacking> disk, PendingError& errors,
                                             const NameEncoder& encoder, const std::uint8_t* bootSector,
                                             const VolumeNotes& notes) {
    auto volume = std::make_unique<FatVolume>(std::move(disk), errors, encoder);
    if (!volume->load(bootSector)) {
        return nullptr;
    }
    const FatGeometry& g = volume->geometry();
    if (g.typeFromLayout && notes) {
        notes("FAT32 by its layout (no 16-bit FAT size), although its " + std::to_string(g.clusterCount) +
              " clusters are those of " + (g.clusterCount < 4085 ? "FAT12" : "FAT16"));
    }
    return volume;
}

FatVolume::FatVolume(std::unique_ptr<DiskBacking> disk, PendingError& errors, const NameEncoder& encoder)
    : disk_(std::move(disk)), errors_(errors), encoder_(encoder), cache_(*disk_, errors) {}

std::unique_ptr<Directory> FatVolume::openRoot() { return std::make_unique<FatDirectory>(*this, 0); }

std::unique_ptr<Directory> FatVolume::openDirectory(const EntryRecord& e) {
    return std::make_unique<FatDirectory>(*this, e.firstCluster);
}

std::unique_ptr<WalkScope> FatVolume::beginWalk(std::span<const std::uint64_t> entered) {
    return std::make_unique<FatWalk>(*this, entered);
}

bool FatVolume::load(const std::uint8_t* bootSector) {
    std::uint8_t boot[kSectorSize];
    bool read = bootSector != nullptr;
    if (read) {
        std::memcpy(boot, bootSector, kSectorSize);
    }
    for (int attempt = 0; attempt < kMountAttempts && !read; ++attempt) {
        read = cache_.read(boot, 0, 1);
    }
    if (!read) {
        errors_.reportText("Drive is not ready.");
        return false;
    }
    // Another file system that names itself is not taken for FAT, whatever
    // its boot sector's FAT fields happen to hold.
    if (const char* name = foreignFileSystemByName(boot)) {
        errors_.report("%s volume: not supported.", name);
        return false;
    }
    const std::uint16_t signature = load16(boot + BS_Signature);
    const std::optional<FatGeometry> geometry = computeGeometry(boot);
    if ((signature != 0xAA55 && signature != 0x55AA) || !geometry) {
        std::uint8_t sector2[kSectorSize];
        std::uint8_t sector7[kSectorSize];
        const bool read2 = cache_.read(sector2, 2, 1, SectorCache::Report::no);
        const bool read7 = cache_.read(sector7, 7, 1, SectorCache::Report::no);
        if (const char* name = foreignFileSystem(boot, read2 ? sector2 : nullptr, read7 ? sector7 : nullptr)) {
            errors_.report("%s volume: not supported.", name);
        } else {
            errors_.reportText("File System unknown or damaged.");
        }
        return false;
    }
    geometry_ = *geometry;
    std::memcpy(bootRecord_.data(), boot, bootRecord_.size());
    const unsigned labelAt = geometry_.fatType == FatType::fat32 ? BS_VolLab32 : BS_VolLab16;
    label_ = decodeLabelField(std::string_view(reinterpret_cast<const char*>(boot + labelAt), 11), encoder_);
    // On FAT12 the sector after each window too: an entry may straddle the two.
    fatWindows_.place(geometry_.units(geometry_.reservedSectors), geometry_.units(geometry_.sectorsPerFat),
                      geometry_.fatType == FatType::fat12 ? 1 : 0);
    return true;
}

VolumeLabel decodeLabelField(std::string_view field, const NameEncoder& encoder) {
    VolumeLabel label;
    // The field up to its first NUL, without its trailing blanks; blanks
    // alone and "NO NAME" (the formatters' "no label") are none.
    const std::string_view stored = field.substr(0, std::min(field.find('\0'), field.size()));
    std::string_view text = stored;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || (text.size() == 7 && strncasecmp(text.data(), "NO NAME", 7) == 0)) {
        return label;
    }
    encoder.appendShortName(text, label.text);
    if (encoder.keepsUtf8()) {
        utf8Encoder().appendShortName(text, label.utf8);
    }
    label.blanksAfter = static_cast<std::uint8_t>(stored.size() - text.size());
    return label;
}

std::uint32_t FatVolume::serialNumber() const {
    return load32(bootRecord_.data() + (geometry_.fatType == FatType::fat32 ? BS_VolID32 : BS_VolID16));
}

VolumeFacts FatVolume::facts() const {
    const FatGeometry& g = geometry_;
    const char* name = g.fatType == FatType::fat12 ? "FAT12" : g.fatType == FatType::fat16 ? "FAT16" : "FAT32";
    return VolumeFacts{name, g.bytesPerSector, std::uint64_t{g.sectorsPerCluster} * g.bytesPerSector, g.clusterCount};
}

// The number of distinct clusters of the chain from start: it ends at an end
// mark, at a free, reserved or out-of-volume entry, or before its first
// repeated cluster (Brent's cycle detection, in constant memory).
std::uint32_t FatVolume::measureChain(std::uint32_t start) {
    std::uint32_t tortoise = start;
    std::uint32_t hare = fatEntry(start);
    std::uint32_t hareIndex = 1;
    std::uint32_t power = 1;
    std::uint32_t lambda = 1;
    if (!continues(hare)) {
        return 1;
    }
    while (tortoise != hare) {
        if (power == lambda) {
            tortoise = hare;
            power <<= 1;
            lambda = 0;
        }
        hare = fatEntry(hare);
        ++hareIndex;
        ++lambda;
        if (!continues(hare)) {
            return hareIndex;
        }
    }
    // A loop of length lambda: find where it starts.
    tortoise = start;
    hare = start;
    for (std::uint32_t i = 0; i < lambda; ++i) {
        hare = fatEntry(hare);
    }
    std::uint32_t mu = 0;
    while (tortoise != hare) {
        tortoise = fatEntry(tortoise);
        hare = fatEntry(hare);
        ++mu;
    }
    return mu + lambda;
}

FatVolume::ChainCursor& FatVolume::cursorFor(std::uint32_t start, std::uint32_t k) {
    // Most lookups follow the chain of the one before.
    ChainCursor& last = cursors_[lastCursor_];
    if (last.start == start && last.index <= k) {
        return last;
    }
    ChainCursor* reuse = nullptr;
    for (ChainCursor& c : cursors_) {
        if (c.start == start) {
            if (c.index <= k) {
                lastCursor_ = static_cast<std::size_t>(&c - cursors_.data());
                return c;
            }
            reuse = &c;  // behind the wanted position: start over from the head
            break;
        }
    }
    if (reuse == nullptr) {
        reuse = &cursors_[static_cast<std::size_t>(nextCursor_)];
        nextCursor_ = (nextCursor_ + 1) % kChainCursors;
        reuse->length = measureChain(start);
    }
    reuse->start = start;
    reuse->index = 0;
    reuse->cluster = start;
    lastCursor_ = static_cast<std::size_t>(reuse - cursors_.data());
    return *reuse;
}

std::uint32_t FatVolume::fatEntry(std::uint32_t n) {
    const FatGeometry& g = geometry_;
    if (n > lastCluster()) {
        return 0xFFFFFFFFu;  // a FAT shorter than the clusters need: the chain ends
    }
    // Two bytes on FAT12 (an entry may straddle two sectors), four on FAT32.
    const std::uint32_t bytes = g.fatType == FatType::fat32 ? 4 : 2;
    const std::uint8_t* p = fatWindows_.read(fatEntryOffset(g.fatType, n), bytes);
    return p != nullptr ? decodeFatEntry(g.fatType, n, p) : 0xFFFFFFFFu;
}

std::uint64_t FatVolume::clusterToSector(std::uint32_t n) const {
    const FatGeometry& g = geometry_;
    if (n < 2) {
        if (g.fatType != FatType::fat32) {
            return g.units(g.rootDirectoryStart);
        }
        n = g.rootCluster;
    }
    if (!validCluster(n)) {
        return kNoSector;
    }
    return g.units(std::uint64_t{n - 2} * g.sectorsPerCluster + g.firstDataSector);
}

std::uint32_t FatVolume::chainCluster(std::uint32_t start, std::uint32_t k) {
    if (!validCluster(start)) {
        return 0;
    }
    ChainCursor& c = cursorFor(start, k);
    if (k >= c.length) {
        return 0;
    }
    while (c.index < k) {
        c.cluster = fatEntry(c.cluster);
        ++c.index;
    }
    return c.cluster;
}

std::uint64_t FatVolume::mapOffset(std::uint32_t start, std::uint32_t b) {
    const FatGeometry& g = geometry_;
    if (fixedRoot(start)) {
        const std::uint32_t rootBytes = static_cast<std::uint32_t>(g.rootEntries) * 32;
        return b < rootBytes ? g.units(g.rootDirectoryStart) + b / kSectorSize : kNoSector;
    }
    // A start cluster below 2 stands for FAT32's root cluster.
    const std::uint32_t first = start >= 2 ? start : g.rootCluster;
    const std::uint32_t sectorInChain = b / kSectorSize;
    const std::uint32_t clusterUnits = static_cast<std::uint32_t>(g.units(g.sectorsPerCluster));
    const std::uint32_t cluster = chainCluster(first, sectorInChain / clusterUnits);
    if (cluster == 0) {
        return kNoSector;
    }
    return clusterToSector(cluster) + sectorInChain % clusterUnits;
}

bool FatVolume::infoSectorFreeClusters(std::uint32_t& freeClusters) {
    if (geometry_.fatType != FatType::fat32) {
        return false;
    }
    std::uint8_t sector[kSectorSize];
    if (!cache_.read(sector, geometry_.units(load16(bootRecord_.data() + BPB_FSInfo)), 1)) {
        return false;
    }
    const std::uint32_t count = load32(sector + FSI_Free_Count);
    if (load32(sector + FSI_LeadSig) != 0x41615252u || load32(sector + FSI_StrucSig) != 0x61417272u ||
        load32(sector + FSI_TrailSig) != 0xAA550000u || count == 0xFFFFFFFFu ||
        count > geometry_.clusterCount) {
        return false;
    }
    freeClusters = count;
    return true;
}

namespace {

// Free entries among the FAT16 or FAT32 entries in [p, p + bytes): a
// branch-free loop the compiler turns into vector code (twice as wide where
// the processor has AVX2), as the scan of a large FAT is this count and its
// reads, nothing else.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
std::uint32_t countFreeEntries(const std::uint8_t* p, std::size_t bytes, FatType type) {
    std::uint32_t count = 0;
    if (type == FatType::fat16) {
        for (std::size_t i = 0; i + 2 <= bytes; i += 2) {
            std::uint16_t v;
            std::memcpy(&v, p + i, 2);  // zero reads the same in either byte order
            count += v == 0;
        }
    } else {
        for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
            std::uint32_t v;
            std::memcpy(&v, p + i, 4);
            count += (v & (std::endian::native == std::endian::little ? 0x0FFFFFFFu : 0xFFFFFF0Fu)) == 0;
        }
    }
    return count;
}

}  // namespace

// Reads the first FAT from its start in large sequential requests, straight
// from the disk (the cache would only copy it), and hands each piece with its
// first byte's offset in the FAT to count. Stops after needSectors sectors,
// at the end of the FAT, or at the first sector that cannot be read; with
// report, that sector's failure is read alone once more and recorded.
// Returns the sectors delivered.
template <typename Count>
std::uint32_t FatVolume::scanFat(std::uint32_t needSectors, bool report, Count count) {
    const FatGeometry& g = geometry_;
    const std::uint32_t sectors = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(needSectors, g.units(g.sectorsPerFat)));
    const std::uint64_t fatStart = g.units(g.reservedSectors);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(sectors, kScanSectors)) * kSectorSize);
    std::uint32_t done = 0;
    // A window the walk has loaded whole is counted where it is, not read again.
    constexpr std::uint32_t kWindowSectors = SectorWindows::kWindowSectors;
    const auto held = [&](std::uint32_t slot) { return slot * kWindowSectors < sectors ? fatWindows_.held(slot) : nullptr; };
    while (done < sectors) {
        if (done % kWindowSectors == 0) {
            if (const std::uint8_t* w = held(done / kWindowSectors)) {
                const std::uint32_t n = std::min(kWindowSectors, sectors - done);
                count(w, static_cast<std::size_t>(n) * kSectorSize, static_cast<std::uint64_t>(done) * kSectorSize);
                done += n;
                continue;
            }
        }
        std::uint32_t want = std::min(sectors - done, kScanSectors);
        for (std::uint32_t slot = done / kWindowSectors + 1; slot * kWindowSectors < done + want; ++slot) {
            if (held(slot) != nullptr) {
                want = slot * kWindowSectors - done;
                break;
            }
        }
        std::uint16_t code = 0;
        std::uint32_t got = disk_->readSectors(fatStart + done, want, buffer.data(), code);
        if (got < want) {
            // The disk names the first sector it could not read; once more
            // through the cache, which reports it as every read does.
            if (!cache_.read(buffer.data() + static_cast<std::size_t>(got) * kSectorSize, fatStart + done + got, 1,
                             report ? SectorCache::Report::yes : SectorCache::Report::no)) {
                count(buffer.data(), static_cast<std::size_t>(got) * kSectorSize,
                      static_cast<std::uint64_t>(done) * kSectorSize);
                return done + got;
            }
            ++got;  // it read this time: go on after it
        }
        count(buffer.data(), static_cast<std::size_t>(got) * kSectorSize, static_cast<std::uint64_t>(done) * kSectorSize);
        done += got;
    }
    return done;
}

// The free entries of clusters 2 to N + 1 in the first FAT of a FAT12 or
// FAT16 volume, up to the first sector that cannot be read; entries past a
// short or unreadable FAT count as used. Like the platform's free-space
// service it stands for, it records no error.
std::uint32_t FatVolume::countFreeFat12Or16() {
    const FatGeometry& g = geometry_;
    if (g.fatType == FatType::fat16) {
        return countFreeWholeEntries(false);
    }
    // FAT12 entries straddle pieces; its FAT is at most 6 KB: gathered whole.
    const std::uint32_t last = lastCluster();
    const std::uint32_t needSectors = (fatEntryOffset(g.fatType, last) + 2 + kSectorSize - 1) / kSectorSize;
    std::vector<std::uint8_t> fat(static_cast<std::size_t>(needSectors) * kSectorSize + 2, 0);
    const std::uint32_t loaded =
        scanFat(needSectors, false, [&](const std::uint8_t* p, std::size_t bytes, std::uint64_t at) {
            std::memcpy(fat.data() + at, p, bytes);
        });
    std::uint32_t available = 0;
    for (std::uint32_t n = 2; n <= last; ++n) {
        const std::uint32_t offset = fatEntryOffset(g.fatType, n);
        if (offset + 2 > loaded * kSectorSize) {
            break;
        }
        available += decodeFatEntry(g.fatType, n, fat.data() + offset) == 0;
    }
    return available;
}

// Counts the free entries of clusters 2 to N + 1 of the first FAT of a FAT16
// or FAT32 volume, whose entries never straddle the pieces scanFat hands on.
std::uint32_t FatVolume::countFreeWholeEntries(bool report) {
    const FatType type = geometry_.fatType;
    const std::uint64_t entryBytes = type == FatType::fat16 ? 2 : 4;
    const std::uint64_t end = (std::uint64_t{lastCluster()} + 1) * entryBytes;  // past the last entry
    const auto needSectors = static_cast<std::uint32_t>((end + kSectorSize - 1) / kSectorSize);
    std::uint32_t count = 0;
    scanFat(needSectors, report, [&](const std::uint8_t* p, std::size_t bytes, std::uint64_t at) {
        const std::uint64_t from = std::max<std::uint64_t>(at, 2 * entryBytes);
        const std::uint64_t to = std::min<std::uint64_t>(at + bytes, end);
        if (from < to) {
            count += countFreeEntries(p + (from - at), static_cast<std::size_t>(to - from), type);
        }
    });
    return count;
}

FreeSpace FatVolume::freeSpace() {
    const FatGeometry& g = geometry_;
    const std::uint64_t clusterBytes = static_cast<std::uint64_t>(g.sectorsPerCluster) * g.bytesPerSector;
    if (g.fatType != FatType::fat32) {
        // The count as a 16-bit figure, as the classic service gives it; the
        // product in 64 bits: 65,524 clusters of 64 KB overflow 32 bits.
        const std::uint32_t count = static_cast<std::uint16_t>(countFreeFat12Or16());
        return FreeSpace{count * clusterBytes, FreeSpace::Source::classicCount, count};
    }
    // The platform has no extended free-space service: it fails (7100h) and
    // leaves its figure 0; its failure is no error of the run's, and an
    // error the listing recorded stays pending.
    std::uint32_t infoFree = 0;
    if (infoSectorFreeClusters(infoFree)) {
        return FreeSpace{infoFree * clusterBytes, FreeSpace::Source::infoSector, infoFree};
    }
    // Entries past the end of the FAT count as used, and so do those from
    // the first FAT sector that cannot be read on (its read error stays
    // pending): a boot sector may claim a FAT far larger than the disk, and
    // every read past the disk's end would fail alike.
    const std::uint32_t count = countFreeWholeEntries(true);
    return FreeSpace{count * clusterBytes, FreeSpace::Source::fatScan, count};
}
