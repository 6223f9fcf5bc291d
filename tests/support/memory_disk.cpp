/*
 * Serves 512-byte sectors from a byte vector, counting every attempt in the shared probe before a
 * forced failure or the range check can end it.
 */
#include "memory_disk.h"

#include <algorithm>
#include <cstring>

std::uint16_t MemoryDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    ++probe_->transfers;
    if (probe_->countEachSector) {
        ++probe_->readsOf[sector];
    }
    if (probe_->failAll ||
        std::find(probe_->failingSectors.begin(), probe_->failingSectors.end(), sector) !=
            probe_->failingSectors.end()) {
        return DOS_GENERAL_FAILURE;
    }
    // A partial last sector counts as outside.
    if (sector >= bytes_.size() / 512) {
        return DOS_SECTOR_NOT_FOUND;
    }
    std::memcpy(dst, bytes_.data() + sector * 512, 512);
    return 0;
}
