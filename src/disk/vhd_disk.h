#pragma once
// A dynamic VHD (Virtual PC, Hyper-V, qemu's "vpc"): the disk it holds,
// read through its block table. A block never written reads as zeros, and
// so does a sector its block's bitmap leaves out. A fixed VHD is raw bytes
// with its footer after them and is read as a raw image.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/disk_backing.h"

class VhdDisk final : public DiskBacking {
public:
    /// The disk in file (fileBytes long), whose first sector (the footer's
    /// copy) is sector0. Null with why set ("VHD differencing image: not
    /// supported", "VHD dynamic image: block table past the end of the
    /// file") when it cannot be read.
    static std::unique_ptr<VhdDisk> open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                         const std::uint8_t* sector0, std::string& why);

    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    /// The disk's size in bytes, as the footer gives it.
    std::uint64_t sizeBytes() const { return size_; }
    std::uint32_t blockBytes() const { return sectorsPerBlock_ * 512; }

private:
    VhdDisk() = default;
    /// The bitmap of block (its sectors present), read once while it is the
    /// block read last; false when it cannot be read.
    bool loadBitmap(std::uint32_t block, std::uint16_t& code);

    std::unique_ptr<DiskBacking> file_;
    std::uint64_t size_ = 0;
    std::uint32_t sectorsPerBlock_ = 0;
    std::uint32_t bitmapSectors_ = 0;
    std::vector<std::uint32_t> table_;  ///< each block's first sector in the file; FFFFFFFFh: none
    std::uint32_t bitmapBlock_ = UINT32_MAX;
    std::vector<std::uint8_t> bitmap_;
};
