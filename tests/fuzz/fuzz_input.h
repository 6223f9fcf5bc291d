#pragma once
// The fuzzer's view of a disk. An input is a sparse image:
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
#include <string>
#include <vector>

#include "fat/drive_table.h"

class SparseDisk : public DiskBacking {
public:
    SparseDisk(const std::uint8_t* data, std::size_t size);
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;

private:
    std::uint64_t sectors_ = 0;
    std::map<std::uint64_t, const std::uint8_t*> records_;
};

/// The sparse form of an image: every sector that is not all zeros.
std::vector<std::uint8_t> sparseImage(const std::vector<std::uint8_t>& image);

/// Mounts the input as drive C: and runs the whole listing over it several
/// ways (recursive, wide, dump, verbose; a "**" pattern; a relative pattern
/// from a current directory; a name without wildcards that may be a
/// directory; paused on a small console), output discarded.
void listFuzzInput(const std::uint8_t* data, std::size_t size);
