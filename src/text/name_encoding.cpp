#include "text/name_encoding.h"

#include <algorithm>

#include <cstddef>

#include "text/gbk_table.h"

std::size_t decodeUtf16(std::span<const std::uint16_t> units, char32_t* out) {
    const std::size_t count = units.size();
    const std::uint16_t* in = units.data();
    // Most names are plain units up to their terminator: copied in a tight
    // loop, which the rest continues from at the first surrogate.
    std::size_t i = 0;
    for (; i < count; ++i) {
        const std::uint16_t u = in[i];
        if (u == 0 || static_cast<std::uint16_t>(u - 0xD800u) < 0x800u) {
            break;
        }
        out[i] = u;
    }
    std::size_t n = i;
    for (; i < count; ++i) {
        const char32_t u = in[i];
        if (u == 0) {
            break;  // the terminator
        }
        if (u - 0xD800u >= 0x800u) {  // not a surrogate: most units of every name
            out[n++] = u;
        } else if (u <= 0xDBFF && i + 1 < count && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            out[n++] = 0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else {
            out[n++] = 0xFFFD;
        }
    }
    return n;
}

int gbkBytes(char32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    const std::uint16_t code = kGbkPages[kGbkPageIndex[(codePoint >> 8) & 0xFF]][codePoint & 0xFF];
    if (code == 0) {
        out[0] = '_';
        return 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

void GbkEncoder::append(std::span<const char32_t> text, std::string& out) const {
    // Encoded into a buffer on the stack a piece at a time, then appended:
    // the string's room is never zero-filled.
    constexpr std::size_t kPiece = 256;
    char buffer[2 * kPiece];
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        const std::span<const char32_t> piece = text.subspan(at, std::min(kPiece, text.size() - at));
        // Copied as ASCII, as most names are, and done again with the table
        // when a code point was not.
        char32_t all = 0;
        std::size_t n = 0;
        for (const char32_t c : piece) {
            all |= c;
            buffer[n++] = static_cast<char>(c);
        }
        if (all >= 0x80) {
            n = 0;
            for (const char32_t c : piece) {
                if (c > 0xFFFF) {
                    buffer[n++] = '_';
                    buffer[n++] = '_';
                } else {
                    n += static_cast<std::size_t>(gbkBytes(c, buffer + n));
                }
            }
        }
        out.append(buffer, n);
    }
}

const NameEncoder& gbkEncoder() {
    static const GbkEncoder encoder;
    return encoder;
}
