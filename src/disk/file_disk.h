#pragma once
// An image file or block device, opened read-only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/disk_backing.h"

/// Reads ahead in blocks of 64 KB and keeps the last sixteen, so that a
/// listing costs one system call per 128 sectors instead of one per sector;
/// the disk is never written, so what was read stays valid.
class FileDisk final : public DiskBacking {
public:
    /// Opens path read-only. Null on failure, with reason set to the
    /// system's text, or to why the file cannot be a disk: a directory, a
    /// FIFO, socket or character device (checked without waiting for a
    /// writer), an empty file, a file shorter than one sector.
    static std::unique_ptr<FileDisk> open(const std::string& path, std::string& reason);
    /// Takes over fd, an open read-only descriptor.
    explicit FileDisk(int fd) : fd_(fd) {}
    /// Takes over fd, of a disk of sizeBytes bytes whose own sectors are
    /// logicalSectorSize bytes (0 when not known: an image file).
    FileDisk(int fd, std::uint64_t sizeBytes, unsigned logicalSectorSize)
        : fd_(fd), sizeBytes_(sizeBytes), logicalSectorSize_(logicalSectorSize) {}
    ~FileDisk() override;
    FileDisk(const FileDisk&) = delete;
    FileDisk& operator=(const FileDisk&) = delete;
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;
    /// The size in bytes (from the kernel for a block device).
    std::uint64_t sizeBytes() const { return sizeBytes_; }
    /// The disk's own sector size for a block device, 0 for an image file.
    unsigned logicalSectorSize() const { return logicalSectorSize_; }

private:
    static constexpr std::uint64_t kBlockSectors = 128;
    static constexpr int kBlocks = 16;
    struct Block {
        std::uint64_t number = UINT64_MAX;
        std::size_t bytes = 0;  ///< what the read delivered (less at the end of the disk)
        std::vector<std::uint8_t> data;
    };
    std::uint16_t readSingle(std::uint64_t sector, std::uint8_t* dst);
    int fd_;
    std::uint64_t sizeBytes_ = 0;
    unsigned logicalSectorSize_ = 0;
    Block blocks_[kBlocks];
    int next_ = 0;
    int last_ = 0;
};
