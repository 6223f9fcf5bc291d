#pragma once
// The disk object of a drive: its DriveAccess, a base sector added to every
// sector number, and ten 512-byte cache lines replaced first in, first out.

#include <cstdint>

#include "fat/disk_access.h"

constexpr int kCacheLines = 10;

struct CacheLine {
    std::uint32_t tag;  ///< sector held (before the base is added); FFFFFFFFh = empty
    std::uint8_t data[512];
};

struct SectorCache {
    DriveAccess* access;  ///< owned
    std::uint32_t baseSector;
    CacheLine lines[kCacheLines];
    std::int16_t nextLine;
};

SectorCache* createSectorCache(std::uint8_t drive, std::uint32_t baseSector);
void destroySectorCache(SectorCache* cache);

/// Delivers count sectors from first on, in order, each from the cache or by
/// one transfer. A first sector of FFFFFFFFh fails at once without a read or
/// an error. A failed transfer ends the request with -1 (the sectors before
/// it delivered) and never enters the cache.
int readSectors(SectorCache* cache, std::uint8_t* dst, std::uint32_t first, std::uint8_t count);
