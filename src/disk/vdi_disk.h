#pragma once
// A VDI (VirtualBox, qemu's "vdi"), fixed or dynamic: the disk it holds,
// read through its block map. A block never written, or marked as zeros,
// reads as zeros.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/block_runs.h"

class VdiDisk final : public BlockMapDisk {
public:
    /// The disk in file (fileBytes long), whose first sector holds the
    /// header. Null with why set ("VDI image: block map past the end of
    /// the file", "VDI differencing image: not supported") when it cannot
    /// be read.
    static std::unique_ptr<VdiDisk> open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                         const std::uint8_t* sector0, std::string& why);

    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    /// What it is, for -verbose: "fixed image" or "dynamic image".
    const char* kind() const { return fixed_ ? "fixed image" : "dynamic image"; }
    const char* unitName() const { return "blocks"; }

private:
    VdiDisk() = default;

    std::uint64_t dataSector_ = 0;    ///< where the blocks begin in the file
    std::uint32_t extraSectors_ = 0;  ///< before each block's data
    bool fixed_ = false;
    std::vector<std::uint32_t> map_;     ///< each block's number in the file, or one of the marks
};
