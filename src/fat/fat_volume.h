#pragma once
// A mounted FAT12/16/32 volume: it owns its disk and one sector cache, and
// every read of the volume (boot sector, FAT, directories, free space) goes
// through it. Its directories are FatDirectory (fat_directory.h).
//
// Damaged volumes are ordinary input: every chain is bounded (it ends at an
// end mark, at a cluster outside 2..N+1, at a FAT entry outside the FAT, and
// at its first repeated cluster), so nothing reads outside the image or loops.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/pending_error.h"
#include "disk/disk_backing.h"
#include "fat/boot_sector.h"
#include "disk/sector_cache.h"
#include "disk/sector_windows.h"
#include "text/name_encoding.h"
#include "volume/volume.h"

/// The label of an eleven-byte FAT label field (code-page bytes), its text
/// in encoder's character set.
VolumeLabel decodeLabelField(std::string_view field, const NameEncoder& encoder);

class FatVolume final : public Volume {
public:
    /// Mounts the volume at sector 0 of disk (a partition is a DiskView;
    /// three attempts at the boot sector, unless bootSector holds it read
    /// already), its names to be given in encoder's character set. Null
    /// with "Drive is not ready.", "File System unknown or damaged." or a
    /// foreign file system pending. notes hears of a type that its layout
    /// decided against its cluster count.
    static std::unique_ptr<FatVolume> mount(std::unique_ptr<DiskBacking> disk, PendingError& errors,
                                            const NameEncoder& encoder = gbkEncoder(),
                                            const std::uint8_t* bootSector = nullptr, const VolumeNotes& notes = {});

    /// An unmounted volume over disk; mount() is the way to get a usable one.
    FatVolume(std::unique_ptr<DiskBacking> disk, PendingError& errors, const NameEncoder& encoder);
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    const FatGeometry& geometry() const { return geometry_; }
    const NameEncoder& encoder() const override { return encoder_; }
    const VolumeLabel& label() const override { return label_; }
    std::uint32_t serialNumber() const override;
    VolumeFacts facts() const override;
    PendingError& errors() override { return errors_; }
    /// The free space, counted afresh at each call.
    FreeSpace freeSpace() override;
    std::unique_ptr<Directory> openRoot() override;
    std::unique_ptr<Directory> openDirectory(const EntryRecord& e) override;
    std::unique_ptr<WalkScope> beginWalk(std::span<const std::uint64_t> entered) override;
    void readTablesAhead() override { fatWindows_.readAll(); }
    /// The identity of the directory whose chain starts at cluster: the root
    /// is one directory however it is reached (cluster 0 or 1, or FAT32's
    /// root cluster), 0.
    std::uint64_t directoryIdentity(std::uint32_t cluster) const {
        return cluster < 2 || (geometry_.fatType == FatType::fat32 && cluster == geometry_.rootCluster) ? 0 : cluster;
    }

    /// Reads count sectors of the volume from first on through the cache.
    bool readSectors(std::uint8_t* dst, std::uint64_t first, std::uint32_t count) {
        return cache_.read(dst, first, count);
    }
    /// The same without a pending error; returns the sectors delivered.
    std::uint32_t readSomeSectors(std::uint8_t* dst, std::uint64_t first, std::uint32_t count) {
        return cache_.readSome(dst, first, count);
    }

    /// The FAT entry of cluster n (FAT32 without its top four bits), or
    /// FFFFFFFFh when the entry lies outside the FAT or cannot be read.
    std::uint32_t fatEntry(std::uint32_t n);
    /// True when cluster n is a cluster of the volume that its FAT marks free.
    bool clusterFree(std::uint32_t n) { return validCluster(n) && fatEntry(n) == 0; }
    /// First sector (512-byte unit) of cluster n (n < 2: the root), or
    /// kNoSector outside 2..N+1.
    std::uint64_t clusterToSector(std::uint32_t n) const;
    /// The k-th cluster of the chain from start, or 0 past the chain's end.
    std::uint32_t chainCluster(std::uint32_t start, std::uint32_t k);
    /// Sector (512-byte unit) holding byte b of the chain from start (start <
    /// 2: the root), or kNoSector past its end.
    std::uint64_t mapOffset(std::uint32_t start, std::uint32_t b);

private:
    /// The FAT32 information sector's free count when the sector is valid.
    bool infoSectorFreeClusters(std::uint32_t& freeClusters);
    /// Where the walk of one chain has got to, so that reading a directory
    /// slot by slot does not follow the chain from its start each time.
    struct ChainCursor {
        std::uint32_t start = 0;    ///< first cluster of the chain; 0 = unused
        std::uint32_t index = 0;    ///< position of cluster in the chain
        std::uint32_t cluster = 0;
        std::uint32_t length = 0;   ///< distinct clusters of the chain
    };
    static constexpr int kChainCursors = 16;

    bool load(const std::uint8_t* bootSector);
    std::uint32_t lastCluster() const { return geometry_.clusterCount + 1; }
    bool validCluster(std::uint32_t n) const { return n >= 2 && n <= lastCluster(); }
    bool fixedRoot(std::uint32_t start) const { return start < 2 && geometry_.fatType != FatType::fat32; }
    bool continues(std::uint32_t next) const {
        return next < endMark(geometry_.fatType) && validCluster(next);
    }
    std::uint32_t measureChain(std::uint32_t start);
    ChainCursor& cursorFor(std::uint32_t start, std::uint32_t k);
    std::uint32_t countFreeFat12Or16();
    std::uint32_t countFreeWholeEntries(bool report);
    /// The free-space scan's requests: 96 KB, which the count then reads
    /// while they are still in the processor's cache (from 128 KB on the
    /// buffer would be a mapping of its own, and the copies into it slower).
    static constexpr std::uint32_t kScanSectors = 192;
    template <typename Count>
    std::uint32_t scanFat(std::uint32_t needSectors, bool report, Count count);

    std::unique_ptr<DiskBacking> disk_;
    VolumeLabel label_;
    PendingError& errors_;
    const NameEncoder& encoder_;
    SectorCache cache_;
    std::array<std::uint8_t, 90> bootRecord_{};
    FatGeometry geometry_;
    SectorWindows fatWindows_{cache_};  ///< the first FAT
    std::array<ChainCursor, kChainCursors> cursors_;
    int nextCursor_ = 0;
    std::size_t lastCursor_ = 0;
};
