#pragma once
// A dynamic VHD (Virtual PC, Hyper-V, qemu's "vpc"): the disk it holds,
// read through its block table. A block never written reads as zeros, and
// so does a sector its block's bitmap leaves out. A fixed VHD is raw bytes
// with its footer after them and is read as a raw image.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/block_runs.h"

class VhdDisk final : public BlockMapDisk {
public:
    /// The disk in file (fileBytes long), whose first sector (the footer's
    /// copy) is sector0. Null with why set ("VHD differencing image: not
    /// supported", "VHD dynamic image: block table past the end of the
    /// file") when it cannot be read.
    static std::unique_ptr<VhdDisk> open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                         const std::uint8_t* sector0, std::string& why);

    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    /// What it is, for -verbose (a fixed VHD is read as raw).
    const char* kind() const { return "dynamic image"; }
    const char* unitName() const { return "blocks"; }

private:
    VhdDisk() = default;
    /// The bitmap of block (its sectors present), read once while it is the
    /// block read last; false when it cannot be read.
    bool loadBitmap(std::uint32_t block, std::uint16_t& code);

    std::uint32_t bitmapSectors_ = 0;
    std::vector<std::uint32_t> table_;  ///< each block's first sector in the file; FFFFFFFFh: none
    std::uint32_t bitmapBlock_ = UINT32_MAX;
    std::vector<std::uint8_t> bitmap_;
};
