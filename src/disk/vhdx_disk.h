#pragma once
// A VHDX (Hyper-V; qemu's "vhdx"), fixed or dynamic: the disk it holds,
// read through its block allocation table, found by its current header's
// region table and metadata. A block never written, or marked as zeros or
// unmapped, reads as zeros.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/block_runs.h"

class VhdxDisk final : public BlockMapDisk {
public:
    /// The disk in file (fileBytes long). Null with why set ("VHDX
    /// differencing image: not supported", "VHDX image: no header with a
    /// good checksum") when it cannot be read.
    static std::unique_ptr<VhdxDisk> open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                          const std::uint8_t* sector0, std::string& why);

    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    const char* kind() const { return "image"; }
    const char* unitName() const { return "blocks"; }
    /// The disk's own sector size (512 or 4,096), which its partition table counts in.
    unsigned logicalSectorSize() const { return logicalSectorSize_; }

private:
    VhdxDisk() = default;
    unsigned logicalSectorSize_ = 512;
    std::uint64_t chunkRatio_ = 0;
    std::vector<std::uint64_t> bat_;
};

/// CRC-32C (Castagnoli) of n bytes, as VHDX checksums its headers and tables.
std::uint32_t crc32c(const std::uint8_t* p, std::size_t n);
