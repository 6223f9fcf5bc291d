/*
 * Finds data in two steps: a table gives each block's place in the file, and a bitmap at the front
 * of the block tells which of its sectors are stored. open goes from the footer to the dynamic
 * header to the table, which it keeps in memory. Bitmaps are loaded only when a read needs them,
 * one at a time, so even a read changes the object's state.
 */
#include "disk/vhd_disk.h"

#include <algorithm>
#include <cstring>

#include "base/big_endian.h"
#include "disk/block_runs.h"

namespace {

constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;
constexpr std::uint32_t kDiskDynamic = 3;
constexpr std::uint32_t kDiskDifferencing = 4;

}  // namespace

std::unique_ptr<VhdDisk> VhdDisk::open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                       const std::uint8_t* footer, std::string& why) {
    const std::uint32_t type = loadBig32(footer + 60);
    if (type == kDiskDifferencing) {
        why = "VHD differencing image: not supported";
        return nullptr;
    }
    if (type != kDiskDynamic) {
        why = "VHD image of disk type " + std::to_string(type) + ": not supported";
        return nullptr;
    }
    const std::uint64_t headerAt = loadBig64(footer + 16);
    std::uint8_t header[1024];
    std::uint16_t code = 0;
    // The order matters: alignment and bounds come before the read, and headerAt is compared with
    // fileBytes before it is subtracted from it. The signature is looked at only once both sectors
    // have arrived.
    if (headerAt % 512 != 0 || headerAt > fileBytes || fileBytes - headerAt < sizeof header ||
        file->readSectors(headerAt / 512, 2, header, code) != 2 || std::memcmp(header, "cxsparse", 8) != 0) {
        why = "VHD dynamic image: no dynamic header where its footer says";
        return nullptr;
    }
    const std::uint64_t tableAt = loadBig64(header + 16);
    const std::uint32_t entries = loadBig32(header + 28);
    const std::uint32_t blockBytes = loadBig32(header + 32);
    if (blockBytes < 512 || blockBytes > (256u << 20) || (blockBytes & (blockBytes - 1)) != 0) {
        why = "VHD dynamic image: a block size that is no power of two from 512 bytes to 256 MB";
        return nullptr;
    }
    // Entries take 4 bytes each. Holding their number to the room left in the file also limits the
    // memory the table can take.
    if (tableAt % 512 != 0 || tableAt > fileBytes || (fileBytes - tableAt) / 4 < entries) {
        why = "VHD dynamic image: block table past the end of the file";
        return nullptr;
    }
    std::unique_ptr<VhdDisk> disk(new VhdDisk());
    // Worked through for the bitmap size below: a 2 MB block has 4096 sectors, so 512 bytes of
    // bits, so one bitmap sector. Both divisions round up, so even a block of one sector has a
    // bitmap sector.
    disk->sectorsPerBlock_ = blockBytes / 512;
    // One bit a sector, in whole sectors.
    disk->bitmapSectors_ = ((disk->sectorsPerBlock_ + 7) / 8 + 511) / 512;
    // The disk is what the footer says, and no more than the table holds.
    disk->size_ = std::min<std::uint64_t>(loadBig64(footer + 48), std::uint64_t{entries} * blockBytes);
    // 130 entries take 520 bytes and so 2 sectors.
    const std::uint32_t tableSectors = static_cast<std::uint32_t>((std::uint64_t{entries} * 4 + 511) / 512);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(tableSectors) * 512);
    if (tableSectors != 0 && file->readSectors(tableAt / 512, tableSectors, table.data(), code) != tableSectors) {
        // The table's last sector may be cut short by the end of the file.
        if (file->readSectors(tableAt / 512, tableSectors - 1, table.data(), code) != tableSectors - 1) {
            why = "VHD dynamic image: its block table cannot be read";
            return nullptr;
        }
    }
    disk->table_.resize(entries);
    for (std::uint32_t b = 0; b < entries; ++b) {
        disk->table_[b] = loadBig32(table.data() + std::size_t{b} * 4);
    }
    // The bitmap has the same size for each block, so one buffer serves them all and loadBitmap
    // overwrites it in place.
    disk->bitmap_.resize(std::size_t{disk->bitmapSectors_} * 512);
    disk->file_ = std::move(file);
    return disk;
}

bool VhdDisk::loadBitmap(std::uint32_t block, std::uint16_t& code) {
    // Several runs within one block cost a single bitmap read. The caller must have ruled out
    // kNoBlock, since the table entry is used as a sector number below.
    if (bitmapBlock_ == block) {
        return true;
    }
    // Forgotten before the read, because a failed read may leave the buffer partly overwritten.
    // Were the old number kept, a later call for that block would accept the mixed bytes as its
    // bitmap.
    bitmapBlock_ = UINT32_MAX;
    if (file_->readSectors(table_[block], bitmapSectors_, bitmap_.data(), code) != bitmapSectors_) {
        return false;
    }
    bitmapBlock_ = block;
    return true;
}

std::uint32_t VhdDisk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                   std::uint16_t& code) {
    // size_ was capped at what the table covers, so sectors below this limit have an entry in
    // table_.
    return readByBlocks(first, count, dst, code, size_ / 512, sectorsPerBlock_,
                        [&](std::uint32_t block, std::uint32_t within, std::uint32_t run, std::uint8_t* at) {
                            if (table_[block] == kNoBlock) {
                                std::memset(at, 0, std::size_t{run} * 512);
                                return run;
                            }
                            if (!loadBitmap(block, code)) {
                                // Nothing of this run was delivered, and code already holds the
                                // bitmap read's failure. The u suffix keeps the return type the
                                // same as that of the other returns, which the lambda's deduced
                                // type requires.
                                return 0u;
                            }
                            // Sectors the bitmap has, as one read each run of
                            // them; the others zeros.
                            const auto present = [this](std::uint32_t k) {
                                // The highest bit comes first: sector 10 is in byte 1 under mask
                                // 20h.
                                return (bitmap_[k / 8] & (0x80u >> (k % 8))) != 0;
                            };
                            // Each pass takes the longest stretch of equal bits. Bits 1 1 0 0 0 1
                            // 1 1 become a read of 2 sectors, 3 sectors of zeros and a read of 3.
                            for (std::uint32_t k = 0; k < run;) {
                                std::uint32_t end = k + 1;
                                const bool has = present(within + k);
                                while (end < run && present(within + end) == has) {
                                    ++end;
                                }
                                if (has) {
                                    // The table entry points at the bitmap, so the data begins
                                    // bitmapSectors_ later: entry 1000, one bitmap sector, within
                                    // 8 and k 2 give sector 1011.
                                    const std::uint64_t from = std::uint64_t{table_[block]} + bitmapSectors_ + within + k;
                                    const std::uint32_t got = file_->readSectors(from, end - k, at + std::size_t{k} * 512, code);
                                    if (got != end - k) {
                                        // The k sectors before this stretch are already in place,
                                        // so they count as delivered together with what this read
                                        // got.
                                        return k + got;
                                    }
                                } else {
                                    std::memset(at + std::size_t{k} * 512, 0, std::size_t{end - k} * 512);
                                }
                                k = end;
                            }
                            return run;
                        });
}
