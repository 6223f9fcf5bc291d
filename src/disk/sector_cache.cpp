/*
 * Serves sector requests from a few cached lines and fetches what is missing from the disk in
 * runs. Both public reads go through transfer; only read stores what it fetched and reports
 * failures.
 */
#include "disk/sector_cache.h"

#include <cstring>

// Unused lines carry kNoSector as their tag, so transfer turns that number away before it could
// match one.
const SectorCache::Line* SectorCache::find(std::uint64_t sector) const {
    for (const Line& line : lines_) {
        if (line.tag == sector) {
            return &line;
        }
    }
    return nullptr;
}

// Delivers what it can of count sectors from first on; code is the failure
// of the first sector not delivered.
std::uint32_t SectorCache::transfer(std::uint8_t* dst, std::uint64_t first, std::uint32_t count,
                                    std::uint16_t& code, bool keep) {
    code = 0;
    if (first == kNoSector) {
        return 0;
    }
    for (std::uint32_t k = 0; k < count;) {
        // For sectors 10-14 with only 12 cached, this reads 10-11, copies 12, then reads 13-14.
        // The lookup is repeated after each transfer because storing a run may have replaced lines
        // found earlier.
        if (const Line* line = find(first + k)) {
            std::memcpy(dst + static_cast<std::size_t>(k) * kSectorSize, line->data.data(), kSectorSize);
            ++k;
            continue;
        }
        // The sectors from k that the cache lacks: one transfer.
        std::uint32_t end = k + 1;
        while (end < count && find(first + end) == nullptr) {
            ++end;
        }
        std::uint8_t* at = dst + static_cast<std::size_t>(k) * kSectorSize;
        const std::uint32_t got = disk_.readSectors(first + k, end - k, at, code);
        // The last lines' worth of what came enters the cache.
        for (std::uint32_t i = !keep ? got : got > kLines ? got - kLines : 0; i < got; ++i) {
            // Of 25 sectors delivered only the last 10 are stored, since the earlier ones would be
            // overwritten at once.
            Line& line = lines_[static_cast<std::size_t>(nextLine_)];
            std::memcpy(line.data.data(), at + static_cast<std::size_t>(i) * kSectorSize, kSectorSize);
            line.tag = first + k + i;
            nextLine_ = (nextLine_ + 1) % kLines;
        }
        if (got < end - k) {
            // Everything before k was delivered, so first plus this result is the sector that
            // failed.
            return k + got;
        }
        k = end;
    }
    return count;
}

bool SectorCache::read(std::uint8_t* dst, std::uint64_t first, std::uint32_t count, Report report) {
    std::uint16_t code = 0;
    const std::uint32_t got = transfer(dst, first, count, code, true);
    if (got == count) {
        return true;
    }
    if (first != kNoSector && report == Report::yes) {
        errors_.reportReadFailure(first + got, code);
    }
    return false;
}

std::uint32_t SectorCache::readSome(std::uint8_t* dst, std::uint64_t first, std::uint32_t count) {
    std::uint16_t code = 0;
    return transfer(dst, first, count, code, false);
}
