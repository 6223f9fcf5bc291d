/*
 * Writes one entry as a detailed line or as a cell of the wide form, and ends lines with the pause
 * in mind. Both forms take the name from ShownName and, on a terminal, send it in colour through
 * writeDiskText, which drops control bytes. Line ends go through endLine, which advances lineCount
 * when PAUSE is set, while wideColumn carries the position in the row from one wide entry to the
 * next.
 */
#include "veska/veskasub/entry_display.h"

#include <cstring>

#include "base/option_flags.h"
#include "base/output.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "fat/disk_bytes.h"
#include "text/gbk_convert.h"
#include "text/number_format.h"

unsigned lineCount = 0;
std::int16_t wideColumn = 0;

void endLine() {
    if (optionSet(CONSOLE_OUT)) {
        console().write("\r\n", 2);
    } else {
        outChar('\n');
    }
    if (!optionSet(PAUSE)) {
        return;
    }
    const unsigned height = static_cast<unsigned>(savedScreenRows);
    // With 25 rows the prompt follows the 24th line, when lineCount is 23; the two increments then
    // bring it back to 0. The test for height >= 2 keeps the unsigned subtraction from wrapping.
    if (height >= 2 && lineCount == height - 2) {
        outText("Press any key to continue . . .");
        // Flushed so that the prompt is out before readKey waits.
        outFlush();
        if (console().readKey() == KEY_ESC) {
            setOptionFlag(USER_BREAK);
        }
        outChar('\n');
        lineCount = (lineCount + 1) % height;
    }
    lineCount = height != 0 ? (lineCount + 1) % height : 0;
}

std::uint8_t entryColour(const EntryInfo* e) {
    // The first match wins: a hidden directory is dark grey, and a read-only file with a long name
    // is light green, not white.
    const std::uint8_t a = e->entry[DIR_Attr];
    if (a & (ATTR_HIDDEN | ATTR_SYSTEM)) return COLOUR_DARK_GREY;
    if (a & ATTR_DIRECTORY) return COLOUR_LIGHT_CYAN;
    if (e->longName != nullptr) return COLOUR_LIGHT_GREEN;
    if (a & ATTR_READ_ONLY) return COLOUR_WHITE;
    return COLOUR_LIGHT_GREY;
}

void writeDiskText(const char* text, std::size_t n) {
    if (!optionSet(CONSOLE_OUT)) {
        outWrite(text, n);
        return;
    }
    std::size_t start = 0;
    // Writes the stretches between control bytes, so "A", 1Bh, "B" goes out as "A" and then "B".
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x20) {
            console().write(text + start, i - start);
            start = i + 1;
        }
    }
    console().write(text + start, n - start);
}

namespace {

// The fixed-width 8.3 fields as the raw entry holds them; on a terminal the
// bytes below 20h are dropped first.
void copyField(char* out, const std::uint8_t* field, std::size_t width) {
    // out needs width + 1 bytes. On a terminal a zero byte ends the field; otherwise it is copied,
    // and padLeft's strlen stops at it later.
    std::size_t k = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = static_cast<char>(field[i]);
        if (optionSet(CONSOLE_OUT) && static_cast<unsigned char>(c) < 0x20) {
            if (c == 0) break;
            continue;
        }
        out[k++] = c;
    }
    out[k] = 0;
}

// The name as shown: the long name in GBK, or the 8.3 display form.
struct ShownName {
    // text points into this object or into the entry, so a ShownName must not be copied and must
    // not outlive e.
    explicit ShownName(const EntryInfo* e) {
        if (e->longName != nullptr) {
            length = ucs2ToGbkInto(e->longName, converted, sizeof converted);
            text = converted;
        } else {
            text = e->name;
            length = std::strlen(text);
        }
    }
    char converted[2 * kMaxLongNameUnits + 1];  // every long name fits whole
    const char* text;
    std::size_t length;
};

// Appends text right-aligned in width columns (never cut), like "%*s".
char* padLeft(char* out, const char* text, std::size_t width) {
    const std::size_t n = std::strlen(text);
    for (std::size_t i = n; i < width; ++i) *out++ = ' ';
    std::memcpy(out, text, n);
    return out + n;
}

// Appends a number of at most two digits, "%02u" or "%2u".
char* twoDigits(char* out, unsigned v, char pad) {
    *out++ = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : pad;
    *out++ = static_cast<char>('0' + v % 10);
    return out;
}

}  // namespace

void printLongEntry(const EntryInfo* e) {
    char name[9];
    char ext[4];
    copyField(name, e->entry + DIR_Name, 8);
    copyField(ext, e->entry + DIR_Name + 8, 3);
    // "%8.8s %3.3s   " then the size or <DIR>, then "%02u-%02u-%02u  %2u:%02u",
    // built by hand: this runs once per listed entry.
    char line[80];
    char* p = padLeft(line, name, 8);
    *p++ = ' ';
    p = padLeft(p, ext, 3);
    p = static_cast<char*>(std::memcpy(p, "   ", 3)) + 3;
    switch (e->entry[DIR_Attr] & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) {
        case 0:
            p = padLeft(p, groupThousands(load32(e->entry + DIR_FileSize)), 11);
            p = static_cast<char*>(std::memcpy(p, "  ", 2)) + 2;
            break;
        // "<DIR>" and eight blanks make 13 bytes, as wide as the 11 size columns and their two
        // blanks.
        case ATTR_DIRECTORY: p = static_cast<char*>(std::memcpy(p, "<DIR>          ", 13)) + 13; break;
        default: break;
    }
    // The date packs years since 1980, month and day into 7, 4 and 5 bits: 586Fh prints as
    // "03-15-24". The time 48A0h prints as " 9:05"; its low five bits are not shown.
    const std::uint16_t date = load16(e->entry + DIR_WrtDate);
    const std::uint16_t time = load16(e->entry + DIR_WrtTime);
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
    outWrite(line, static_cast<std::size_t>(p - line));
    const ShownName shown(e);
    if (optionSet(CONSOLE_OUT)) {
        console().setColour(entryColour(e));
        writeDiskText(shown.text, shown.length);
        console().setColour(COLOUR_LIGHT_GREY);
    } else {
        outWrite(shown.text, shown.length);
    }
    endLine();
}

void printWideEntry(const EntryInfo* e) {
    const ShownName shown(e);
    const bool directory = (e->entry[DIR_Attr] & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) == ATTR_DIRECTORY;
    const std::size_t n = shown.length + (directory ? 2 : 0);
    // Counts cells of 16 columns with at least one blank after the name: 15 characters take one
    // cell, 16 take two.
    std::size_t k = (n + 16) / 16;
    if (wideColumn != 0 && wideColumn + k > 5) {
        // Fills the row up to column 79: with three cells used, 31 blanks follow.
        outBlanks(static_cast<std::size_t>(5 - wideColumn) * 16 - 1);
        endLine();
        wideColumn = 0;
    }
    if (k > 5) {
        // A name longer than a row takes whole rows, so 90 characters need 6 cells and get 10, and
        // the next entry starts on a new line.
        k = ((k + 4) / 5) * 5;
    }
    if (optionSet(CONSOLE_OUT)) {
        console().setColour(entryColour(e));
        if (directory) console().write("[", 1);
        writeDiskText(shown.text, shown.length);
        if (directory) console().write("]", 1);
        console().setColour(COLOUR_LIGHT_GREY);
    } else {
        if (directory) outChar('[');
        outWrite(shown.text, shown.length);
        if (directory) outChar(']');
    }
    wideColumn = static_cast<std::int16_t>((wideColumn + k) % 5);
    outBlanks(k * 16 - n - 1);
    if (wideColumn == 0) {
        endLine();
    } else {
        outChar(' ');
    }
}
