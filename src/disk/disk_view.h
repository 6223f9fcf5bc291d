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

private:
    std::shared_ptr<DiskBacking> disk_;
    std::uint64_t first_;
    std::uint64_t count_;
};
