/*
 * Turns the events of a listing into JSON records, each built as one string that ends in a line
 * feed and is written whole. begin must come first, as it keeps the drive letter that entry and
 * closing use, and beginDirectory must precede the entries whose paths it starts. The helpers
 * above the class append to the string they are given and write null where a date or time is not
 * valid. closing and error share reportedError_, so an error record written before the summary is
 * not written again by a later call of error.
 */
#include "listing/json_sink.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/break_request.h"
#include "listing/error_text.h"
#include "text/json_text.h"

namespace {

bool leapYear(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Appends v in decimal.
void appendNumber(std::string& out, std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// Writes v (below 100) as two digits at p.
char* two(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

// Writes "YYYY-MM-DD" of a DOS date word at p; null when it is no calendar
// date.
char* writeDate(char* p, std::uint16_t date) {
    // Seven bits of year from 1980, four of month, five of day: 5A21h gives 45, 1 and 1, so
    // 2025-01-01.
    const unsigned year = 1980 + (date >> 9);
    const unsigned month = (date >> 5) & 15u;
    const unsigned day = date & 31u;
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. A zero date word has month 0 and ends here.
    if (month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && leapYear(year) ? 1u : 0u)) {
        return nullptr;
    }
    // The year is at most 2107, so both halves stay below 100 as two() needs.
    p = two(p, year / 100);
    p = two(p, year % 100);
    *p++ = '-';
    p = two(p, month);
    *p++ = '-';
    return two(p, day);
}

// Appends a date as a JSON string, or null.
void appendDate(std::string& out, std::uint16_t date) {
    char text[16];
    text[0] = '"';
    char* end = writeDate(text + 1, date);
    if (end == nullptr) {
        out += "null";
        return;
    }
    *end++ = '"';
    out.append(text, static_cast<std::size_t>(end - text));
}

// Appends a time stamp as "YYYY-MM-DDTHH:MM:SS" (the 10 ms field's whole
// seconds added), with ".hh" when hundredths are asked for, and the zone
// when the volume recorded one; null when it is no calendar time.
void appendTime(std::string& out, const Timestamp& t, bool hundredths) {
    const unsigned hour = t.time >> 11;
    const unsigned minute = (t.time >> 5) & 63u;
    // The time word counts in steps of two seconds and tenMs adds up to 1.99: a field of 5 with
    // tenMs 150 is second 11, hundredths 50.
    const unsigned second = (t.time & 31u) * 2 + t.tenMs / 100u;
    char text[48];
    text[0] = '"';
    char* p = writeDate(text + 1, t.date);
    // Fields of 30 and 31 give seconds of 60 or more and are refused here. Nothing has reached out
    // yet, so null replaces the whole value.
    if (p == nullptr || hour > 23 || minute > 59 || second > 59 || t.tenMs > 199) {
        out += "null";
        return;
    }
    *p++ = 'T';
    p = two(p, hour);
    *p++ = ':';
    p = two(p, minute);
    *p++ = ':';
    p = two(p, second);
    if (hundredths) {
        *p++ = '.';
        p = two(p, t.tenMs % 100u);
    }
    // The top bit says that an offset was recorded; without it the time gets no zone.
    if ((t.utcOffset & 0x80u) != 0) {
        // Quarter hours, seven bits signed.
        int quarters = t.utcOffset & 0x7F;
        // Sign extension of the seven bits: F0h leaves 112, which becomes -16 quarters, or -240
        // minutes, written "-04:00".
        if (quarters >= 64) quarters -= 128;
        const int minutes = quarters * 15;
        const auto magnitude = static_cast<unsigned>(minutes < 0 ? -minutes : minutes);
        *p++ = minutes < 0 ? '-' : '+';
        p = two(p, magnitude / 60);
        *p++ = ':';
        p = two(p, magnitude % 60);
    }
    *p++ = '"';
    out.append(text, static_cast<std::size_t>(p - text));
}

void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    out += '"';
}

// True when the 8.3 name's bytes are GBK text that the table maps whole:
// otherwise its UTF-8 form holds a U+FFFD that stands for something else.
bool shortNameMapsWhole(const std::array<std::uint8_t, 11>& raw) {
    // Index 7 is the last byte of the base, so a lead byte there would wrongly pair with the first
    // byte of the extension.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] < 0x80) continue;
        if (i + 1 >= raw.size() || i == 7 || gbkPairCodePoint(raw[i], raw[i + 1]) == 0) {
            return false;  // a lead without its trail (the base and extension are apart), or unmapped
        }
        // Steps over the trail byte, which may itself be 80h or above and must not be tested as a
        // lead.
        ++i;
    }
    return true;
}

}  // namespace

void writeJsonError(Output& out, const PendingError& errors, char drive) {
    std::string line = "{\"type\":\"error\",\"message\":";
    appendJsonString(line, plainErrorText(errors, drive));
    // The sector key appears only for a failed read; other errors carry the message alone.
    if (const std::optional<PendingError::ReadFailure>& failure = errors.readFailure()) {
        line += ",\"sector\":";
        appendNumber(line, failure->sector);
    }
    line += "}\n";
    out.write(line);
}

void JsonSink::begin(const ListingStart& start) {
    drive_ = start.drive.empty() ? 'C' : start.drive[0];
    std::string& l = line_;
    l = "{\"type\":\"volume\",\"drive\":\"";
    l += drive_;
    l += "\",\"file_system\":";
    appendJsonString(l, start.facts.fileSystem);
    l += ",\"label\":";
    // A missing label and an empty one both give null; otherwise the UTF-8 form is preferred where
    // there is one.
    if (start.label == nullptr || start.label->text.empty()) {
        l += "null";
    } else {
        appendJsonString(l, start.label->utf8.empty() ? start.label->text : start.label->utf8);
    }
    // The high word comes first: 1234ABCDh gives "1234-ABCD". The text takes 21 characters and its
    // terminator.
    char serial[24];
    std::snprintf(serial, sizeof serial, ",\"serial\":\"%04X-%04X\"", start.serialNumber >> 16, start.serialNumber & 0xFFFF);
    l += serial;
    l += ",\"bytes_per_sector\":";
    appendNumber(l, start.facts.bytesPerSector);
    l += ",\"cluster_size\":";
    appendNumber(l, start.facts.clusterBytes);
    l += ",\"clusters\":";
    appendNumber(l, start.facts.clusters);
    l += ",\"free_bytes\":";
    // The driver counts the free space before begin because wantsFreeSpaceAtBegin returns true; 0
    // is written if the figure is absent.
    appendNumber(l, start.freeSpace ? start.freeSpace->bytes : 0);
    l += ",\"partition\":";
    // The partition and the container are read only here, so their setters must be called before
    // begin.
    if (!partition_) {
        l += "null";
    } else {
        l += "{\"scheme\":";
        appendJsonString(l, partition_->scheme);
        l += ",\"number\":";
        appendNumber(l, partition_->number);
        l += ",\"first_sector\":";
        appendNumber(l, partition_->firstSector);
        l += ",\"sectors\":";
        appendNumber(l, partition_->sectors);
        l += '}';
    }
    l += ",\"container\":";
    if (container_.empty()) {
        l += "null";
    } else {
        appendJsonString(l, container_);
    }
    l += "}\n";
    out_.write(l);
}

void JsonSink::beginDirectory(std::string_view path, std::string_view utf8Path) {
    directory_.assign(utf8Path.empty() ? path : utf8Path);
    // Replacing single bytes is enough in UTF-8, where 5Ch never occurs inside a longer character.
    // "\A\B" ends up as "/A/B/".
    for (char& c : directory_) {
        if (c == '\\') c = '/';
    }
    if (directory_ != "/") {  // only the root's path ends in its separator
        directory_ += '/';
    }
    // Escaped once for all its entries.
    std::string escaped;
    // Escaping must follow the change of separators, or the backslashes it adds would become
    // slashes too.
    appendJsonText(escaped, directory_);
    directory_ = std::move(escaped);
}

void JsonSink::entry(const EntryRecord& e) {
    if (e.dotEntry) {
        return;
    }
    std::string& l = line_;
    l = "{\"type\":\"entry\",\"drive\":\"";
    l += drive_;
    const std::string& name = e.utf8Name.empty() ? e.name : e.utf8Name;
    l += "\",\"path\":\"";
    l += directory_;
    // Appends without quotes, since the directory and the name form one JSON string; directory_ is
    // already escaped and must not be escaped again.
    appendJsonText(l, name);
    l += '"';
    l += ",\"name\":";
    appendJsonString(l, name);
    if (!e.nameUnits.empty()) {
        // The name as stored, where its text had to stand in for a unit.
        l += ",\"name_utf16\":\"";
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (const std::uint16_t u : e.nameUnits) {
            // Four hex digits a unit, highest first, so the units can be split apart again without
            // a separator.
            for (int shift = 12; shift >= 0; shift -= 4) l += kDigits[(u >> shift) & 15];
        }
        l += '"';
    }
    l += ",\"short_name\":";
    if (e.hasShortName) {
        if (encoder_.keepsUtf8()) {
            shortName_.clear();  // GBK in the run: UTF-8 in the record
            utf8Encoder().appendShortName(std::string_view(e.shortName, e.shortNameLength), shortName_);
            appendJsonString(l, shortName_);
        } else {
            appendJsonString(l, std::string_view(e.shortName, e.shortNameLength));
        }
        // All 11 stored bytes go out as 22 hex digits, so a reader can recover a name that its
        // text does not represent exactly.
        if (!shortNameMapsWhole(e.shortRaw)) {
            l += ",\"short_name_hex\":";
            appendHex(l, e.shortRaw.data(), e.shortRaw.size());
        }
    } else {
        l += "null";
    }
    l += e.isDirectory() ? ",\"dir\":true,\"size\":" : ",\"dir\":false,\"size\":";
    appendNumber(l, e.size);
    l += ",\"attributes\":\"";
    static constexpr std::pair<std::uint8_t, char> kLetters[] = {
        {ATTR_READ_ONLY, 'R'}, {ATTR_HIDDEN, 'H'}, {ATTR_SYSTEM, 'S'}, {ATTR_DIRECTORY, 'D'}, {ATTR_ARCHIVE, 'A'}};
    // The letters keep the table's order whatever bits are set: read-only with archive gives "RA",
    // and no known bit gives an empty string.
    for (const auto& [bit, letter] : kLetters) {
        if ((e.attributes & bit) != 0) l += letter;
    }
    l += "\",\"modified\":";
    appendTime(l, e.modified, false);
    l += ",\"created\":";
    appendTime(l, e.created, true);
    l += ",\"accessed\":";
    // Without a recorded access time only the date is written, so the value does not pretend to be
    // midnight.
    if (e.accessedTime) {
        appendTime(l, e.accessed, false);
    } else {
        appendDate(l, e.accessed.date);
    }
    l += ",\"first_cluster\":";
    appendNumber(l, e.firstCluster);
    // The key is present only on deleted entries; readers must take its absence as false.
    if (e.deleted) {
        l += ",\"deleted\":true";
    }
    l += "}\n";
    out_.write(l);
}

void JsonSink::error(const PendingError& errors, char drive) {
    // Only the record is held back when closing has written it; the message on standard error
    // still follows.
    if (!reportedError_) {
        writeJsonError(out_, errors, drive);
        reportedError_ = true;
    }
    ScriptSink::error(errors, drive);
}

void JsonSink::closing(const ListingTotals& totals, const FreeSpace&) {
    // A pending error takes precedence over a break, so at most one error record comes from here,
    // ahead of the summary.
    if (errors_.pending()) {
        writeJsonError(out_, errors_, drive_);
        reportedError_ = true;
    } else if (breakRequested()) {
        out_.write("{\"type\":\"error\",\"message\":\"user break: the listing is incomplete\"}\n");
    }
    std::string& l = line_;
    l = "{\"type\":\"summary\",\"files\":";
    appendNumber(l, totals.files);
    l += ",\"dirs\":";
    appendNumber(l, totals.directories);
    l += ",\"bytes\":";
    appendNumber(l, totals.bytes);
    l += "}\n";
    out_.write(l);
}
