#pragma once
// The read of a disk that a container keeps in blocks: sectors asked for
// are taken a run within one block at a time, each run from where the
// container keeps that block (or zeros for one it does not keep).

#include <algorithm>
#include <cstdint>
#include <memory>

#include "disk/disk_backing.h"

/// Reads count sectors from first on of a disk of `sectors` sectors in
/// blocks of sectorsPerBlock: readRun(block, within, run, at) delivers the
/// run sectors from sector within of block into at and returns how many it
/// delivered (setting code when fewer). Returns how many were delivered in
/// all; past the disk's end code is DOS_SECTOR_NOT_FOUND.
template <typename ReadRun>
std::uint32_t readByBlocks(std::uint64_t first, std::uint32_t count, std::uint8_t* dst, std::uint16_t& code,
                           std::uint64_t sectors, std::uint32_t sectorsPerBlock, ReadRun readRun) {
    code = 0;
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint64_t sector = first + done;
        if (sector >= sectors) {
            code = DOS_SECTOR_NOT_FOUND;
            return done;
        }
        const auto block = static_cast<std::uint32_t>(sector / sectorsPerBlock);
        const auto within = static_cast<std::uint32_t>(sector % sectorsPerBlock);
        const auto run = static_cast<std::uint32_t>(
            std::min<std::uint64_t>({count - done, sectorsPerBlock - within, sectors - sector}));
        const std::uint32_t got = readRun(block, within, run, dst + std::size_t{done} * 512);
        done += got;
        if (got != run) {
            return done;
        }
    }
    return count;
}

/// What a container that keeps a disk in blocks shares: the file it reads,
/// the disk's size, its blocks' size, and a sector read as a run of one.
class BlockMapDisk : public DiskBacking {
public:
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) final {
        std::uint16_t code = 0;
        readSectors(sector, 1, dst, code);
        return code;
    }
    /// The disk's size in bytes, as the container's header gives it (and
    /// no more than its table holds).
    std::uint64_t sizeBytes() const { return size_; }
    std::uint32_t blockBytes() const { return sectorsPerBlock_ * 512; }
    bool readsForward() const final { return file_->readsForward(); }

protected:
    std::unique_ptr<DiskBacking> file_;
    std::uint64_t size_ = 0;
    std::uint32_t sectorsPerBlock_ = 0;
};
