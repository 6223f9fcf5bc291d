#pragma once
// A mounted exFAT volume: it owns its disk and one sector cache; its boot
// region, FAT, allocation bitmap and up-case table are read through it. Its
// directories are ExfatDirectory (exfat_directory.h).
//
// Damaged volumes are ordinary input: the boot sector's fields are checked
// against the volume before use, every chain ends at an end mark, at a
// cluster outside the heap or at its first repeated cluster, and the
// bitmap and up-case table are used only where they lie within the heap.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/pending_error.h"
#include "disk/disk_backing.h"
#include "disk/sector_cache.h"
#include "disk/sector_windows.h"
#include "exfat/boot_region.h"
#include "text/case_fold.h"
#include "text/name_encoding.h"
#include "volume/volume.h"

class ExfatVolume final : public Volume {
public:
    /// Mounts the exFAT volume at sector 0 of disk (sector0: its first 512
    /// bytes, which mountVolume read to tell the file system). Null with "File System unknown or damaged."
    /// pending when neither boot region holds a layout that fits.
    static std::unique_ptr<ExfatVolume> mount(std::unique_ptr<DiskBacking> disk, PendingError& errors,
                                              const NameEncoder& encoder, const std::uint8_t* sector0,
                                              VolumeNotes notes = {});

    ExfatVolume(std::unique_ptr<DiskBacking> disk, PendingError& errors, const NameEncoder& encoder, VolumeNotes notes);
    ExfatVolume(const ExfatVolume&) = delete;
    ExfatVolume& operator=(const ExfatVolume&) = delete;

    const ExfatLayout& layout() const { return layout_; }
    const NameEncoder& encoder() const override { return encoder_; }
    const VolumeLabel& label() const override { return label_; }
    std::uint32_t serialNumber() const override { return layout_.serialNumber; }
    VolumeFacts facts() const override {
        return VolumeFacts{"exFAT", layout_.bytesPerSector(), layout_.clusterBytes(), layout_.clusterCount};
    }
    const CaseFold& caseFold() const override { return fold_; }
    PendingError& errors() override { return errors_; }
    FreeSpace freeSpace() override;
    std::unique_ptr<Directory> openRoot() override;
    std::unique_ptr<Directory> openDirectory(const EntryRecord& e) override;
    std::unique_ptr<WalkScope> beginWalk(std::span<const std::uint64_t> entered) override;
    void readTablesAhead() override { fatWindows_.readAll(); }
    /// One number for the directory whose clusters start at cluster: the
    /// root's is 0.
    std::uint64_t directoryIdentity(std::uint32_t cluster) const {
        return cluster == layout_.rootCluster ? 0 : cluster;
    }

    /// The FAT entry of cluster n (valid), or FFFFFFFFh (the end) when it
    /// cannot be read.
    std::uint32_t fatEntry(std::uint32_t n);
    /// The cluster after n in its chain, or 0 at the chain's end (an end
    /// mark, a bad or free cluster, anything outside the heap).
    std::uint32_t nextCluster(std::uint32_t n) {
        const std::uint32_t next = fatEntry(n);
        return layout_.validCluster(next) ? next : 0;
    }
    /// The first cluster from first on, before end, that the allocation
    /// bitmap does not mark free (in use, past the heap, or its bit
    /// unreadable); end when there is none. first itself without a usable
    /// bitmap.
    std::uint32_t freeUntil(std::uint32_t first, std::uint32_t end);
    std::uint32_t readSomeUnits(std::uint8_t* dst, std::uint64_t first, std::uint32_t count) {
        return cache_.readSome(dst, first, count);
    }
    bool readUnits(std::uint8_t* dst, std::uint64_t first, std::uint32_t count) {
        return cache_.read(dst, first, count);
    }
    /// Room for one entry set (a File entry and up to 255 secondaries),
    /// which the directories decode one at a time.
    std::uint8_t* setBuffer() { return setBuffer_.data(); }
    /// The root's first run as mounting read it (units of the volume): the
    /// root's readers take it from there instead of reading it again.
    /// The root's first run as mounting read it: the root's readers take it
    /// from there instead of reading it again.
    SectorSpan rootHead() const { return SectorSpan{rootHeadFirst_, rootHeadUnits_, rootHead_.data()}; }
    /// Writes a "## " line (under -verbose).
    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool noting() const { return static_cast<bool>(notes_); }

private:
    bool load(const std::uint8_t* sector0);
    void readRootMetadata();
    /// The bitmap found covers every cluster and lies within the heap.
    bool bitmapUsable() const;
    void loadUpcaseTable(std::uint32_t firstCluster, std::uint64_t length, std::uint32_t checksum);
    /// Reads length bytes of clusters lying side by side from first on, when
    /// they lie within the heap.
    bool readContiguous(std::uint32_t first, std::uint64_t length, std::vector<std::uint8_t>& out);

    std::unique_ptr<DiskBacking> disk_;
    PendingError& errors_;
    const NameEncoder& encoder_;
    VolumeNotes notes_;
    SectorCache cache_;
    ExfatLayout layout_;
    VolumeLabel label_;
    CaseFold fold_;
    std::array<std::uint8_t, 256 * 32> setBuffer_{};
    std::vector<std::uint8_t> rootHead_;
    std::uint64_t rootHeadFirst_ = 0;
    std::uint32_t rootHeadUnits_ = 0;
    /// The allocation bitmap in use (0: none found).
    std::uint32_t bitmapCluster_ = 0;
    std::uint64_t bitmapLength_ = 0;

    SectorWindows fatWindows_{cache_};  ///< the FAT in use
    /// The free-space scan's requests, as for the FAT scan.
    static constexpr std::uint32_t kScanUnits = 192;
};
