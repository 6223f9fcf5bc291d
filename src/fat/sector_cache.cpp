/*
 * Serves a request one sector at a time: a tag match copies the cached line, while a miss reads
 * the disk straight into the caller's buffer and then copies that into the next line.
 */
#include "fat/sector_cache.h"

#include <cstring>

bool SectorCache::read(std::uint8_t* dst, std::uint64_t first, std::uint32_t count, Report report) {
    if (first == kNoSector) {
        return false;
    }
    for (std::uint32_t k = 0; k < count; ++k, dst += kSectorSize) {
        const std::uint64_t sector = first + k;
        bool hit = false;
        for (const Line& line : lines_) {
            if (line.tag == sector) {
                std::memcpy(dst, line.data.data(), kSectorSize);
                hit = true;
                break;
            }
        }
        if (hit) {
            continue;
        }
        const std::uint16_t code = disk_.readSector(sector, dst);
        if (code != 0) {
            if (report == Report::yes) {
                errors_.reportDos(code, "INT21/7305 nsects=%u  sector=%llu", 1u,
                                  static_cast<unsigned long long>(sector));
            }
            return false;
        }
        Line& line = lines_[static_cast<std::size_t>(nextLine_)];
        std::memcpy(line.data.data(), dst, kSectorSize);
        line.tag = sector;
        nextLine_ = (nextLine_ + 1) % kLines;
    }
    return true;
}
