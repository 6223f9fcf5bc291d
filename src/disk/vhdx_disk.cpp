/*
 * Opens the image by following a chain: the current header, the region table, the metadata it
 * points to, and then the block table. A failure at any link ends the opening with a reason. Once
 * open, only the block table and a few sizes are needed, and readSectors turns each block's entry
 * into a place in the file or into zeros. crc32c guards the header and the region table, whose
 * fields are used only after their checksum holds.
 */
#include "disk/vhdx_disk.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/little_endian.h"

namespace {

// GUIDs as the file stores them (their first three fields little-endian).
using Guid = std::array<std::uint8_t, 16>;
constexpr Guid kBatRegion = {0x66, 0x77, 0xC2, 0x2D, 0x23, 0xF6, 0x00, 0x42,
                             0x9D, 0x64, 0x11, 0x5E, 0x9B, 0xFD, 0x4A, 0x08};
constexpr Guid kMetadataRegion = {0x06, 0xA2, 0x7C, 0x8B, 0x90, 0x47, 0x9A, 0x4B,
                                  0xB8, 0xFE, 0x57, 0x5F, 0x05, 0x0F, 0x88, 0x6E};
constexpr Guid kFileParameters = {0x37, 0x67, 0xA1, 0xCA, 0x36, 0xFA, 0x43, 0x4D,
                                  0xB3, 0xB6, 0x33, 0xF0, 0xAA, 0x44, 0xE7, 0x6B};
constexpr Guid kVirtualDiskSize = {0x24, 0x42, 0xA5, 0x2F, 0x1B, 0xCD, 0x76, 0x48,
                                   0xB2, 0x11, 0x5D, 0xBE, 0xD8, 0x3B, 0xF4, 0xB8};
constexpr Guid kLogicalSectorSize = {0x1D, 0xBF, 0x41, 0x81, 0x6F, 0xA9, 0x09, 0x47,
                                     0xBA, 0x47, 0xF2, 0x33, 0xA8, 0xFA, 0xAB, 0x5F};

// Both structures are stored twice at fixed places. The two headers are compared with each other,
// while the second region table is tried only when the first is bad.
constexpr std::uint64_t kHeaderAt[2] = {64 * 1024, 128 * 1024};
constexpr std::uint64_t kRegionTableAt[2] = {192 * 1024, 256 * 1024};
constexpr std::uint32_t kRegionTableBytes = 64 * 1024;
// Block states, the low three bits of a table entry.
constexpr std::uint64_t kFullyPresent = 6;
constexpr std::uint64_t kPartiallyPresent = 7;

bool isGuid(const std::uint8_t* p, const Guid& g) { return std::memcmp(p, g.data(), g.size()) == 0; }

// Bytes at a byte offset, read as the sectors that hold them.
bool readAt(DiskBacking& file, std::uint64_t offset, std::uint32_t bytes, std::vector<std::uint8_t>& out) {
    // Sized before any check, so out has its full length even when false is returned.
    out.assign(bytes, 0);
    if (offset % 512 != 0 || bytes % 512 != 0) {
        return false;
    }
    std::uint16_t code = 0;
    // A short read counts as a failure, so on true each byte came from the file.
    return file.readSectors(offset / 512, bytes / 512, out.data(), code) == bytes / 512;
}

// The checksum at `at` of the block, computed with its own field as zeros.
bool checksumHolds(std::vector<std::uint8_t> block, std::size_t at) {
    // The block is passed by value: zeroing the field here leaves the caller's bytes intact for
    // later use.
    const std::uint32_t stored = load32(block.data() + at);
    std::memset(block.data() + at, 0, 4);
    return crc32c(block.data(), block.size()) == stored;
}

}  // namespace

// The table is built on the first call, and C++ makes that safe when threads arrive together. Zero
// bytes give 0, since the start value and the final inversion cancel out.
std::uint32_t crc32c(const std::uint8_t* p, std::size_t n) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                // One step for one bit, lowest first: a 1 shifted out folds in the CRC-32C
                // polynomial in its bit-reversed form.
                c = (c & 1) != 0 ? 0x82F63B78 ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        // One lookup does the work of eight single-bit steps.
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFF;
}

std::unique_ptr<VhdxDisk> VhdxDisk::open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                         const std::uint8_t*, std::string& why) {
    // The current header: of the two with a good checksum, the one of the
    // higher sequence number.
    std::vector<std::uint8_t> header;
    // Means nothing until found is set. That is why found is tested first below: a lone good
    // header with sequence number 0 would fail a plain "greater than" test. With equal numbers the
    // first header stays.
    std::uint64_t sequence = 0;
    bool found = false;
    for (const std::uint64_t at : kHeaderAt) {
        std::vector<std::uint8_t> h;
        if (readAt(*file, at, 4096, h) && std::memcmp(h.data(), "head", 4) == 0 && checksumHolds(h, 4) &&
            (!found || load64(h.data() + 8) > sequence)) {
            sequence = load64(h.data() + 8);
            header = std::move(h);
            found = true;
        }
    }
    if (!found) {
        why = "VHDX image: no header with a good checksum";
        return nullptr;
    }
    if (load16(header.data() + 66) != 1) {
        why = "VHDX image of version " + std::to_string(load16(header.data() + 66)) + ": not supported";
        return nullptr;
    }
    // These 16 bytes identify the log, and all zeros mean there is none to replay. With a log
    // pending, the structures read below could be out of date.
    if (std::any_of(header.begin() + 48, header.begin() + 64, [](std::uint8_t b) { return b != 0; })) {
        why = "VHDX image with a log to replay: not supported";
        return nullptr;
    }
    // The region table, else its copy.
    std::vector<std::uint8_t> regions;
    bool regionsGood = false;
    for (const std::uint64_t at : kRegionTableAt) {
        // readAt refills regions on each pass, so nothing of a bad first table remains in the
        // second try.
        if (readAt(*file, at, kRegionTableBytes, regions) && std::memcmp(regions.data(), "regi", 4) == 0 &&
            checksumHolds(regions, 4)) {
            regionsGood = true;
            break;
        }
    }
    const std::uint32_t regionCount = regionsGood ? load32(regions.data() + 8) : 0;
    // 2047 entries of 32 bytes after the 16-byte start end at byte 65520, inside the 65536 read.
    // One more would run past the buffer.
    if (!regionsGood || regionCount > 2047) {
        why = "VHDX image: no region table with a good checksum";
        return nullptr;
    }
    std::uint64_t batAt = 0, metadataAt = 0;
    std::uint32_t batBytes = 0, metadataBytes = 0;
    for (std::uint32_t i = 0; i < regionCount; ++i) {
        const std::uint8_t* e = regions.data() + 16 + std::size_t{i} * 32;
        if (isGuid(e, kBatRegion)) {
            batAt = load64(e + 16);
            batBytes = load32(e + 24);
        } else if (isGuid(e, kMetadataRegion)) {
            metadataAt = load64(e + 16);
            // An unknown region is refused only if its low flag bit marks it as required;
            // otherwise it is passed over.
            metadataBytes = load32(e + 24);
        } else if ((load32(e + 28) & 1) != 0) {
            why = "VHDX image with a region it cannot be read without: not supported";
            return nullptr;
        }
    }
    std::vector<std::uint8_t> metadata;
    // A region that was not listed still has length 0 and fails here. The limits on metadataBytes
    // come before the read that allocates that much, and the lower one gives the item loop below
    // its room.
    if (batBytes == 0 || metadataBytes < 64 * 1024 || metadataBytes > (1u << 20) || metadataAt > fileBytes ||
        batAt > fileBytes || fileBytes - batAt < batBytes || !readAt(*file, metadataAt, metadataBytes, metadata) ||
        std::memcmp(metadata.data(), "metadata", 8) != 0) {
        why = "VHDX image: its metadata or block table past the end of the file";
        return nullptr;
    }
    std::uint32_t blockBytes = 0, flags = 0, sectorSize = 0;
    std::uint64_t size = 0;
    // 32 bytes and then 2047 items of 32 bytes fill exactly the 64 KB that the metadata has at
    // least.
    const std::uint16_t items = std::min<std::uint16_t>(load16(metadata.data() + 10), 2047);
    for (std::uint16_t i = 0; i < items; ++i) {
        const std::uint8_t* e = metadata.data() + 32 + std::size_t{i} * 32;
        const std::uint32_t offset = load32(e + 16);
        const std::uint32_t length = load32(e + 20);
        // Comparing the length with what remains avoids a sum that could wrap. An item that does
        // not fit is skipped like an unknown one; if a needed size is missing for that reason, it
        // stays 0 and is refused below.
        if (offset > metadataBytes || metadataBytes - offset < length || length < 4) {
            continue;
        }
        const std::uint8_t* value = metadata.data() + offset;
        if (isGuid(e, kFileParameters) && length >= 8) {
            blockBytes = load32(value);
            flags = load32(value + 4);
        } else if (isGuid(e, kVirtualDiskSize) && length >= 8) {
            size = load64(value);
        } else if (isGuid(e, kLogicalSectorSize)) {
            sectorSize = load32(value);
        }
    }
    if ((flags & 2) != 0) {
        why = "VHDX differencing image: not supported";
        return nullptr;
    }
    // A size of 0 must not get through, as blocks - 1 would wrap below.
    if (blockBytes < (1u << 20) || blockBytes > (256u << 20) || (blockBytes & (blockBytes - 1)) != 0 ||
        (sectorSize != 512 && sectorSize != 4096) || size == 0 || size > (std::uint64_t{64} << 40)) {
        why = "VHDX image: a block, sector or disk size it cannot have";
        return nullptr;
    }
    std::unique_ptr<VhdxDisk> disk(new VhdxDisk());
    disk->logicalSectorSize_ = sectorSize;
    disk->sectorsPerBlock_ = blockBytes / 512;
    // Payload blocks per sector bitmap entry: 512-byte sectors and 32 MB blocks give 2^32 / 2^25 =
    // 128. The limits above keep it at 16 or more, so dividing by it is fine.
    disk->chunkRatio_ = (std::uint64_t{1} << 23) * sectorSize / blockBytes;
    // A last block only partly used still counts. For 300 blocks at a ratio of 128 the table needs
    // 300 + 299 / 128 = 302 entries, with none counted after the last block.
    const std::uint64_t blocks = (size + blockBytes - 1) / blockBytes;
    // A sector bitmap entry after each chunk's payload entries.
    const std::uint64_t entries = blocks + (blocks - 1) / disk->chunkRatio_;
    if (entries * 8 > batBytes) {
        why = "VHDX image: its block table is too short for its disk";
        return nullptr;
    }
    std::vector<std::uint8_t> bat;
    // Fits 32 bits: 64 TB in 1 MB blocks, the largest case, needs a little over 512 MB.
    const auto tableBytes = static_cast<std::uint32_t>((entries * 8 + 511) / 512 * 512);
    if (!readAt(*file, batAt, tableBytes, bat)) {
        why = "VHDX image: its block table cannot be read";
        return nullptr;
    }
    disk->bat_.resize(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < disk->bat_.size(); ++i) {
        disk->bat_[i] = load64(bat.data() + i * 8);
    }
    disk->size_ = size;
    disk->file_ = std::move(file);
    return disk;
}

std::uint32_t VhdxDisk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                    std::uint16_t& code) {
    // Sectors are counted in 512 bytes here even when the disk's logical sector is 4096.
    return readByBlocks(first, count, dst, code, size_ / 512, sectorsPerBlock_,
                        [&](std::uint32_t block, std::uint32_t within, std::uint32_t run, std::uint8_t* at) -> std::uint32_t {
                            // Steps over the bitmap entries that lie between chunks: at a ratio of
                            // 128, block 127 is entry 127, block 128 is entry 129 and block 300 is
                            // entry 302.
                            const std::uint64_t entry = bat_[block + block / chunkRatio_];
                            const std::uint64_t state = entry & 7;
                            if (state == kFullyPresent) {
                                // The bits from 20 up count megabytes: entry 500006h has state 6
                                // and begins at 5 * 2048 = sector 10240.
                                const std::uint64_t from = (entry >> 20) * 2048 + within;  // MiB to sectors
                                return file_->readSectors(from, run, at, code);
                            }
                            if (state == kPartiallyPresent) {
                                code = DOS_GENERAL_FAILURE;  // a differencing disk's: its parent holds the rest
                                return 0;
                            }
                            // Not present, undefined, zero, unmapped: nothing written there.
                            std::memset(at, 0, std::size_t{run} * 512);
                            return run;
                        });
}
