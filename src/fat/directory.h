#pragma once
// FAT directories: handles that read 32-byte slots and assemble long names,
// and the generic pattern walk over a directory tree.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "fat/volume.h"

// Short entry fields (byte offsets).
constexpr unsigned DIR_Name = 0;
constexpr unsigned DIR_Attr = 11;
constexpr unsigned DIR_FstClusHI = 20;
constexpr unsigned DIR_WrtTime = 22;
constexpr unsigned DIR_WrtDate = 24;
constexpr unsigned DIR_FstClusLO = 26;
constexpr unsigned DIR_FileSize = 28;
// Long-name entry fields.
constexpr unsigned LDIR_Ord = 0;
constexpr unsigned LDIR_Chksum = 13;

constexpr std::uint8_t ATTR_READ_ONLY = 0x01;
constexpr std::uint8_t ATTR_HIDDEN = 0x02;
constexpr std::uint8_t ATTR_SYSTEM = 0x04;
constexpr std::uint8_t ATTR_VOLUME_ID = 0x08;
constexpr std::uint8_t ATTR_DIRECTORY = 0x10;
constexpr std::uint8_t ATTR_LONG_NAME = 0x0F;
constexpr std::uint8_t LAST_LONG_ENTRY = 0x40;
constexpr std::uint8_t SLOT_END = 0x00;
constexpr std::uint8_t SLOT_DELETED = 0xE5;

constexpr unsigned kSlotSize = 32;
/// A long name has at most 20 entries (255 characters of 13 a slot).
constexpr unsigned kMaxLongNameSlots = 20;
/// The format's own limit on the slots of one directory; it also ends a
/// directory whose chain loops on itself.
constexpr std::uint32_t kMaxDirectorySlots = 65536;
/// Deepest directory a walk enters. Deeper nesting only occurs on damaged or
/// crafted volumes, where it would exhaust the stack and memory.
constexpr unsigned kMaxDirectoryDepth = 128;
constexpr std::uint32_t kNoRun = 0xFFFFFFFFu;

inline bool isLongNameEntry(const std::uint8_t* e) {
    return (e[DIR_Attr] & ATTR_LONG_NAME) == ATTR_LONG_NAME;
}
inline bool isDirectoryEntry(const std::uint8_t* e) {
    return e[0] != SLOT_DELETED && !isLongNameEntry(e) &&
           (e[DIR_Attr] & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) == ATTR_DIRECTORY;
}
/// True for the "." and ".." entries (a dot or two dots, padded with blanks).
bool isDotEntry(const std::uint8_t* e);

/// The reading state of a directory: one slot, or one long-name run and its
/// short entry, at a time.
struct DirectoryReader {
    Volume* volume;
    std::uint32_t startCluster;  ///< 0 for the root
    std::uint32_t nextIndex;     ///< next slot to read
    /// slots[0] is the guard entry (first byte E5h); slots[1..21] the run
    /// buffer: up to 20 long-name entries and their short entry.
    std::uint8_t slots[1 + kMaxLongNameSlots + 1][kSlotSize];
    std::uint32_t runStart;  ///< first long-name slot of the run; kNoRun = none
    bool runTooLong;         ///< more than 20 long-name slots: the run is dropped
    /// The directory sector last read (its index in the directory), so that
    /// the sixteen slots of a sector cost one sector read, not sixteen.
    std::uint32_t sectorIndex;
    std::uint8_t sector[512];
};

void initReader(DirectoryReader& r, Volume* volume, std::uint32_t startCluster);

struct DirectoryHandle {
    DirectoryReader reader;
    std::uint16_t referenceCount;
    DirectoryHandle* base;  ///< start directory whose paths prefix these; not owned
    std::string longPath;   ///< display path (GBK), ending with "\" or empty
    std::string shortPath;  ///< 8.3 path, ending with "\" or empty
    unsigned depth;         ///< levels below the handle the walk started from
};

/// Units of the longest long name (20 slots of 13) and its 0 unit.
constexpr unsigned kMaxLongNameUnits = kMaxLongNameSlots * 13 + 1;

struct EntryInfo {
    std::uint8_t entry[kSlotSize];  ///< the short entry as on disk
    std::uint16_t* longName;        ///< UCS-2, 0-terminated, in longNameUnits; null if none
    std::uint16_t longNameUnits[kMaxLongNameUnits];
    char name[13];                  ///< 8.3 display form
    char matchName[13];             ///< with a final dot when there is no extension
    const char* extension;          ///< inside name; name's NUL when none
    std::uint32_t firstCluster;
    DirectoryHandle* parent;  ///< holds one reference
    std::uint32_t directoryCluster;
    std::uint32_t index;  ///< slot of the short entry
};

/// Five hooks of the generic walk; each yields 0 by default.
class WalkCallbacks {
public:
    virtual ~WalkCallbacks() = default;
    /// Non-zero keeps the walk out of this subdirectory.
    virtual std::int16_t skipSubdirectory(EntryInfo* /*entry*/, DirectoryHandle* /*h*/) { return 0; }
    /// Non-zero ends the reading of the current directory.
    virtual std::int16_t onMatch(EntryInfo* /*entry*/, DirectoryHandle* /*h*/) { return 0; }
    /// Called for every entry before it is matched; non-zero ends the directory.
    virtual std::int16_t onEntry(EntryInfo* /*entry*/, DirectoryHandle* /*h*/) { return 0; }
    /// Non-zero leaves the directory at once.
    virtual std::int16_t onEnterDirectory(DirectoryHandle* /*h*/) { return 0; }
    /// Non-zero walks the same directory again.
    virtual std::int16_t onLeaveDirectory(DirectoryHandle* /*h*/) { return 0; }
};

/// The upper-case pattern of the current walk (the listing's pattern later).
extern std::string matchPattern;
/// Sets matchPattern to text, upper-cased.
void setMatchPattern(const char* text);

/// VFAT checksum of the 11 name bytes.
std::uint8_t shortNameChecksum(const std::uint8_t* name11);

DirectoryHandle* openRootDirectory(Volume* volume);
/// Same directory as start, paths empty, base = start (no reference taken).
DirectoryHandle* openBaseDirectory(Volume* volume, DirectoryHandle* start);
/// The subdirectory of entry (cluster 0 for a ".." that leads to the root).
DirectoryHandle* openSubdirectory(Volume* volume, const EntryInfo* entry);
void releaseDirectory(DirectoryHandle* h);
void rewindDirectory(DirectoryHandle* h);

/// The next slot (a short or deleted entry, preceded in the run buffer by its
/// gathered long-name entries), or null at the end, after 65,536 slots or on
/// a read failure.
const std::uint8_t* readRawEntry(DirectoryReader& r);
/// The next live entry (no deleted entries, no volume labels), or null.
EntryInfo* nextEntry(DirectoryHandle* h);
/// The next subdirectory entry other than "." and "..", or null: what a walk
/// descends into, without building records for the other entries.
EntryInfo* nextSubdirectory(DirectoryHandle* h);
void destroyEntryInfo(EntryInfo* e);

/// Appends the entry's long name in GBK, or its 8.3 name, to text.
void appendDisplayName(std::string& text, const EntryInfo* e);

/// The directories a walk has entered. A walk never enters the root or a
/// directory it entered before: a damaged volume may link a directory from
/// below itself (a loop) or from several places (which could multiply the
/// walk without end).
class WalkGuard {
public:
    /// start: the cluster of the directory the walk starts in.
    WalkGuard(const Volume* volume, std::uint32_t start);
    /// True, and noted, when the walk may enter the directory at cluster.
    bool enter(std::uint32_t cluster);

private:
    std::uint32_t identity(std::uint32_t cluster) const;
    const Volume* volume_;
    std::unordered_set<std::uint32_t> entered_;
};

/// Reads the keys waiting at the keyboard; Esc sets USER_BREAK. True when
/// the walk is to stop (USER_BREAK set, now or before).
bool userBreakOrEsc();

/// The generic walk: depth first, in directory order, entering only the
/// directories whose paths can begin matchPattern.
void walkDirectory(DirectoryHandle* h, WalkCallbacks& cb);
