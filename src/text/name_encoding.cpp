/*
 * Converts names between UTF-16 units, code points, GBK and UTF-8, measures them in terminal cells
 * and replaces or drops what a terminal should not receive. Code points are the middle form:
 * decodeUtf16 produces them and an encoder's append writes them out. The UTF-8 readers all step
 * through decodeUtf8, which consumes at least one byte, so their loops end on any input. It
 * reports a bad byte as FFFDh with length 1, which differs from a real U+FFFD, three bytes long.
 * GBK is read back through a reverse table built on first use.
 */
#include "text/name_encoding.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include <cstddef>

#include "text/cell_width_table.h"
#include "text/gbk_table.h"

// Counts the units before the terminator, but returns that count only if a surrogate without its
// partner is among them, otherwise 0.
std::size_t unitsWithLoneSurrogate(std::span<const std::uint16_t> units) {
    bool lone = false;
    std::size_t i = 0;
    for (; i < units.size() && units[i] != 0; ++i) {
        const std::uint16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;  // a pair
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            lone = true;
        }
    }
    return lone ? i : 0;
}

// Never writes more code points than there are units, so room for units.size() entries at out is
// enough. Stops at a 0 unit or at the end of the span, whichever comes first.
std::size_t decodeUtf16(std::span<const std::uint16_t> units, char32_t* out) {
    const std::size_t count = units.size();
    const std::uint16_t* in = units.data();
    // Most names are plain units up to their terminator: copied in a tight
    // loop, which the rest continues from at the first surrogate.
    std::size_t i = 0;
    for (; i < count; ++i) {
        const std::uint16_t u = in[i];
        // One comparison covers the whole surrogate range, as the 16-bit subtraction wraps: D800h
        // gives 0 and DFFFh 7FFh, while 0041h gives 2841h and passes.
        if (u == 0 || static_cast<std::uint16_t>(u - 0xD800u) < 0x800u) {
            break;
        }
        out[i] = u;
    }
    // Up to here each unit gave one code point, so both positions are equal; from now on a pair
    // makes n fall behind i.
    std::size_t n = i;
    for (; i < count; ++i) {
        const char32_t u = in[i];
        if (u == 0) {
            break;  // the terminator
        }
        if (u - 0xD800u >= 0x800u) {  // not a surrogate: most units of every name
            out[n++] = u;
        } else if (u <= 0xDBFF && i + 1 < count && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83Dh, DE00h gives 10000h + F400h + 200h = 1F600h.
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
    // The mask keeps the index in range but also drops the bits above 16, so callers must sort out
    // code points above FFFFh first.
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
    // the string's room is never zero-filled. (ASCII names never come here:
    // the directory layer copies them as they are.)
    constexpr std::size_t kPiece = 256;
    // Two bytes is the most one code point takes, so a full piece always fits.
    char buffer[2 * kPiece];
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        std::size_t n = 0;
        for (const char32_t c : text.subspan(at, std::min(kPiece, text.size() - at))) {
            if (c > 0xFFFF) {
                // Two underscores, as many as the units the character takes in UTF-16.
                buffer[n++] = '_';
                buffer[n++] = '_';
            } else {
                n += static_cast<std::size_t>(gbkBytes(c, buffer + n));
            }
        }
        out.append(buffer, n);
    }
}

const NameEncoder& gbkEncoder() {
    static const GbkEncoder encoder;
    return encoder;
}

const NameEncoder& gbkAsciiTerminalEncoder() {
    static const GbkEncoder encoder(true);
    return encoder;
}

const NameEncoder& gbkKeepingUtf8Encoder() {
    static const GbkEncoder encoder(false, true);
    return encoder;
}

const NameEncoder& utf8Encoder() {
    static const Utf8Encoder encoder;
    return encoder;
}

namespace {

// The table run backwards, built on first use: GBK code to code point (all
// mappings lie at or below FFFFh). Where two code points share a code, the
// lower wins.
const std::array<std::uint16_t, 65536>& gbkToUnicode() {
    // The table takes 128 KB, so it is built on the heap and not on the stack. Initialising a
    // local static runs once, even with several threads.
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::uint16_t, 65536>>();
        t->fill(0);
        // Ascending order together with the test for a free entry lets the lower code point win.
        // ASCII is left out, since it is never a pair.
        for (std::uint32_t u = 0x80; u <= 0xFFFF; ++u) {
            const std::uint16_t code = kGbkPages[kGbkPageIndex[u >> 8]][u & 0xFF];
            if (code != 0 && (*t)[code] == 0) {
                (*t)[code] = static_cast<std::uint16_t>(u);
            }
        }
        return t;
    }();
    return *table;
}

}  // namespace

char32_t gbkPairCodePoint(std::uint8_t lead, std::uint8_t trail) {
    // Trail bytes run from 40h to FEh without 7Fh, so a trail may well be an ASCII letter. Within
    // these ranges, 0 still means a pair without a character.
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE || trail == 0x7F) {
        return 0;
    }
    return gbkToUnicode()[static_cast<std::size_t>(lead) << 8 | trail];
}

void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        const char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 2);
    } else if (c < 0x10000) {
        // For example 20ACh becomes E2h 82h ACh: 4, 6 and 6 bits from the top. Surrogates are not
        // refused here, so the caller must not pass them.
        const char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 3);
    } else {
        const char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        out.append(b, 4);
    }
}

// text must not be empty, as its first byte is read before any length test.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = b(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length;
    char32_t c;
    char32_t least;
    // C0h and C1h are left out because they could only begin an overlong form. least is the
    // smallest code point that needs the given length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    // A cut or broken sequence uses up its first byte only, so reading resumes at the next byte
    // and a good character there is not lost.
    if (text.size() < length) {
        return {0xFFFD, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        c = (c << 6) | (b(i) & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0h 80h 80h is an overlong 0, EDh A0h 80h is the
    // surrogate D800h, and F4h 90h 80h 80h is 110000h, past the end of Unicode.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {0xFFFD, 1};
    }
    return {c, length};
}

void appendCodePoints(std::string_view text, std::u32string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = decodeUtf8(text.substr(i));
        out += c;
        i += length;
    }
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<std::uint8_t>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto [c, length] = decodeUtf8(text.substr(i));
        if (c == 0xFFFD && length == 1) {
            return false;
        }
        i += length;
    }
    return true;
}

int cellWidth(char32_t c) {
    if (c < 0x300) {
        return 1;  // nothing below U+0300 is wide or of no width
    }
    const auto in = [c](const CellRange* first, std::size_t count) {
        const CellRange* last = first + count;
        // Finds the first range that begins after c; only the one before it can hold c. This needs
        // the ranges sorted and disjoint.
        const CellRange* it =
            std::upper_bound(first, last, c, [](char32_t v, const CellRange& r) { return v < r.first; });
        return it != first && c <= std::prev(it)->last;
    };
    // Tested first, so a character in both tables has no width.
    if (in(kZeroWidth, kZeroWidthCount)) {
        return 0;
    }
    return in(kWide, kWideCount) ? 2 : 1;
}

void Utf8Encoder::append(std::span<const char32_t> text, std::string& out) const {
    for (const char32_t c : text) {
        appendUtf8(c, out);
    }
}

void Utf8Encoder::appendShortName(std::string_view bytes, std::string& out) const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            continue;
        }
        // A byte that begins no known pair becomes one U+FFFD, and the next byte is read afresh:
        // 81h, 30h gives U+FFFD and then '0'.
        const char32_t c =
            i + 1 < bytes.size() ? gbkPairCodePoint(lead, static_cast<std::uint8_t>(bytes[i + 1])) : 0;
        if (c != 0) {
            ++i;
        }
        appendUtf8(c != 0 ? c : 0xFFFD, out);
    }
}

std::size_t Utf8Encoder::cells(std::string_view text) const {
    std::size_t n = 0;
    unsigned char all = 0;
    for (const char c : text) all |= static_cast<unsigned char>(c);
    // The OR of all bytes reaches 80h only if some byte does, so one test settles the common case.
    if (all < 0x80) {
        return text.size();  // ASCII: a byte a cell
    }
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<std::uint8_t>(text[i]) < 0x80) {
            ++n;
            ++i;
            continue;
        }
        const auto [c, length] = decodeUtf8(text.substr(i));
        n += static_cast<std::size_t>(cellWidth(c));
        i += length;
    }
    return n;
}

namespace {

bool isControlOrBidi(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

void Utf8Encoder::appendTerminalSafe(std::string_view text, std::string& out) const {
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = decodeUtf8(text.substr(i));
        // Each bad byte gets its own '?', while a properly encoded U+FFFD is copied.
        if (isControlOrBidi(c) || (c == 0xFFFD && length == 1)) {
            out += '?';
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

void GbkEncoder::appendTerminalSafe(std::string_view text, std::string& out) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Control characters are dropped here without a '?', unlike in the UTF-8 version.
        if (c < 0x20) {
            continue;
        }
        if (c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        if (c == 0x7F || asciiTerminal_) {
            out += '?';  // DEL; or a byte the terminal's locale cannot show
            continue;
        }
        // At the end of the text the trail counts as 0, which fails the range test below and gives
        // '?'.
        const unsigned char trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Only the ranges are checked, not whether the pair has a character. The trail is copied
        // with its lead, so it is not judged as a byte of its own.
        if (c >= 0x81 && c <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
            out += static_cast<char>(c);
            out += static_cast<char>(trail);
            ++i;
        } else {
            // Only the lead is used up; the next byte goes through the tests above, so a control
            // character after a stray lead is still dropped.
            out += '?';
        }
    }
}
