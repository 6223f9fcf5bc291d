#pragma once
// An Expert Witness (E01, EWF) image, in one segment file or several
// (NAME.E01, NAME.E02, ...), read through libewf as The Sleuth Kit reads it:
// the disk it holds, its chunks decompressed and checked by the library.

#include <cstdint>
#include <memory>
#include <string>

#include "disk/disk_backing.h"

class EwfDisk final : public DiskBacking {
public:
    /// The disk in the image whose first segment file is path (its other
    /// segments found beside it), or null with why set ("E01 image: ...",
    /// "E01 image: support not built in" in a build without libewf).
    static std::unique_ptr<EwfDisk> open(const std::string& path, std::string& why);
    ~EwfDisk() override;
    EwfDisk(const EwfDisk&) = delete;
    EwfDisk& operator=(const EwfDisk&) = delete;

    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    std::uint64_t sizeBytes() const { return size_; }
    int segments() const { return segments_; }
    std::uint32_t chunkBytes() const { return chunkBytes_; }

private:
    EwfDisk() = default;
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::uint64_t size_ = 0;
    int segments_ = 0;
    std::uint32_t chunkBytes_ = 0;
};
