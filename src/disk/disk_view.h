#pragma once
// A range of a disk seen as a disk of its own: a partition. Sector 0 of the
// view is the range's first sector, and nothing past the range's end (or the
// disk's) can be read through it. Several views share one disk.

#include <cstdint>
#include <memory>

#include "disk/disk_backing.h"

class DiskView final : public DiskBacking {
public:
    DiskView(std::shared_ptr<DiskBacking> disk, std::uint64_t first, std::uint64_t count)
        : disk_(std::move(disk)), first_(first), count_(count) {}
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override {
        if (sector >= count_) {
            return DOS_SECTOR_NOT_FOUND;
        }
        return disk_->readSector(first_ + sector, dst);
    }
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override {
        if (first >= count_) {
            code = DOS_SECTOR_NOT_FOUND;
            return 0;
        }
        // Cut at the view's end: the sector after it is not found.
        const std::uint64_t left = count_ - first;
        const std::uint32_t n = left < count ? static_cast<std::uint32_t>(left) : count;
        const std::uint32_t got = disk_->readSectors(first_ + first, n, dst, code);
        if (got == n && n < count) {
            code = DOS_SECTOR_NOT_FOUND;
        }
        return got;
    }
    bool readsForward() const override { return disk_->readsForward(); }

private:
    std::shared_ptr<DiskBacking> disk_;
    std::uint64_t first_;
    std::uint64_t count_;
};
