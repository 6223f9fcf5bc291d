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
// The one's complement of the bytes' sum, the checksum field counted as 0.
std::uint32_t checksum(const std::uint8_t* p, std::size_t n, std::size_t field) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < field || i >= field + 4) sum += p[i];
    }
    return ~sum;
}

}  // namespace

std::vector<std::uint8_t> dynamicVhd(const std::vector<std::uint8_t>& disk, const VhdLayout& layout) {
    const std::uint64_t size = (disk.size() + 511) / 512 * 512;
    const std::uint32_t entries = static_cast<std::uint32_t>((size + layout.blockBytes - 1) / layout.blockBytes);
    const std::uint32_t sectorsPerBlock = layout.blockBytes / 512;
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
    std::vector<std::uint8_t> out(footer, footer + 512);
    out.insert(out.end(), header, header + 1024);
    const std::uint64_t tableBytes = (std::uint64_t{entries} * 4 + 511) / 512 * 512;
    out.resize(static_cast<std::size_t>(tableAt + tableBytes), 0);
    for (std::uint32_t b = 0; b < entries; ++b) {
        const std::uint64_t from = std::uint64_t{b} * layout.blockBytes;
        std::vector<std::uint8_t> data(layout.blockBytes, 0);
        if (from < disk.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(layout.blockBytes, disk.size() - from));
            std::copy_n(disk.begin() + static_cast<std::ptrdiff_t>(from), n, data.begin());
        }
        const bool empty = std::all_of(data.begin(), data.end(), [](std::uint8_t c) { return c == 0; });
        if (layout.sparse && empty) {
            putBig32(out.data() + tableAt + std::size_t{b} * 4, 0xFFFFFFFF);
            continue;
        }
        putBig32(out.data() + tableAt + std::size_t{b} * 4, static_cast<std::uint32_t>(out.size() / 512));
        std::vector<std::uint8_t> bitmap(bitmapBytes, 0);
        for (std::uint32_t s = 0; s < sectorsPerBlock; ++s) {
            const bool zeros = std::all_of(data.begin() + s * 512, data.begin() + (s + 1) * 512,
                                           [](std::uint8_t c) { return c == 0; });
            if (!layout.sectorBitmaps || !zeros) {
                bitmap[s / 8] = static_cast<std::uint8_t>(bitmap[s / 8] | (0x80u >> (s % 8)));
            } else {
                std::fill(data.begin() + s * 512, data.begin() + (s + 1) * 512, 0xEE);  // not to be read
            }
        }
        out.insert(out.end(), bitmap.begin(), bitmap.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    out.insert(out.end(), footer, footer + 512);
    return out;
}

std::uint64_t vhdTableOffset(const std::vector<std::uint8_t>& vhd) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | vhd[512 + 16 + i];
    return v;
}
