#pragma once
// The sector cache of a volume: ten 512-byte lines replaced first in, first
// out, over the volume's disk.

#include <array>
#include <cstdint>

#include "base/pending_error.h"
#include "disk/disk_backing.h"

/// Sectors of a volume read already and held by a reader (512-byte units
/// from first on), for other readers to take what they need from.
struct SectorSpan {
    std::uint64_t first = 0;
    std::uint32_t count = 0;
    const std::uint8_t* data = nullptr;
};

class SectorCache {
public:
    static constexpr int kLines = 10;

    SectorCache(DiskBacking& disk, PendingError& errors) : disk_(disk), errors_(errors) {}

    /// Whether a failed transfer is recorded as the pending error.
    enum class Report : bool { no, yes };

    /// Delivers count sectors from first on, in order, from the cache or, for
    /// each run of sectors it lacks, by one transfer. A first sector of kNoSector fails at once without a
    /// read or an error. A failed transfer ends the request with false (the
    /// sectors before it delivered), records " INT21/7305 nsects=1
    /// sector=N" with its DOS code as the pending error (unless told not to)
    /// and never enters the cache.
    bool read(std::uint8_t* dst, std::uint64_t first, std::uint32_t count, Report report = Report::yes);
    /// The same without a pending error, for a caller that keeps what it
    /// reads (a directory's run, a FAT window): what comes from the disk does
    /// not enter the cache. Returns how many sectors were delivered (fewer
    /// than count after a failed transfer).
    std::uint32_t readSome(std::uint8_t* dst, std::uint64_t first, std::uint32_t count);

private:
    struct Line {
        std::uint64_t tag = kNoSector;  ///< sector held
        std::array<std::uint8_t, kSectorSize> data;
    };
    const Line* find(std::uint64_t sector) const;
    std::uint32_t transfer(std::uint8_t* dst, std::uint64_t first, std::uint32_t count, std::uint16_t& code,
                           bool keep);
    DiskBacking& disk_;
    PendingError& errors_;
    std::array<Line, kLines> lines_;
    int nextLine_ = 0;
};
