#pragma once
// An image file or block device, opened read-only.

#include <cstdint>
#include <memory>
#include <string>

#include "disk/disk_backing.h"

/// Reads exactly what it is asked for, a range in one system call: on a card
/// the time of a listing is the bytes it reads, so the layers above ask for
/// whole cluster runs and FAT windows and keep what they still need.
class FileDisk final : public DiskBacking {
public:
    /// Opens path read-only. Null on failure, with reason set to the
    /// system's text, or to why the file cannot be a disk: a directory, a
    /// FIFO, socket or character device (checked without waiting for a
    /// writer), an empty file, a file shorter than leastBytes (one sector;
    /// a VMDK descriptor may be shorter).
    static std::unique_ptr<FileDisk> open(const std::string& path, std::string& reason, std::uint64_t leastBytes = 512);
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
    /// One pread for the range (in pieces of at most 1 MiB); a read that
    /// fails or comes back short is tried again a sector at a time, so that
    /// the failure named is that of the first unreadable sector.
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    /// Copies up to n bytes from offset on into dst, for a file read by the
    /// byte (a compressed image); returns how many (fewer at the end of the
    /// file or on a read error).
    std::size_t readBytes(std::uint64_t offset, std::size_t n, std::uint8_t* dst);
    /// The size in bytes (from the kernel for a block device).
    std::uint64_t sizeBytes() const { return sizeBytes_; }
    /// The disk's own sector size for a block device, 0 for an image file.
    unsigned logicalSectorSize() const { return logicalSectorSize_; }
    /// What the reads of this disk returned so far: bytes and system calls.
    std::uint64_t bytesRead() const { return bytesRead_; }
    std::uint64_t readCalls() const { return readCalls_; }

private:
    static constexpr std::uint32_t kMaxReadSectors = 2048;  // 1 MiB
    std::uint16_t readSingle(std::uint64_t sector, std::uint8_t* dst);
    int fd_;
    std::uint64_t sizeBytes_ = 0;
    unsigned logicalSectorSize_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t readCalls_ = 0;
};
