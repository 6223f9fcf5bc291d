/*
 * Converts 0-terminated 16-bit text to GBK, each unit on its own through a two-step table. One
 * function allocates for the worst case, the other fills the caller's buffer and cuts the text
 * where room runs out.
 */
#include "text/gbk_convert.h"

#include "text/gbk_table.h"

std::uint16_t ucs2Length(const std::uint16_t* text) {
    std::uint16_t n = 0;
    // Without the stop at FFFFh the 16-bit counter would wrap to 0 and go on.
    while (n != 0xFFFF && text[n] != 0) {
        ++n;
    }
    return n;
}

int ucs2CharToGbk(std::uint16_t unit, char* out) {
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    // The high byte picks the page and the low byte the entry: 4E2Dh reads entry 2Dh of the page
    // for 4Eh.
    const std::uint16_t code = kGbkPages[kGbkPageIndex[unit >> 8]][unit & 0xFF];
    if (code == 0) {
        out[0] = '_';
        return 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

char* ucs2ToGbk(const std::uint16_t* text) {
    const std::uint16_t n = ucs2Length(text);
    char* buffer = new char[2 * static_cast<std::size_t>(n) + 1];
    std::size_t written = 0;
    for (std::uint16_t i = 0; i < n; ++i) {
        written += static_cast<std::size_t>(ucs2CharToGbk(text[i], buffer + written));
    }
    buffer[written] = 0;
    return buffer;
}

std::uint16_t ucs2ToGbkInto(const std::uint16_t* text, char* buffer, std::uint16_t capacity) {
    unsigned written = 0;
    const unsigned limit = static_cast<unsigned>(capacity) - 1;  // room for the NUL
    for (std::uint16_t i = 0; i != 0xFFFF && text[i] != 0; ++i) {
        // Two bytes are asked for even before an ASCII unit: with capacity 4 the limit is 3, and
        // the loop stops after two ASCII bytes.
        if (written + 2 > limit) {
            break;
        }
        const std::uint16_t unit = text[i];
        if (unit < 0x80) {
            buffer[written++] = static_cast<char>(unit);
        } else {
            written += static_cast<unsigned>(ucs2CharToGbk(unit, buffer + written));
        }
    }
    buffer[written] = 0;
    return static_cast<std::uint16_t>(written);
}
