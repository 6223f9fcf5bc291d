#include "text/hex_dump.h"

#include "base/output.h"

void hexDump(const std::uint8_t* bytes, std::uint16_t count, std::uint32_t label) {
    static const char hex[] = "0123456789abcdef";
    for (unsigned off = 0; off < count; off += 16) {
        char line[80];
        int pos = 0;
        const std::uint32_t l = label + off;
        for (int shift = 28; shift >= 0; shift -= 4) {
            line[pos++] = hex[(l >> shift) & 0xF];
        }
        line[pos++] = ':';
        line[pos++] = ' ';
        line[pos++] = ' ';
        for (unsigned i = 0; i < 16; ++i) {
            if (off + i < count) {
                const std::uint8_t b = bytes[off + i];
                line[pos++] = hex[b >> 4];
                line[pos++] = hex[b & 0xF];
                line[pos++] = i == 7 ? '-' : ' ';
            } else {
                line[pos++] = ' ';
                line[pos++] = ' ';
                line[pos++] = ' ';
            }
        }
        for (int i = 0; i < 4; ++i) {
            line[pos++] = ' ';
        }
        for (unsigned i = 0; i < 16; ++i) {
            if (off + i < count) {
                const std::uint8_t b = bytes[off + i];
                line[pos++] = b < 0x20 ? '.' : static_cast<char>(b);
            } else {
                line[pos++] = ' ';
            }
        }
        line[pos++] = '\n';
        outWrite(line, static_cast<std::size_t>(pos));
    }
}
