#pragma once
// A raw image cut into pieces (NAME.001, NAME.002, ...: split -b, or a
// forensic tool's split raw acquisition), read as the one disk they make
// up. A piece may be of any size; a read that spans pieces is put together.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/disk_backing.h"

class SplitDisk final : public DiskBacking {
public:
    /// At most this many pieces are taken (split's default names run out
    /// far before).
    static constexpr std::size_t kMaxPieces = 10000;
    /// The pieces that begin with first: a name ending in ".001", then
    /// ".002", ".003", ... while each is there (the number as wide as in
    /// the first, wider past 999). Null when first is not named so or no
    /// ".002" is beside it (it is then an image of its own), or, with
    /// reason set, when a piece that is there cannot be opened.
    static std::unique_ptr<SplitDisk> open(const std::string& first, std::string& reason);
    ~SplitDisk() override;
    SplitDisk(const SplitDisk&) = delete;
    SplitDisk& operator=(const SplitDisk&) = delete;

    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    std::uint64_t sizeBytes() const { return size_; }
    std::size_t pieces() const { return pieces_.size(); }

private:
    struct Piece {
        int fd;
        std::uint64_t start;  ///< its first byte in the disk
        std::uint64_t size;
    };
    SplitDisk() = default;
    /// n bytes from offset on into dst; 0, or the failure of the bytes not
    /// delivered.
    std::uint16_t readBytes(std::uint64_t offset, std::size_t n, std::uint8_t* dst);

    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};
