#include "fat/sector_cache.h"

#include <cstring>

#include "fat/disk_bytes.h"

SectorCache* createSectorCache(std::uint8_t drive, std::uint32_t baseSector) {
    SectorCache* cache = new SectorCache;
    for (CacheLine& line : cache->lines) {
        line.tag = kNoSector;
    }
    cache->access = createDriveAccess(drive);
    cache->baseSector = baseSector;
    cache->nextLine = 0;
    return cache;
}

void destroySectorCache(SectorCache* cache) {
    if (cache == nullptr) {
        return;
    }
    destroyDriveAccess(cache->access);
    delete cache;
}

int readSectors(SectorCache* cache, std::uint8_t* dst, std::uint32_t first, std::uint8_t count) {
    if (first == kNoSector) {
        return -1;
    }
    for (std::uint32_t k = 0; k < count; ++k, dst += 512) {
        const std::uint32_t sector = first + k;
        bool hit = false;
        for (const CacheLine& line : cache->lines) {
            if (line.tag == sector) {
                std::memcpy(dst, line.data, 512);
                hit = true;
                break;
            }
        }
        if (hit) {
            continue;
        }
        if (transferSectors(cache->access, 1, sector + cache->baseSector, dst) != 0) {
            return -1;
        }
        CacheLine& line = cache->lines[cache->nextLine];
        std::memcpy(line.data, dst, 512);
        line.tag = sector;
        cache->nextLine = static_cast<std::int16_t>((cache->nextLine + 1) % kCacheLines);
    }
    return 0;
}
