#pragma once
// A VMDK sparse extent (VMware's monolithicSparse, and streamOptimized
// with its compressed grains and its tables at the end): the disk it holds,
// read through its grain directory and grain tables. A grain never written
// reads as zeros; a compressed grain is inflated to its grain's size and no
// further.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "disk/block_runs.h"

class VmdkDisk final : public BlockMapDisk {
public:
    /// The disk in file (fileBytes long), whose first sector holds the
    /// sparse header. Null with why set ("VMDK image: grain directory past
    /// the end of the file") when it cannot be read.
    static std::unique_ptr<VmdkDisk> open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                          const std::uint8_t* sector0, std::string& why);

    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    /// What it is, for -verbose.
    const char* kind() const { return compressed_ ? "stream-optimized image" : "sparse image"; }
    const char* unitName() const { return "grains"; }

private:
    VmdkDisk() = default;
    /// The grain table at sector, read once (null when it cannot be read).
    const std::vector<std::uint32_t>* table(std::uint32_t sector, std::uint16_t& code);
    /// The compressed grain at sector, inflated into inflated_.
    bool inflateGrain(std::uint32_t sector, std::uint16_t& code);

    bool compressed_ = false;
    std::uint64_t fileBytes_ = 0;
    std::uint32_t perTable_ = 0;
    std::vector<std::uint32_t> directory_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> tables_;
    std::uint64_t tableBytes_ = 0;
    std::uint32_t inflatedSector_ = 0;  ///< the grain in inflated_, or 0
    std::vector<std::uint8_t> inflated_;
};
