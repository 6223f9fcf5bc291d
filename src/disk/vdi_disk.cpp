/*
 * Turns sectors of the virtual disk into sectors of the image file through a block map held in
 * memory. open checks the header fields, then their bounds, then loads the whole map, and takes
 * over the file last, so a disk it returns is ready to read. Reads are divided at block borders by
 * readByBlocks, and the function passed to it either fills zeros or computes the place in the
 * file.
 */
#include "disk/vdi_disk.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "disk/block_runs.h"

namespace {

constexpr std::uint32_t kSignature = 0xBEDA107F;
constexpr std::uint32_t kNotAllocated = 0xFFFFFFFF;
constexpr std::uint32_t kZeroBlock = 0xFFFFFFFE;
constexpr std::uint32_t kTypeNormal = 1;
constexpr std::uint32_t kTypeFixed = 2;
constexpr std::uint32_t kTypeDifferencing = 4;

}  // namespace

std::unique_ptr<VdiDisk> VdiDisk::open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                       const std::uint8_t* h, std::string& why) {
    // Only the upper 16 bits of the version count: 00010001h and 00010000h both pass.
    if (load32(h + 0x40) != kSignature || load32(h + 0x44) >> 16 != 1) {
        why = "VDI image: a header version other than 1";
        return nullptr;
    }
    const std::uint32_t type = load32(h + 0x4C);
    if (type == kTypeDifferencing) {
        why = "VDI differencing image: not supported";
        return nullptr;
    }
    if (type != kTypeNormal && type != kTypeFixed) {
        why = "VDI image of type " + std::to_string(type) + ": not supported";
        return nullptr;
    }
    const std::uint32_t mapAt = load32(h + 0x154);
    const std::uint32_t dataAt = load32(h + 0x158);
    const std::uint32_t sectorSize = load32(h + 0x168);
    const std::uint64_t size = load64(h + 0x170);
    const std::uint32_t blockBytes = load32(h + 0x178);
    const std::uint32_t extra = load32(h + 0x17C);
    const std::uint32_t blocks = load32(h + 0x180);
    // Whole multiples of 512 let each offset become a sector number without loss, and a block of
    // at least 512 bytes keeps sectorsPerBlock_ from being 0.
    if (sectorSize != 512 || blockBytes < 512 || blockBytes > (256u << 20) || (blockBytes & (blockBytes - 1)) != 0 ||
        extra % 512 != 0 || extra > (256u << 20) || mapAt % 512 != 0 || dataAt % 512 != 0) {
        why = "VDI image: a sector, block or offset size it cannot have";
        return nullptr;
    }
    // The first test keeps the subtraction from wrapping. Dividing the room left avoids a product
    // that could overflow, and ties the memory taken for the map to the file's real length.
    if (mapAt > fileBytes || (fileBytes - mapAt) / 4 < blocks) {
        why = "VDI image: block map past the end of the file";
        return nullptr;
    }
    std::unique_ptr<VdiDisk> disk(new VdiDisk());
    disk->sectorsPerBlock_ = blockBytes / 512;
    disk->extraSectors_ = extra / 512;
    disk->dataSector_ = dataAt / 512;
    disk->fixed_ = type == kTypeFixed;
    // The disk is what the header says, and no more than the map holds.
    disk->size_ = std::min<std::uint64_t>(size, std::uint64_t{blocks} * blockBytes);
    // Rounded up to whole sectors: 1000 blocks need 4000 bytes, so 8 sectors.
    const auto mapSectors = static_cast<std::uint32_t>((std::uint64_t{blocks} * 4 + 511) / 512);
    std::vector<std::uint8_t> map(static_cast<std::size_t>(mapSectors) * 512, 0xFF);
    std::uint16_t code = 0;
    const std::uint32_t got = mapSectors == 0 ? 0 : file->readSectors(mapAt / 512, mapSectors, map.data(), code);
    // Whole sectors only: a map cut short by the end of the file is damage.
    if (std::uint64_t{got} * 512 < std::uint64_t{blocks} * 4) {
        why = "VDI image: its block map cannot be read";
        return nullptr;
    }
    disk->map_.resize(blocks);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        disk->map_[b] = load32(map.data() + std::size_t{b} * 4);
    }
    disk->file_ = std::move(file);
    return disk;
}

std::uint32_t VdiDisk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                   std::uint16_t& code) {
    // No sector below size_ / 512 lies outside map_, because open capped size_ at what the map
    // covers.
    return readByBlocks(first, count, dst, code, size_ / 512, sectorsPerBlock_,
                        [&](std::uint32_t block, std::uint32_t within, std::uint32_t run, std::uint8_t* at) {
                            const std::uint32_t where = map_[block];
                            // The marks must be caught before the arithmetic below, which would
                            // take them for huge block numbers.
                            if (where == kNotAllocated || where == kZeroBlock) {
                                std::memset(at, 0, std::size_t{run} * 512);
                                return run;
                            }
                            // Each stored block is its extra sectors and then its data. With 2048
                            // sectors a block, no extra, data from sector 4096, block 3 and within
                            // 5, this gives 4096 + 3 * 2048 + 5 = 10245.
                            const std::uint64_t from = dataSector_ +
                                                       std::uint64_t{where} * (sectorsPerBlock_ + extraSectors_) +
                                                       extraSectors_ + within;
                            return file_->readSectors(from, run, at, code);
                        });
}
