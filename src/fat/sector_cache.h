#pragma once
// The sector cache of a volume: ten 512-byte lines replaced first in, first
// out, over the volume's disk.

#include <array>
#include <cstdint>

#include "base/pending_error.h"
#include "disk/disk_backing.h"
#include "fat/boot_sector.h"

class SectorCache {
public:
    static constexpr int kLines = 10;

    SectorCache(DiskBacking& disk, PendingError& errors) : disk_(disk), errors_(errors) {}

    /// Whether a failed transfer is recorded as the pending error.
    enum class Report : bool { no, yes };

    /// Delivers count sectors from first on, in order, each from the cache or
    /// by one transfer. A first sector of kNoSector fails at once without a
    /// read or an error. A failed transfer ends the request with false (the
    /// sectors before it delivered), records " INT21/7305 nsects=1
    /// sector=N" with its DOS code as the pending error (unless told not to)
    /// and never enters the cache.
    bool read(std::uint8_t* dst, std::uint64_t first, std::uint32_t count, Report report = Report::yes);

private:
    struct Line {
        std::uint64_t tag = kNoSector;  ///< sector held
        std::array<std::uint8_t, kSectorSize> data;
    };
    DiskBacking& disk_;
    PendingError& errors_;
    std::array<Line, kLines> lines_;
    int nextLine_ = 0;
};
