/*
 * Turns a compact byte string into a read-only disk, and a full image into such a string. The
 * format is a 32-bit little-endian sector count, then records of a 32-bit sector number and 512
 * bytes; sectors without a record read as zeros.
 */
#include "sparse_disk.h"

#include <cstring>

namespace {
constexpr std::uint64_t kMaxVirtualSectors = 1u << 17;  // 64 MB: room for any FAT32 layout, not for hours of reading

std::uint32_t read32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace

SparseDisk::SparseDisk(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return;
    }
    sectors_ = read32(data);
    if (sectors_ > kMaxVirtualSectors) {
        sectors_ = kMaxVirtualSectors;
    }
    // An incomplete last record is ignored: 1,036 bytes hold two records, 1,035 only one. The
    // entries point into data, which must therefore outlive the disk.
    for (std::size_t at = 4; at + 4 + 512 <= size; at += 4 + 512) {
        records_[read32(data + at)] = data + at + 4;  // a later record wins
    }
}

std::uint16_t SparseDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    ++sectorsRead_;
    if (sector >= sectors_) {
        return DOS_SECTOR_NOT_FOUND;
    }
    const auto found = records_.find(sector);
    if (found == records_.end()) {
        std::memset(dst, 0, 512);
    } else {
        std::memcpy(dst, found->second, 512);
    }
    return 0;
}

std::vector<std::uint8_t> sparseImage(const std::vector<std::uint8_t>& image) {
    std::vector<std::uint8_t> out;
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(image.size() / 512));
    static const std::uint8_t zeros[512] = {};
    for (std::size_t s = 0; s < image.size() / 512; ++s) {
        const std::uint8_t* sector = image.data() + s * 512;
        // Zero sectors can be left out because readSector() supplies zeros for them.
        if (std::memcmp(sector, zeros, 512) != 0) {
            put32(static_cast<std::uint32_t>(s));
            out.insert(out.end(), sector, sector + 512);
        }
    }
    return out;
}
