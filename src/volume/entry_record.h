#pragma once
// One directory entry as a file system's reader yields it: every field
// decoded, names in the run's character set. The walks, the listing and its
// forms read this record and nothing of the slots it came from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Attribute bits (the same on FAT and exFAT).
constexpr std::uint8_t ATTR_READ_ONLY = 0x01;
constexpr std::uint8_t ATTR_HIDDEN = 0x02;
constexpr std::uint8_t ATTR_SYSTEM = 0x04;
constexpr std::uint8_t ATTR_VOLUME_ID = 0x08;
constexpr std::uint8_t ATTR_DIRECTORY = 0x10;
constexpr std::uint8_t ATTR_ARCHIVE = 0x20;

/// Room for an 8.3 display form: eleven bytes of three UTF-8 bytes each, the
/// dot and the terminator.
constexpr std::size_t kMaxShortNameBytes = 11 * 3 + 2;

/// A time stamp as the volume stores it: the DOS date and time words (local
/// time of the writer, two-second steps) and, where the format has them, the
/// 10-millisecond units beyond the two seconds.
struct Timestamp {
    std::uint16_t date = 0;  ///< bits 15-9 year - 1980, 8-5 month, 4-0 day
    std::uint16_t time = 0;  ///< bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
    std::uint8_t tenMs = 0;  ///< 0-199
    /// exFAT's zone field: bit 7 set when bits 0-6 hold the offset from UTC
    /// in quarter hours (signed); 0 where the format has none (FAT).
    std::uint8_t utcOffset = 0;
};

/// The fields of an entry that copy as plain bytes, in one block: holding
/// a directory to sort copies every entry, and a block copies in a few moves
/// where field by field takes a hundred instructions.
struct EntryFields {
    bool hasLongName = false;
    /// False on a volume without 8.3 names (exFAT): the 8.3 forms are empty
    /// and only the name is matched.
    bool hasShortName = true;
    /// The 8.3 display form: "NAME.EXT", or "NAME" without an extension
    /// (empty on a volume without 8.3 names: exFAT);
    /// NUL bytes after it up to the 16th, so that it can be tested a word at
    /// a time.
    char shortName[kMaxShortNameBytes] = {};
    /// The same with a final dot when there is no extension ("NAME.").
    char matchName[kMaxShortNameBytes] = {};
    std::uint8_t shortNameLength = 0;  ///< of shortName
    bool hasExtension = false;
    /// The 8.3 name's two fields as the listing's columns show them: each up
    /// to a NUL byte, trailing blanks kept; the base from the start of
    /// shortFields, the extension from shortExtOffset.
    char shortFields[11 * 3] = {};
    std::uint8_t shortBaseLength = 0;
    std::uint8_t shortExtOffset = 8;
    std::uint8_t shortExtLength = 0;

    /// The 8.3 name's eleven bytes as stored (FAT).
    std::array<std::uint8_t, 11> shortRaw = {};

    std::string_view shortBase() const { return std::string_view(shortFields, shortBaseLength); }
    std::string_view shortExt() const { return std::string_view(shortFields + shortExtOffset, shortExtLength); }
    std::uint8_t attributes = 0;
    /// "." or "..": the entries that lead back, never walked into.
    bool dotEntry = false;
    std::uint64_t size = 0;
    Timestamp modified;
    Timestamp created;
    /// The last access: a date on FAT; on exFAT a time of day and zone too
    /// (accessedTime).
    Timestamp accessed;
    bool accessedTime = false;
    std::uint32_t firstCluster = 0;
    /// exFAT: the bytes the entry's clusters hold (a directory's length),
    /// and whether they lie side by side without a FAT chain.
    std::uint64_t dataLength = 0;
    bool contiguous = false;
    /// Read from a slot the volume marks as deleted.
    bool deleted = false;

    /// A subdirectory: the directory bit without the volume-label bit.
    bool isDirectory() const { return (attributes & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) == ATTR_DIRECTORY; }
    /// A file: neither bit.
    bool isFile() const { return (attributes & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) == 0; }
};

struct EntryRecord : EntryFields {
    /// The name as listed and matched: the long name, or the 8.3 display
    /// form when there is none.
    std::string name;
    /// The name in UTF-8, exactly, where the run keeps it (keepsUtf8 of its
    /// character set) and it differs from name; empty otherwise.
    std::string utf8Name;
    /// The name's UTF-16 units as stored, kept only where decoding them lost
    /// something (a lone surrogate became U+FFFD); empty otherwise.
    std::vector<std::uint16_t> nameUnits;
};
