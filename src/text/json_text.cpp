#include "text/json_text.h"

#include <cstring>

#include "base/byte_words.h"
#include "text/name_encoding.h"

namespace {

// Whether any of the eight bytes of word needs more than copying: below
// 20h, DEL, from 80h on, '"' or '\'.
bool wordNeedsCare(std::uint64_t word) {
    const std::uint64_t below20 = (word - 0x2020202020202020u) & ~word & 0x8080808080808080u;
    return below20 != 0 || (word & 0x8080808080808080u) != 0 || wordHoldsByte(word, '"') ||
           wordHoldsByte(word, '\\') || wordHoldsByte(word, 0x7F);
}

// Characters that JSON lets pass but a terminal would obey or that turn
// text around: C1 controls and the bidirectional overrides and isolates.
bool escapedAlways(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(std::string& out, char32_t c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
}

}  // namespace

void appendJsonText(std::string& out, std::string_view text) {
    std::size_t plain = 0;  // where the run of bytes that need nothing began
    for (std::size_t i = 0; i < text.size();) {
        // Eight plain bytes at a time: most names need no escape at all.
        if (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (!wordNeedsCare(word)) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(text.data() + plain, i - plain);
        if (c >= 0x80) {
            const auto [code, length] = decodeUtf8(text.substr(i));
            if (code == 0xFFFD && length == 1) {
                out += "\xEF\xBF\xBD";  // not UTF-8
            } else if (escapedAlways(code)) {
                appendEscape(out, code);
            } else {
                out.append(text.data() + i, length);
            }
            i += length;
        } else {
            out += '\\';
            switch (c) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '\b': out += 'b'; break;
                case '\f': out += 'f'; break;
                case '\n': out += 'n'; break;
                case '\r': out += 'r'; break;
                case '\t': out += 't'; break;
                default:
                    out.pop_back();
                    appendEscape(out, c);  // another control, or DEL
            }
            ++i;
        }
        plain = i;
    }
    out.append(text.data() + plain, text.size() - plain);
}
