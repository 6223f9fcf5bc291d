/*
 * Wraps raw disk bytes, in memory, in three container formats: a dynamic VHD and a qcow2 image
 * with big-endian fields, and a VDI with little-endian ones. Each builder rounds the disk up to
 * whole 512-byte sectors, writes its header and an empty table, then walks the disk block by block
 * through blockOf. A block of zeros can be left to a table mark, while others are appended and
 * their place recorded in the table. The output vector grows during that walk and may move, so
 * table writes start afresh from out.data() instead of keeping a pointer.
 */
#include "container_builder.h"

#include <algorithm>
#include <cstring>

namespace {

void putBig32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
void putBig64(std::uint8_t* p, std::uint64_t v) {
    putBig32(p, static_cast<std::uint32_t>(v >> 32));
    putBig32(p + 4, static_cast<std::uint32_t>(v));
}
// Block b of disk, blockBytes long (zeros past the disk's end).
std::vector<std::uint8_t> blockOf(const std::vector<std::uint8_t>& disk, std::uint32_t b, std::uint32_t blockBytes) {
    // Widened to 64 bits before multiplying, so that high block numbers don't wrap: block 2048 of
    // 2 MiB begins at 4 GiB.
    const std::uint64_t from = std::uint64_t{b} * blockBytes;
    std::vector<std::uint8_t> data(blockBytes, 0);
    // Without this test, disk.size() - from would wrap round for a block wholly past the end.
    if (from < disk.size()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blockBytes, disk.size() - from));
        std::copy_n(disk.begin() + static_cast<std::ptrdiff_t>(from), n, data.begin());
    }
    return data;
}

bool allZeros(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t c) { return c == 0; });
}

// n bytes from p at the end of out.
void append(std::vector<std::uint8_t>& out, const std::uint8_t* p, std::size_t n) {
    // p must not point into out, as the resize may move its buffer.
    const std::size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, p, n);
}

// The one's complement of the bytes' sum, the checksum field counted as 0.
std::uint32_t checksum(const std::uint8_t* p, std::size_t n, std::size_t field) {
    // Skipping the field's four bytes gives the same result whether or not the checksum has been
    // stored yet.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < field || i >= field + 4) sum += p[i];
    }
    return ~sum;
}

}  // namespace

std::vector<std::uint8_t> dynamicVhd(const std::vector<std::uint8_t>& disk, const VhdLayout& layout) {
    // A disk of 1,000 bytes becomes 1,024; blockOf supplies the zeros that were added.
    const std::uint64_t size = (disk.size() + 511) / 512 * 512;
    const std::uint32_t entries = static_cast<std::uint32_t>((size + layout.blockBytes - 1) / layout.blockBytes);
    const std::uint32_t sectorsPerBlock = layout.blockBytes / 512;
    // One bit per sector, rounded up to bytes and then to whole sectors: a 2 MiB block has 4,096
    // sectors and so 512 bitmap bytes, and a 512-byte block still takes a full sector.
    const std::uint32_t bitmapBytes = ((sectorsPerBlock + 7) / 8 + 511) / 512 * 512;
    std::uint8_t footer[512] = {};
    std::memcpy(footer, "conectix", 8);
    putBig32(footer + 8, 2);            // features: reserved bit
    putBig32(footer + 12, 0x00010000);  // version 1.0
    putBig64(footer + 16, 512);         // the dynamic header
    std::memcpy(footer + 28, "vska", 4);
    std::memcpy(footer + 36, "Wi2k", 4);
    putBig64(footer + 40, size);
    putBig64(footer + 48, size);
    putBig32(footer + 60, 3);  // dynamic
    // Summed once the other fields are in place; the same footer then serves for both the copy at
    // the front and the one at the end.
    putBig32(footer + 64, checksum(footer, 512, 64));
    std::uint8_t header[1024] = {};
    std::memcpy(header, "cxsparse", 8);
    putBig64(header + 8, ~std::uint64_t{0});
    const std::uint64_t tableAt = 512 + 1024;
    putBig64(header + 16, tableAt);
    putBig32(header + 24, 0x00010000);
    putBig32(header + 28, entries);
    putBig32(header + 32, layout.blockBytes);
    putBig32(header + 36, checksum(header, 1024, 36));
    std::vector<std::uint8_t> out;
    append(out, footer, sizeof footer);
    append(out, header, sizeof header);
    // The table is padded to a whole sector, which keeps the blocks after it on sector boundaries:
    // 3 entries take 12 bytes and are given 512.
    const std::uint64_t tableBytes = (std::uint64_t{entries} * 4 + 511) / 512 * 512;
    out.resize(static_cast<std::size_t>(tableAt + tableBytes), 0);
    for (std::uint32_t b = 0; b < entries; ++b) {
        std::vector<std::uint8_t> data = blockOf(disk, b, layout.blockBytes);
        const bool empty = allZeros(data.data(), data.size());
        if (layout.sparse && empty) {
            putBig32(out.data() + tableAt + std::size_t{b} * 4, 0xFFFFFFFF);
            continue;
        }
        // The entry is the sector number of the block's bitmap, not of its data. The division is
        // exact, since all that is appended comes in multiples of 512 bytes. With a one-sector
        // table the first block is at sector (1536 + 512) / 512 = 4.
        putBig32(out.data() + tableAt + std::size_t{b} * 4, static_cast<std::uint32_t>(out.size() / 512));
        std::vector<std::uint8_t> bitmap(bitmapBytes, 0);
        for (std::uint32_t s = 0; s < sectorsPerBlock; ++s) {
            const bool zeros = allZeros(data.data() + std::size_t{s} * 512, 512);
            if (!layout.sectorBitmaps || !zeros) {
                // The highest bit stands for the first sector: sector 9 is bit 0x40 of byte 1.
                bitmap[s / 8] = static_cast<std::uint8_t>(bitmap[s / 8] | (0x80u >> (s % 8)));
            } else {
                // With filler in place of zeros, a reader that ignores the bitmap returns wrong
                // bytes instead of passing by luck.
                std::fill(data.begin() + s * 512, data.begin() + (s + 1) * 512, 0xEE);  // not to be read
            }
        }
        append(out, bitmap.data(), bitmap.size());
        append(out, data.data(), data.size());
    }
    append(out, footer, sizeof footer);
    return out;
}

std::uint64_t vhdTableOffset(const std::vector<std::uint8_t>& vhd) {
    std::uint64_t v = 0;
    // The dynamic header follows the 512-byte footer copy, and its table offset is at byte 16,
    // big-endian. vhd must hold at least 536 bytes.
    for (int i = 0; i < 8; ++i) v = (v << 8) | vhd[512 + 16 + i];
    return v;
}

namespace {

void putLittle32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> vdiImage(const std::vector<std::uint8_t>& disk, const VdiLayout& layout) {
    const std::uint64_t size = (disk.size() + 511) / 512 * 512;
    const auto blocks = static_cast<std::uint32_t>((size + layout.blockBytes - 1) / layout.blockBytes);
    const std::uint32_t mapAt = 512;
    // The data begins on the sector boundary after the map: with 3 blocks the map ends at 524, so
    // the data starts at 1024.
    const std::uint32_t dataAt = static_cast<std::uint32_t>((mapAt + std::uint64_t{blocks} * 4 + 511) / 512 * 512);
    std::vector<std::uint8_t> out(dataAt, 0);
    const char text[] = "<<< Oracle VM VirtualBox Disk Image >>>\n";
    std::memcpy(out.data(), text, sizeof text - 1);
    putLittle32(out.data() + 0x40, 0xBEDA107F);
    putLittle32(out.data() + 0x44, 0x00010001);
    putLittle32(out.data() + 0x48, 0x190);
    putLittle32(out.data() + 0x4C, layout.fixed ? 2 : 1);
    putLittle32(out.data() + 0x154, mapAt);
    putLittle32(out.data() + 0x158, dataAt);
    putLittle32(out.data() + 0x168, 512);
    putLittle32(out.data() + 0x170, static_cast<std::uint32_t>(size));
    putLittle32(out.data() + 0x174, static_cast<std::uint32_t>(size >> 32));
    putLittle32(out.data() + 0x178, layout.blockBytes);
    putLittle32(out.data() + 0x17C, layout.extraBytes);
    putLittle32(out.data() + 0x180, blocks);
    std::uint32_t allocated = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::vector<std::uint8_t> data = blockOf(disk, b, layout.blockBytes);
        const bool empty = allZeros(data.data(), data.size());
        // A fixed image stores every block, zeros included, so its map holds no marks.
        if (!layout.fixed && empty) {
            putLittle32(out.data() + mapAt + std::size_t{b} * 4, layout.markZeroBlocks ? 0xFFFFFFFE : 0xFFFFFFFF);
            continue;
        }
        // The map holds the block's rank among those stored, not a file offset. If only blocks 0
        // and 2 have data, the map reads 0, 0xFFFFFFFF, 1, and rank n lies at dataAt + n *
        // (extraBytes + blockBytes).
        putLittle32(out.data() + mapAt + std::size_t{b} * 4, allocated++);
        out.insert(out.end(), layout.extraBytes, 0xEE);  // not to be read
        append(out, data.data(), data.size());
    }
    // The count of stored blocks is known only after the loop.
    putLittle32(out.data() + 0x184, allocated);
    return out;
}

std::vector<std::uint8_t> qcow2Image(const std::vector<std::uint8_t>& disk, const Qcow2Layout& layout,
                                     Qcow2Places* places) {
    const std::uint64_t clusterBytes = std::uint64_t{1} << layout.clusterBits;
    // Table entries are 8 bytes: 16 cluster bits give 65,536-byte clusters and 8,192 entries, so
    // one L2 table maps 512 MiB.
    const std::uint64_t perTable = clusterBytes / 8;
    const std::uint64_t size = (disk.size() + 511) / 512 * 512;
    const std::uint64_t clusters = (size + clusterBytes - 1) / clusterBytes;
    const std::uint64_t l1Size = (clusters + perTable - 1) / perTable;
    const std::uint64_t l1Clusters = (l1Size * 8 + clusterBytes - 1) / clusterBytes;
    const std::uint64_t l1At = clusterBytes;
    // The header has cluster 0 to itself and the L1 table starts at cluster 1. From here on out
    // grows by whole clusters, so out.size() is always a valid cluster offset.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(clusterBytes * (1 + l1Clusters)), 0);
    std::memcpy(out.data(), "QFI\xFB", 4);
    putBig32(out.data() + 4, layout.version);
    putBig32(out.data() + 20, layout.clusterBits);
    putBig64(out.data() + 24, size);
    putBig32(out.data() + 36, static_cast<std::uint32_t>(l1Size));
    putBig64(out.data() + 40, l1At);
    // These fields lie past the version 2 header. An order of 4 means refcounts of 2^4 = 16 bits.
    if (layout.version == 3) {
        putBig32(out.data() + 96, 4);    // refcount order
        putBig32(out.data() + 100, 104); // header length
    }
    // Each L2 table right before the clusters it maps.
    for (std::uint64_t t = 0; t < l1Size; ++t) {
        const std::uint64_t tableAt = out.size();
        out.resize(static_cast<std::size_t>(tableAt + clusterBytes), 0);
        // Bit 63 says that the refcount is exactly one, so the cluster may be written in place.
        putBig64(out.data() + l1At + t * 8, tableAt | (std::uint64_t{1} << 63));
        // An empty disk has no L2 table, and then places is left as the caller set it.
        if (t == 0 && places != nullptr) {
            places->l1 = l1At;
            places->firstL2 = tableAt;
        }
        for (std::uint64_t k = 0; k < perTable && t * perTable + k < clusters; ++k) {
            const std::uint64_t c = t * perTable + k;
            std::vector<std::uint8_t> data = blockOf(disk, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(clusterBytes));
            if (allZeros(data.data(), data.size())) {
                if (layout.markZeroClusters) {
                    // Bit 0 alone means "reads as zeros" with no cluster behind it; an entry left
                    // at 0 is merely unallocated.
                    putBig64(out.data() + tableAt + k * 8, 1);
                }
                continue;
            }
            // The size before the append is the offset at which the data lands.
            putBig64(out.data() + tableAt + k * 8, out.size() | (std::uint64_t{1} << 63));
            append(out, data.data(), data.size());
        }
    }
    return out;
}
