/*
 * Finds a sector of a sparse disk through two levels of tables: the directory, held in memory from
 * open on, gives a grain table's place in the file, and that table gives the grain's. open checks
 * the header and loads the directory before an object is handed out. readSectors then works grain
 * by grain, taking tables from the cache that table() fills and, for compressed images, data from
 * inflateGrain, which keeps the last grain it inflated. Reads change both caches, so two reads
 * must not run on one object at the same time.
 */
#include "disk/vmdk_disk.h"

#include <algorithm>
#include <cstring>

#ifdef VESKA_HAVE_ZLIB
#include <zlib.h>
#endif

#include "base/little_endian.h"

namespace {

constexpr std::uint32_t kMagic = 0x564D444B;  // "KDMV"
constexpr std::uint64_t kDirectoryAtEnd = UINT64_MAX;
constexpr std::uint32_t kCompressedGrains = 1u << 16;
// Grain tables kept at most; past it they are read again.
constexpr std::uint64_t kTableBudget = 64 << 20;

struct Header {
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    std::uint64_t capacity = 0;    ///< sectors
    std::uint64_t grainSize = 0;   ///< sectors
    std::uint32_t perTable = 0;
    std::uint64_t directory = 0;   ///< sector of the grain directory
    std::uint16_t algorithm = 0;
};

// h must hold at least 79 bytes: the last field, two bytes wide, starts at the odd offset 77.
Header headerOf(const std::uint8_t* h) {
    Header x;
    x.version = load32(h + 4);
    x.flags = load32(h + 8);
    x.capacity = load64(h + 12);
    x.grainSize = load64(h + 20);
    x.perTable = load32(h + 44);
    x.directory = load64(h + 56);
    x.algorithm = load16(h + 77);
    return x;
}

}  // namespace

std::unique_ptr<VmdkDisk> VmdkDisk::open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                         const std::uint8_t* sector0, std::string& why) {
    if (load32(sector0) != kMagic) {
        why = "VMDK descriptor file: its extents cannot be read yet";
        return nullptr;
    }
    Header h = headerOf(sector0);
    if (h.directory == kDirectoryAtEnd) {
        // Stream-optimized: the header that counts is the footer's, in the
        // sector before the end-of-stream marker.
        std::uint8_t footer[512];
        // A header, a footer and a marker need 3 × 512 = 1536 bytes at least; in such a file the
        // footer is sector 1536 / 512 - 2 = 1.
        if (fileBytes < 1536 || fileBytes % 512 != 0 || file->readSector(fileBytes / 512 - 2, footer) != 0 ||
            load32(footer) != kMagic) {
            why = "VMDK stream-optimized image: its footer cannot be read";
            return nullptr;
        }
        // The footer replaces the whole header, so the checks below run on it. If it too gives no
        // place for the directory, the comparison with the file's length refuses it.
        h = headerOf(footer);
    }
    if (h.version < 1 || h.version > 3) {
        why = "VMDK image of version " + std::to_string(h.version) + ": not supported";
        return nullptr;
    }
    const bool compressed = (h.flags & kCompressedGrains) != 0;
    if (compressed && h.algorithm != 1) {
        why = "VMDK image of compression " + std::to_string(h.algorithm) + ": not supported";
        return nullptr;
    }
    // Sizes of at least 1 keep the division below from dividing by zero, and the upper limits keep
    // its sums within 64 bits (2048 × 65,536 is 2^27). x & (x - 1) is 0 for a power of two, so a
    // grain of 128 passes and one of 96 does not.
    if (h.capacity > (std::uint64_t{1} << 50) || h.grainSize < 1 || h.grainSize > 2048 || (h.grainSize & (h.grainSize - 1)) != 0 || h.perTable < 1 ||
        h.perTable > 65536) {
        why = "VMDK image: a capacity, grain or table size it cannot have";
        return nullptr;
    }
    const std::uint64_t perDirectoryEntry = h.grainSize * h.perTable;  // sectors
    // Rounded up: with grains of 128 sectors and 512 entries a table covers 65,536 sectors, so a
    // capacity of 65,537 needs two directory entries.
    const std::uint64_t entries = (h.capacity + perDirectoryEntry - 1) / perDirectoryEntry;
    // A sector holds 128 entries of 4 bytes. The first test keeps the subtraction from wrapping;
    // the second refuses a huge capacity in a small file before memory is set aside for its
    // directory.
    if (h.directory >= fileBytes / 512 || (fileBytes / 512 - h.directory) * 128 < entries) {
        why = "VMDK image: grain directory past the end of the file";
        return nullptr;
    }
    std::unique_ptr<VmdkDisk> disk(new VmdkDisk());
    disk->compressed_ = compressed;
    disk->fileBytes_ = fileBytes;
    disk->perTable_ = h.perTable;
    disk->sectorsPerBlock_ = static_cast<std::uint32_t>(h.grainSize);
    disk->size_ = h.capacity * 512;
    const auto sectors = static_cast<std::uint32_t>((entries * 4 + 511) / 512);
    std::vector<std::uint8_t> bytes(std::size_t{sectors} * 512);
    std::uint16_t code = 0;
    // A capacity of 0 has no entries, and then there is nothing to read.
    if (sectors != 0 && file->readSectors(h.directory, sectors, bytes.data(), code) != sectors) {
        why = "VMDK image: its grain directory cannot be read";
        return nullptr;
    }
    disk->directory_.resize(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < disk->directory_.size(); ++i) {
        disk->directory_[i] = load32(bytes.data() + i * 4);
    }
    disk->file_ = std::move(file);
    return disk;
}

// The pointer holds until a later call empties the cache; adding other tables does not move those
// already in it.
const std::vector<std::uint32_t>* VmdkDisk::table(std::uint32_t sector, std::uint16_t& code) {
    if (auto found = tables_.find(sector); found != tables_.end()) {
        return &found->second;
    }
    const auto sectors = static_cast<std::uint32_t>((std::uint64_t{perTable_} * 4 + 511) / 512);
    std::vector<std::uint8_t> bytes(std::size_t{sectors} * 512);
    if (file_->readSectors(sector, sectors, bytes.data(), code) != sectors) {
        return nullptr;
    }
    // The cache is emptied whole, not table by table. A table of 512 entries counts 2048 bytes, so
    // 32,768 of them fit before that happens.
    if (tableBytes_ + bytes.size() > kTableBudget) {
        tables_.clear();
        tableBytes_ = 0;
    }
    std::vector<std::uint32_t> entries(perTable_);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = load32(bytes.data() + i * 4);
    }
    tableBytes_ += bytes.size();
    return &tables_.emplace(sector, std::move(entries)).first->second;
}

bool VmdkDisk::inflateGrain(std::uint32_t sector, std::uint16_t& code) {
    // Reads that stay in one grain inflate it once. 0 cannot be mistaken for a grain, because
    // readSectors takes places 0 and 1 as zeros and does not come here with them.
    if (sector == inflatedSector_) {
        return true;
    }
    // Cleared before inflated_ is touched, so a failure further down cannot leave the old grain's
    // number on data that is no longer its own.
    inflatedSector_ = 0;
    // A grain marker: its disk sector (8 bytes), the compressed size (4), the data.
    std::uint8_t first[512];
    // One sector is enough to learn the size; the full input is read only after that size has been
    // held against the file's length.
    if (file_->readSectors(sector, 1, first, code) != 1) {
        return false;
    }
    const std::uint32_t size = load32(first + 8);
    const std::uint64_t at = std::uint64_t{sector} * 512;
    if (size == 0 || at + 12 + size > fileBytes_) {
        code = DOS_GENERAL_FAILURE;
        return false;
    }
    // The 12 bytes of the marker count too: a size of 500 fits one sector, 501 needs two.
    const auto count = static_cast<std::uint32_t>((12 + std::uint64_t{size} + 511) / 512);
    std::vector<std::uint8_t> input(std::size_t{count} * 512);
    if (file_->readSectors(sector, count, input.data(), code) != count) {
        return false;
    }
    const std::size_t grainBytes = std::size_t{sectorsPerBlock_} * 512;
    // Zeros first, so a grain that inflates to less than its full size reads as zeros past its
    // data.
    inflated_.assign(grainBytes, 0);
    bool whole = false;
#ifdef VESKA_HAVE_ZLIB
    z_stream z{};
    if (inflateInit(&z) == Z_OK) {
        z.next_in = input.data() + 12;
        z.avail_in = size;
        z.next_out = inflated_.data();
        z.avail_out = static_cast<uInt>(grainBytes);
        // avail_out is the grain's size, so output stops there and data that runs on is dropped.
        // Input that runs out with room still left in the grain and no end of stream leaves whole
        // false.
        const int ret = inflate(&z, Z_FINISH);
        // The last grain of a disk may hold less than a grain.
        whole = ret == Z_STREAM_END || (ret == Z_BUF_ERROR && z.avail_out == 0) || (ret == Z_OK && z.avail_out == 0);
        inflateEnd(&z);
    }
#endif
    // Built without zlib, whole is still false here, so no compressed grain can be read.
    if (!whole) {
        code = DOS_GENERAL_FAILURE;
        return false;
    }
    inflatedSector_ = sector;
    return true;
}

std::uint32_t VmdkDisk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                    std::uint16_t& code) {
    // The lambda serves run sectors of one grain, starting at its sector within, and returns how
    // many it got; on fewer, code is to tell why.
    return readByBlocks(
        first, count, dst, code, size_ / 512, sectorsPerBlock_,
        [&](std::uint32_t grain, std::uint32_t within, std::uint32_t run, std::uint8_t* at) -> std::uint32_t {
            // With 512 entries a table, grain 1000 is entry 488 of the table that directory entry
            // 1 points to. A directory entry of 0 means there is no such table, and where stays 0,
            // so the whole stretch reads as zeros.
            const std::uint32_t tableAt = directory_[grain / perTable_];
            std::uint32_t where = 0;
            if (tableAt != 0) {
                const std::vector<std::uint32_t>* t = table(tableAt, code);
                if (t == nullptr) {
                    return 0;
                }
                where = (*t)[grain % perTable_];
            }
            // 0: never written; 1: written as zeros.
            if (where <= 1) {
                std::memset(at, 0, std::size_t{run} * 512);
                return run;
            }
            if (compressed_) {
                if (!inflateGrain(where, code)) {
                    return 0;
                }
                std::memcpy(at, inflated_.data() + std::size_t{within} * 512, std::size_t{run} * 512);
                return run;
            }
            // An uncompressed grain lies in the file as it is, with no marker before it, so within
            // simply adds to its first sector.
            return file_->readSectors(std::uint64_t{where} + within, run, at, code);
        });
}
