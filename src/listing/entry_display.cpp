#include "listing/entry_display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/short_copy.h"
#include "text/number_format.h"

Colour entryColour(const EntryRecord& e) {
    const std::uint8_t a = e.attributes;
    if (e.deleted) return Colour::darkGrey;  // dim: it is no longer there
    if (a & (ATTR_HIDDEN | ATTR_SYSTEM)) return Colour::darkGrey;
    if (a & ATTR_DIRECTORY) return Colour::lightCyan;
    if (e.hasLongName) return Colour::lightGreen;
    if (a & ATTR_READ_ONLY) return Colour::white;
    return Colour::lightGrey;
}

namespace {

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

// "MM-DD-YY  HH:MM " of a time stamp, as "%02u-%02u-%02u  %2u:%02u ".
char* dateAndTime(char* p, const Timestamp& t) {
    p = twoDigits(p, (t.date >> 5) & 15u, '0');
    *p++ = '-';
    p = twoDigits(p, t.date & 31u, '0');
    *p++ = '-';
    p = twoDigits(p, (1980u + (t.date >> 9)) % 100u, '0');
    *p++ = ' ';
    *p++ = ' ';
    p = twoDigits(p, t.time >> 11, ' ');
    *p++ = ':';
    p = twoDigits(p, (t.time >> 5) & 63u, '0');
    *p++ = ' ';
    return p;
}

// An 8.3 field right-aligned in width cells, as "%8.8s" would put it where
// a byte is a cell; on a terminal made safe first.
char* shortField(char* out, const char* field, std::size_t bytes, std::size_t width, const Screen& screen) {
    const NameEncoder& encoder = screen.encoder();
    std::string safe;
    if (screen.terminal()) {
        encoder.appendTerminalSafe(std::string_view(field, bytes), safe);
        field = safe.data();
        bytes = safe.size();
    }
    const std::size_t cells = encoder.cells(std::string_view(field, bytes));
    return padLeft(out, field, width - std::min(cells, width) + bytes, bytes);
}

}  // namespace

void printLongEntry(Screen& screen, const EntryRecord& e) {
    const bool onConsole = screen.terminal();
    // "%8.8s %3.3s   " then the size or <DIR>, then "%02u-%02u-%02u  %2u:%02u",
    // built by hand: this runs once per listed entry. The fields are padded
    // by cells.
    char line[1024];  // room for the longest name too
    char* p = line;
    const char* ext = e.shortFields + e.shortExtOffset;
    if (screen.bytesAreCells()) {
        p = padLeft(p, e.shortFields, 8, e.shortBaseLength);
        *p++ = ' ';
        p = padLeft(p, ext, 3, e.shortExtLength);
    } else {
        p = shortField(p, e.shortFields, e.shortBaseLength, 8, screen);
        *p++ = ' ';
        p = shortField(p, ext, e.shortExtLength, 3, screen);
    }
    *p++ = ' ';
    p = static_cast<char*>(std::memcpy(p, "  ", 2)) + 2;
    switch (e.attributes & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) {
        case 0: {
            char size[kMaxGroupedDigits];
            char* const end = size + sizeof size;
            const char* figure = e.size <= 0xFFFFFFFFu ? groupThousandsBackward32(static_cast<std::uint32_t>(e.size), end)
                                                       : groupThousandsBackward(e.size, end);
            p = padLeft(p, figure, 11, static_cast<std::size_t>(end - figure));
            p = static_cast<char*>(std::memcpy(p, "  ", 2)) + 2;
            break;
        }
        case ATTR_DIRECTORY: p = static_cast<char*>(std::memcpy(p, "<DIR>          ", 13)) + 13; break;
        default: break;
    }
    p = dateAndTime(p, e.modified);
    constexpr std::string_view kDeleted = " (deleted)";
    if (!onConsole && e.name.size() + kDeleted.size() < static_cast<std::size_t>(line + sizeof line - p)) {
        // The whole line in one write.
        std::memcpy(p, e.name.data(), e.name.size());
        p += e.name.size();
        if (e.deleted) {
            p = std::copy(kDeleted.begin(), kDeleted.end(), p);
        }
        *p++ = '\n';
        screen.out().write(line, static_cast<std::size_t>(p - line));
        screen.lineWritten();
        return;
    }
    if (screen.countsRows()) {
        // Only the pause on a terminal needs the line's cells.
        const std::size_t fixedCells = screen.encoder().cells(std::string_view(line, static_cast<std::size_t>(p - line)));
        screen.fitLine(fixedCells + screen.diskTextCells(e.name) + (e.deleted ? kDeleted.size() : 0));
        screen.addCells(fixedCells);
    }
    screen.out().write(line, static_cast<std::size_t>(p - line));
    screen.writeName(entryColour(e), e.name, false);
    if (e.deleted) {
        screen.out().write(kDeleted);
        screen.addCells(kDeleted.size());
    }
    screen.endLine();
}

void printWideEntry(Screen& screen, const EntryRecord& e) {
    Output& out = screen.out();
    int& wideColumn = screen.wideColumn;
    const bool directory = e.isDirectory();
    // Cells, not bytes: a CJK character takes two, a combining mark none.
    const std::size_t n = screen.diskTextCells(e.name) + (directory ? 2 : 0) + (e.deleted ? 2 : 0);
    std::size_t k = (n + 16) / 16;
    if (wideColumn != 0 && static_cast<std::size_t>(wideColumn) + k > 5) {
        out.blanks(static_cast<std::size_t>(5 - wideColumn) * 16 - 1);
        screen.addCells(static_cast<std::size_t>(5 - wideColumn) * 16 - 1);
        screen.endLine();
        wideColumn = 0;
    }
    if (k > 5) {
        k = ((k + 4) / 5) * 5;
    }
    if (e.deleted) {
        out.put('{');  // deleted: in braces
        screen.addCells(1);
    }
    screen.writeName(entryColour(e), e.name, directory);
    if (e.deleted) {
        out.put('}');
        screen.addCells(1);
    }
    wideColumn = static_cast<int>((static_cast<std::size_t>(wideColumn) + k) % 5);
    out.blanks(k * 16 - n - 1);
    screen.addCells(k * 16 - n - 1);
    if (wideColumn == 0) {
        screen.endLine();
    } else {
        out.put(' ');
        screen.addCells(1);
    }
}
