/*
 * Formats bytes as fixed-width text lines, building each line in a stack buffer and passing it to
 * the output with one write. Empty input writes nothing.
 */
#include "text/hex_dump.h"

#include "base/output.h"

void hexDump(Output& out, std::span<const std::uint8_t> bytes, std::uint32_t label, bool highBytesAsDots,
             bool forTerminal) {
    const std::size_t count = bytes.size();
    static const char hex[] = "0123456789abcdef";
    for (std::size_t off = 0; off < count; off += 16) {
        // A line fills this exactly: 8 label digits, 3 for the colon and blanks, 48 for the hex
        // part, 4 blanks, 16 characters and the newline make 80. Widening any part needs a larger
        // buffer.
        char line[80];
        int pos = 0;
        const std::uint32_t l = label + static_cast<std::uint32_t>(off);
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
                // Missing bytes of a short last line still take three columns, so its characters
                // line up with those above.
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
                const bool dot = b < 0x20 || (highBytesAsDots && b >= 0x80) || (forTerminal && b == 0x7F);
                line[pos++] = dot ? '.' : static_cast<char>(b);
            } else {
                line[pos++] = ' ';
            }
        }
        line[pos++] = '\n';
        out.write(line, static_cast<std::size_t>(pos));
    }
}
