#pragma once
// The fuzzer's form of a disk. An input is a sparse image:
//
//   u32 virtual size in sectors (little-endian; at most 2^17)
//   then records of u32 sector number and 512 bytes of that sector
//
// Sectors without a record read as zeros; sectors at or past the virtual
// size fail as past the end of the disk. So small inputs describe large
// volumes (a FAT32 volume's FAT is mostly zeros), and the mutations reach
// every structure the listing reads.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "disk/disk_backing.h"

class SparseDisk final : public DiskBacking {
public:
    /// The input is not copied: it must outlive the disk.
    SparseDisk(const std::uint8_t* data, std::size_t size);
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;
    /// The virtual size in sectors.
    std::uint64_t sectors() const { return sectors_; }
    /// Sectors asked for so far.
    std::uint64_t sectorsRead() const { return sectorsRead_; }

private:
    std::uint64_t sectorsRead_ = 0;
    std::uint64_t sectors_ = 0;
    std::map<std::uint64_t, const std::uint8_t*> records_;
};

/// The sparse form of an image: every sector that is not all zeros.
std::vector<std::uint8_t> sparseImage(const std::vector<std::uint8_t>& image);
