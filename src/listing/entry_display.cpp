#include "listing/entry_display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/little_endian.h"
#include "base/byte_words.h"
#include "base/short_copy.h"
#include "text/number_format.h"

Colour entryColour(const EntryInfo& e) {
    const std::uint8_t a = e.attributes();
    if (a & (ATTR_HIDDEN | ATTR_SYSTEM)) return Colour::darkGrey;
    if (a & ATTR_DIRECTORY) return Colour::lightCyan;
    if (e.hasLongName) return Colour::lightGreen;
    if (a & ATTR_READ_ONLY) return Colour::white;
    return Colour::lightGrey;
}

namespace {

// Room for an 8.3 field of up to eight bytes in any character set.
constexpr std::size_t kFieldBytes = 8 * 3 + 1;

// The fixed-width 8.3 fields as the raw entry holds them; on a terminal
// made safe first (up to a NUL byte). In UTF-8 the code page 936 bytes are
// converted; cells says how many terminal cells the field takes.
void copyField(char* out, std::size_t& cells, const std::uint8_t* field, std::size_t width, bool onConsole,
               const NameEncoder& encoder) {
    const char* text = reinterpret_cast<const char*>(field);
    std::uint8_t all = 0;
    for (std::size_t i = 0; i < width; ++i) all |= field[i];
    if (!onConsole && (all < 0x80 || encoder.charset() == Charset::gbk)) {
        // Bytes as they are: a byte a cell.
        std::memcpy(out, text, width);
        out[width] = 0;
        cells = strnlen(text, width);
        return;
    }
    if (encoder.charset() == Charset::gbk) {
        std::string safe;
        appendTerminalSafe(std::string_view(text, strnlen(text, width)), safe);
        std::memcpy(out, safe.data(), safe.size());
        out[safe.size()] = 0;
        cells = safe.size();
        return;
    }
    std::string converted;
    encoder.appendShortName(std::string_view(text, strnlen(text, width)), converted);
    std::string safe;
    if (onConsole) {
        appendTerminalSafe(converted, safe, Charset::utf8);
    } else {
        safe = std::move(converted);
    }
    std::memcpy(out, safe.data(), safe.size());
    out[safe.size()] = 0;
    cells = encoder.cells(safe);
}

// Appends text right-aligned in width columns (never cut), like "%*s".
char* padLeft(char* out, const char* text, std::size_t width, std::size_t n) {
    for (std::size_t i = n; i < width; ++i) *out++ = ' ';
    copyShort(out, text, n);
    return out + n;
}


// "00" to "99".
constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// Appends a number of at most two digits (v below 100), "%02u" or "%2u".
char* twoDigits(char* out, unsigned v, char pad) {
    std::memcpy(out, kPairs.data() + 2 * v, 2);
    if (v < 10) {
        *out = pad;
    }
    return out + 2;
}

// The 8.3 fields as they are, up to a NUL byte, right-aligned: "%8.8s %3.3s".
char* rawFields(char* out, const std::uint8_t* raw) {
    for (const std::size_t width : {std::size_t{8}, std::size_t{3}}) {
        const std::size_t n = bytesBeforeZero(raw, width);
        for (std::size_t i = n; i < width; ++i) *out++ = ' ';
        copyShort(out, raw, n);
        out += n;
        *out++ = ' ';
        raw += width;
    }
    return out;
}

}  // namespace

void printLongEntry(Screen& screen, const EntryInfo& e) {
    const bool onConsole = screen.terminal();
    // "%8.8s %3.3s   " then the size or <DIR>, then "%02u-%02u-%02u  %2u:%02u",
    // built by hand: this runs once per listed entry. The fields are padded
    // by cells.
    char line[1024];  // room for the longest name too
    char* p = line;
    const NameWords words = nameWords(e.entry.data() + DIR_Name);
    const bool ascii = ((words.low | words.high) & 0x8080808080808080u) == 0;
    if (!onConsole && (ascii || screen.encoder().charset() == Charset::gbk)) {
        p = rawFields(p, e.entry.data() + DIR_Name);  // a byte a cell: as they are
    } else {
        char name[kFieldBytes];
        char ext[kFieldBytes];
        std::size_t nameCells = 0;
        std::size_t extCells = 0;
        copyField(name, nameCells, e.entry.data() + DIR_Name, 8, onConsole, screen.encoder());
        copyField(ext, extCells, e.entry.data() + DIR_Name + 8, 3, onConsole, screen.encoder());
        const std::size_t nameBytes = std::strlen(name);
        const std::size_t extBytes = std::strlen(ext);
        p = padLeft(p, name, 8 - std::min<std::size_t>(nameCells, 8) + nameBytes, nameBytes);
        *p++ = ' ';
        p = padLeft(p, ext, 3 - std::min<std::size_t>(extCells, 3) + extBytes, extBytes);
        *p++ = ' ';
    }
    p = static_cast<char*>(std::memcpy(p, "  ", 2)) + 2;
    switch (e.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) {
        case 0: {
            char size[kMaxGroupedDigits];
            char* const end = size + sizeof size;
            const char* figure = groupThousandsBackward(load32(e.entry.data() + DIR_FileSize), end);
            p = padLeft(p, figure, 11, static_cast<std::size_t>(end - figure));
            p = static_cast<char*>(std::memcpy(p, "  ", 2)) + 2;
            break;
        }
        case ATTR_DIRECTORY: p = static_cast<char*>(std::memcpy(p, "<DIR>          ", 13)) + 13; break;
        default: break;
    }
    const std::uint16_t date = load16(e.entry.data() + DIR_WrtDate);
    const std::uint16_t time = load16(e.entry.data() + DIR_WrtTime);
    p = twoDigits(p, (date >> 5) & 15u, '0');
    *p++ = '-';
    p = twoDigits(p, date & 31u, '0');
    *p++ = '-';
    p = twoDigits(p, (1980u + (date >> 9)) % 100u, '0');
    *p++ = ' ';
    *p++ = ' ';
    p = twoDigits(p, time >> 11, ' ');
    *p++ = ':';
    p = twoDigits(p, (time >> 5) & 63u, '0');
    *p++ = ' ';
    if (!onConsole && e.name.size() < static_cast<std::size_t>(line + sizeof line - p)) {
        // The whole line in one write.
        std::memcpy(p, e.name.data(), e.name.size());
        p += e.name.size();
        *p++ = '\n';
        screen.out().write(line, static_cast<std::size_t>(p - line));
        screen.lineWritten();
        return;
    }
    screen.out().write(line, static_cast<std::size_t>(p - line));
    screen.writeName(entryColour(e), e.name, false);
    screen.endLine();
}

void printWideEntry(Screen& screen, const EntryInfo& e) {
    Output& out = screen.out();
    int& wideColumn = screen.wideColumn;
    const bool directory = (e.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) == ATTR_DIRECTORY;
    // Cells, not bytes: a CJK character takes two, a combining mark none.
    const std::size_t n = screen.encoder().cells(e.name) + (directory ? 2 : 0);
    std::size_t k = (n + 16) / 16;
    if (wideColumn != 0 && static_cast<std::size_t>(wideColumn) + k > 5) {
        out.blanks(static_cast<std::size_t>(5 - wideColumn) * 16 - 1);
        screen.endLine();
        wideColumn = 0;
    }
    if (k > 5) {
        k = ((k + 4) / 5) * 5;
    }
    screen.writeName(entryColour(e), e.name, directory);
    wideColumn = static_cast<int>((static_cast<std::size_t>(wideColumn) + k) % 5);
    out.blanks(k * 16 - n - 1);
    if (wideColumn == 0) {
        screen.endLine();
    } else {
        out.put(' ');
    }
}
