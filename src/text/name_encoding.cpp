#include "text/name_encoding.h"

#include "text/gbk_table.h"

std::size_t decodeUtf16(std::span<const std::uint16_t> units, char32_t* out) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            out[n++] = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out[n++] = 0xFFFD;
        } else {
            out[n++] = u;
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
    const std::size_t at = out.size();
    out.resize(at + text.size() * 2);
    char* p = out.data() + at;
    for (const char32_t c : text) {
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c > 0xFFFF) {
            *p++ = '_';
            *p++ = '_';
        } else {
            p += gbkBytes(c, p);
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

const NameEncoder& gbkEncoder() {
    static const GbkEncoder encoder;
    return encoder;
}
