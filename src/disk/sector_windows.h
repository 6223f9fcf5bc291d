#pragma once
// A table of a volume (its FAT) read in windows of 16 sectors, each in one
// request through the volume's sector cache and kept: a FAT of up to 4 MB is
// read once however a walk jumps about it; beyond that, the window loaded
// longest ago makes room.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "disk/sector_cache.h"

class SectorWindows {
public:
    static constexpr std::uint32_t kWindowSectors = 16;
    static constexpr std::size_t kMaxWindows = 512;

    explicit SectorWindows(SectorCache& cache) : cache_(cache) {}

    /// The table: sectors from first on; overlap (0 or 1): sectors read past
    /// each window's end, where an entry may straddle it (FAT12).
    void place(std::uint64_t first, std::uint64_t sectors, std::uint32_t overlap);

    /// bytes bytes (at most a sector's) at offset in the table, from their
    /// window, or, where its read failed before them, read alone through the
    /// cache so that the failure is reported; null when they cannot be read
    /// or begin past the table. Valid until the next call.
    const std::uint8_t* read(std::uint64_t offset, std::uint32_t bytes);

    /// Reads every window of the table now, in order, where they all stay
    /// held (a table of up to 4 MB): on a disk read best forward, before
    /// the reads that would jump about it.
    void readAll();

    /// Window slot's sectors when it is held and was delivered whole (those
    /// of the table's last window that the table has), else null.
    const std::uint8_t* held(std::uint64_t slot) const;

private:
    struct Window {
        std::uint64_t slot = 0;   ///< its first sector / kWindowSectors
        std::uint32_t valid = 0;  ///< sectors delivered
        std::array<std::uint8_t, (kWindowSectors + 1) * kSectorSize> data;
    };
    Window& window(std::uint64_t slot);

    SectorCache& cache_;
    std::uint64_t first_ = 0;
    std::uint64_t sectors_ = 0;
    std::uint32_t overlap_ = 0;
    std::vector<std::unique_ptr<Window>> windows_;
    /// By slot: its place in windows_ + 1, or 0; made as far as asked for
    /// (two bytes a slot: at most 4 MB for the largest exFAT FAT).
    std::vector<std::uint16_t> windowOf_;
    std::size_t nextReplaced_ = 0;
    std::array<std::uint8_t, 2 * kSectorSize> exact_;  ///< the sectors of one entry, read alone
};
