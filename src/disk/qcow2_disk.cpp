/*
 * Opens a qcow2 image and serves its disk's sectors through two levels of cluster tables. Opening
 * checks the header, refuses features that cannot be read, and loads the whole L1 table. A read is
 * then handled cluster by cluster: the L1 entry gives the file offset of an L2 table, whose entry
 * leads to a plain read, a zero fill or an inflated copy. L2 tables stay cached by file offset up
 * to a byte budget, and the last inflated cluster is kept, so a read changes the object's state.
 */
#include "disk/qcow2_disk.h"

#include <algorithm>
#include <cstring>

#ifdef VESKA_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef VESKA_HAVE_ZSTD
#include <zstd.h>
#endif

#include "base/big_endian.h"

namespace {

constexpr std::uint64_t kOffsetMask = 0x00FFFFFFFFFFFE00;  // bits 9-55
// In an entry with this bit the lower bits hold a byte offset and a sector count, so kOffsetMask
// does not apply to it.
constexpr std::uint64_t kCompressed = std::uint64_t{1} << 62;
constexpr std::uint64_t kZeroCluster = 1;  // version 3
// Incompatible features read as they are (dirty, corrupt: the tables are
// what they are; the compression type: in the header); the others change
// where data lives.
constexpr std::uint64_t kExternalData = 1u << 2;
constexpr std::uint64_t kCompressionType = 1u << 3;
// Extended entries are 16 bytes, while the table code here reads 8-byte ones, so this feature is
// refused.
constexpr std::uint64_t kExtendedL2 = 1u << 4;
constexpr std::uint64_t kKnownFeatures = 0x1F;
// L2 tables kept at most; past it they are read again.
constexpr std::uint64_t kTableBudget = 64 << 20;

}  // namespace

// h is read up to byte 104, so it must hold at least 105 bytes. file is owned from the call on: it
// moves into the disk on success and is destroyed with the parameter on failure.
std::unique_ptr<Qcow2Disk> Qcow2Disk::open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                           const std::uint8_t* h, std::string& why) {
    const std::uint32_t version = loadBig32(h + 4);
    if (version != 2 && version != 3) {
        why = "qcow2 image of version " + std::to_string(version) + ": not supported";
        return nullptr;
    }
    if (loadBig64(h + 8) != 0) {
        why = "qcow2 image with a backing file: not supported";
        return nullptr;
    }
    if (loadBig32(h + 32) != 0) {
        why = "encrypted qcow2 image: not supported";
        return nullptr;
    }
    const std::uint32_t clusterBits = loadBig32(h + 20);
    const std::uint64_t size = loadBig64(h + 24);
    const std::uint32_t l1Size = loadBig32(h + 36);
    const std::uint64_t l1At = loadBig64(h + 40);
    bool zstd = false;
    if (version == 3) {
        const std::uint64_t features = loadBig64(h + 72);
        if ((features & kExternalData) != 0) {
            why = "qcow2 image with an external data file: not supported";
            return nullptr;
        }
        if ((features & kExtendedL2) != 0 || (features & ~kKnownFeatures) != 0) {
            why = "qcow2 image with features it cannot be read without: not supported";
            return nullptr;
        }
        if ((features & kCompressionType) != 0) {
            const std::uint32_t headerLength = loadBig32(h + 100);
            // The type byte exists only in a header longer than 104 bytes; without it the type is
            // 0, deflate.
            const unsigned type = headerLength > 104 ? h[104] : 0;
            if (type > 1) {
                why = "qcow2 image of compression type " + std::to_string(type) + ": not supported";
                return nullptr;
            }
            zstd = type == 1;
        }
    }
    // Clusters run from 512 bytes to 2 MB. The lower bound keeps clusterBits - 9 from wrapping,
    // and the upper one keeps shift at 39 or less.
    if (clusterBits < 9 || clusterBits > 21) {
        why = "qcow2 image: a cluster size it cannot have";
        return nullptr;
    }
    // The table is read by whole sectors, so it must start on one. Comparing l1At first keeps the
    // subtraction from wrapping, and dividing the rest by 8 avoids a product.
    if (l1At % 512 != 0 || l1At > fileBytes || (fileBytes - l1At) / 8 < l1Size) {
        why = "qcow2 image: L1 table past the end of the file";
        return nullptr;
    }
    std::unique_ptr<Qcow2Disk> disk(new Qcow2Disk());
    disk->version_ = version;
    disk->clusterBits_ = clusterBits;
    disk->zstd_ = zstd;
    disk->fileBytes_ = fileBytes;
    disk->sectorsPerBlock_ = 1u << (clusterBits - 9);
    // The disk is what the header says, and no more than its L1 table maps.
    const unsigned perTableBits = clusterBits - 3;
    // With clusterBits 16 a table has 2^13 entries, so shift is 29 and an L1 entry maps 512 MB; 20
    // entries map 10 GB. A product that would not fit in 64 bits becomes UINT64_MAX, which leaves
    // the header's size in force.
    const unsigned shift = clusterBits + perTableBits;  // the bytes an L1 entry maps, as a power of two
    const std::uint64_t mapped =
        std::uint64_t{l1Size} >= (std::uint64_t{1} << (64 - shift)) ? UINT64_MAX : std::uint64_t{l1Size} << shift;
    disk->size_ = std::min(size, mapped);
    const auto l1Sectors = static_cast<std::uint32_t>((std::uint64_t{l1Size} * 8 + 511) / 512);
    std::vector<std::uint8_t> l1(static_cast<std::size_t>(l1Sectors) * 512);
    std::uint16_t code = 0;
    const std::uint32_t got = l1Sectors == 0 ? 0 : file->readSectors(l1At / 512, l1Sectors, l1.data(), code);
    // A short read is accepted when it still covers every entry. An empty L1 table needs no read
    // and gives a disk of size 0.
    if (std::uint64_t{got} * 512 < std::uint64_t{l1Size} * 8) {
        why = "qcow2 image: its L1 table cannot be read";
        return nullptr;
    }
    disk->l1_.resize(l1Size);
    for (std::uint32_t i = 0; i < l1Size; ++i) {
        disk->l1_[i] = loadBig64(l1.data() + std::size_t{i} * 8);
    }
    disk->file_ = std::move(file);
    return disk;
}

// The pointer holds only until the next call, which may empty the cache. A table that cannot be
// read whole is not stored, so the next request for it tries the file again.
const std::vector<std::uint64_t>* Qcow2Disk::table(std::uint64_t offset, std::uint16_t& code) {
    if (auto found = tables_.find(offset); found != tables_.end()) {
        return &found->second;
    }
    const std::uint32_t clusterSectors = sectorsPerBlock_;
    std::vector<std::uint8_t> bytes(std::size_t{clusterSectors} * 512);
    if (file_->readSectors(offset / 512, clusterSectors, bytes.data(), code) != clusterSectors) {
        return nullptr;
    }
    // All tables are dropped at once rather than one by one. With 64 KB clusters 1,024 tables fit,
    // enough to map 512 GB.
    if (tableBytes_ + bytes.size() > kTableBudget) {
        tables_.clear();
        tableBytes_ = 0;
    }
    std::vector<std::uint64_t> entries(bytes.size() / 8);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = loadBig64(bytes.data() + i * 8);
    }
    tableBytes_ += bytes.size();
    return &tables_.emplace(offset, std::move(entries)).first->second;
}

bool Qcow2Disk::inflateCluster(std::uint64_t entry, std::uint16_t& code) {
    if (entry == inflatedEntry_) {
        return true;
    }
    // Forgotten before inflated_ is overwritten; otherwise a failure below would leave the old
    // entry naming a buffer that no longer holds its cluster.
    inflatedEntry_ = 0;
    // With clusterBits 16, x is 54: bits 0-53 are the byte offset and bits 54-61 the count of
    // further sectors.
    const unsigned x = 62 - (clusterBits_ - 8);
    const std::uint64_t at = entry & ((std::uint64_t{1} << x) - 1);
    // 512-byte sectors from at's own on (bits x to 61), less at's offset in the first.
    const std::uint64_t sectors = ((entry >> x) & ((std::uint64_t{1} << (62 - x)) - 1)) + 1;
    if (at >= fileBytes_) {
        code = DOS_SECTOR_NOT_FOUND;
        return false;
    }
    // For at = 1000 and a count field of 2, three sectors less 488 bytes leave 1,048 bytes, up to
    // byte 2048. This is an upper bound on the compressed data, cut at the end of the file.
    const std::uint64_t bytes = std::min(sectors * 512 - at % 512, fileBytes_ - at);
    const auto count = static_cast<std::uint32_t>((at % 512 + bytes + 511) / 512);
    std::vector<std::uint8_t> input(std::size_t{count} * 512, 0);
    const std::uint32_t got = file_->readSectors(at / 512, count, input.data(), code);
    // The last sector of a file may be cut short: what it has was delivered.
    if (got < count && !(got + 1 == count && (at / 512 + count) * 512 > fileBytes_)) {
        return false;
    }
    const std::size_t clusterBytes = std::size_t{1} << clusterBits_;
    inflated_.assign(clusterBytes, 0);
    const std::uint8_t* in = input.data() + at % 512;
    // Stays false when the library for this compression is not built in, so such a cluster fails
    // with DOS_GENERAL_FAILURE.
    bool whole = false;
    if (zstd_) {
#ifdef VESKA_HAVE_ZSTD
        // The cluster's frames, to the cluster's size and no further.
        ZSTD_DCtx* z = ZSTD_createDCtx();
        ZSTD_inBuffer src{in, static_cast<std::size_t>(bytes), 0};
        ZSTD_outBuffer dst{inflated_.data(), clusterBytes, 0};
        while (z != nullptr && dst.pos < dst.size) {
            const std::size_t ret = ZSTD_decompressStream(z, &dst, &src);
            // A result of 0 ends a frame, and the loop goes on to the next. Any other with the
            // input used up means no more output can come.
            if (ZSTD_isError(ret) || (ret != 0 && src.pos == src.size)) {
                break;
            }
        }
        whole = dst.pos == dst.size;
        ZSTD_freeDCtx(z);
#endif
    } else {
#ifdef VESKA_HAVE_ZLIB
        z_stream z{};
        // Negative window bits select raw deflate, without a zlib header or checksum.
        if (inflateInit2(&z, -15) == Z_OK) {
            z.next_in = const_cast<Bytef*>(in);
            z.avail_in = static_cast<uInt>(bytes);
            z.next_out = inflated_.data();
            z.avail_out = static_cast<uInt>(clusterBytes);
            const int ret = inflate(&z, Z_FINISH);
            // A full output buffer is what counts: the input may run past the stream's end, and
            // inflate may stop for lack of room before it sees that end.
            whole = z.avail_out == 0 && (ret == Z_STREAM_END || ret == Z_OK || ret == Z_BUF_ERROR);
            inflateEnd(&z);
        }
#endif
    }
    if (!whole) {
        code = DOS_GENERAL_FAILURE;
        return false;
    }
    inflatedEntry_ = entry;
    return true;
}

std::uint32_t Qcow2Disk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                     std::uint16_t& code) {
    const unsigned perTableBits = clusterBits_ - 3;
    return readByBlocks(
        first, count, dst, code, size_ / 512, sectorsPerBlock_,
        [&](std::uint32_t cluster, std::uint32_t within, std::uint32_t run, std::uint8_t* at) -> std::uint32_t {
            // With 64 KB clusters, cluster 20000 takes L1 entry 2 and entry 3616 of its L2 table.
            const std::uint64_t l1Index = std::uint64_t{cluster} >> perTableBits;
            // An index past the table or an L1 entry without an offset leaves entry at 0, which
            // reads as zeros below.
            const std::uint64_t l2Offset = l1Index < l1_.size() ? l1_[l1Index] & kOffsetMask : 0;
            std::uint64_t entry = 0;
            if (l2Offset != 0) {
                const std::vector<std::uint64_t>* l2 = table(l2Offset, code);
                if (l2 == nullptr) {
                    return 0;
                }
                entry = (*l2)[cluster & ((1u << perTableBits) - 1)];
            }
            // Tested before the zero flag, since bit 0 of a compressed entry is part of its
            // offset.
            if ((entry & kCompressed) != 0) {
                if (!inflateCluster(entry, code)) {
                    return 0;
                }
                std::memcpy(at, inflated_.data() + std::size_t{within} * 512, std::size_t{run} * 512);
                return run;
            }
            const std::uint64_t where = entry & kOffsetMask;
            // The flag wins over an offset: a version 3 cluster marked as zeros may still have
            // space in the file.
            if (where == 0 || (version_ == 3 && (entry & kZeroCluster) != 0)) {
                std::memset(at, 0, std::size_t{run} * 512);
                return run;
            }
            return file_->readSectors(where / 512 + within, run, at, code);
        });
}
