#pragma once
// A mounted volume as the walks and the listing see it, whatever its file
// system: its facts, its free space, and its directories, read entry by
// entry as decoded records. A file system implements these three interfaces
// in a folder of its own (FAT: src/fat); nothing above this folder knows
// which one it reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/pending_error.h"
#include "text/case_fold.h"
#include "text/name_encoding.h"
#include "volume/entry_record.h"

/// Where a volume's "## " lines go while it is read (-verbose); empty: nowhere.
using VolumeNotes = std::function<void(const std::string&)>;

/// The free space of a volume and how it was found.
struct FreeSpace {
    std::uint64_t bytes = 0;
    enum class Source : std::uint8_t {
        classicCount,  ///< FAT12/16: the FAT counted, as a 16-bit figure of clusters
        infoSector,    ///< FAT32: the extended service refused, the information sector's count
        fatScan,       ///< FAT32: the extended service refused, no valid information sector, the FAT scanned
        bitmap,        ///< exFAT: the clear bits of the allocation bitmap
        noBitmap,      ///< exFAT: no usable allocation bitmap; nothing counted
    } source = Source::classicCount;
    std::uint32_t clusters = 0;  ///< free clusters by that source
};

/// A volume's label, decoded once by its file system.
struct VolumeLabel {
    /// In the run's character set, without trailing blanks; empty when the
    /// volume has none (a FAT field of blanks or NULs, or "NO NAME").
    std::string text;
    /// The blanks the stored field keeps after the text (FAT), which the
    /// screen writes as they are.
    std::uint8_t blanksAfter = 0;
    /// How the screen fills the label's eleven cells: after the text
    /// (exFAT), or before it (a FAT field, printed as it always was:
    /// right-aligned up to its first NUL).
    bool fillAfter = false;
    /// The text in UTF-8 where the run keeps names so too (keepsUtf8) and
    /// it differs; empty otherwise.
    std::string utf8;
};

/// What a volume is: its file system and the units it counts in.
struct VolumeFacts {
    const char* fileSystem = "";  ///< "FAT12", "FAT16", "FAT32", "exFAT"
    std::uint32_t bytesPerSector = 0;
    std::uint64_t clusterBytes = 0;
    std::uint32_t clusters = 0;
};

/// What the directories of one walk share: which directories the walk has
/// entered (a damaged volume may link one from below itself or from several
/// places), and what their reading has claimed of the volume, so that no
/// part of it is read for two directories.
class WalkScope {
public:
    virtual ~WalkScope() = default;
    /// True when the walk has not yet entered the directory e names and,
    /// for a deleted directory, its volume still holds it (its first
    /// cluster free: not used again for something else).
    virtual bool mayEnter(const EntryRecord& e) const = 0;
    /// The walk enters the directory e names.
    virtual void enter(const EntryRecord& e) = 0;
    /// The walk's directories yield their deleted entries too (-deleted),
    /// each with EntryRecord::deleted set, as is everything in a deleted
    /// directory.
    bool deletedEntries = false;
};

/// An open directory, read one entry at a time.
class Directory {
public:
    virtual ~Directory() = default;
    /// The next live entry (no volume labels; deleted entries too where its
    /// walk asks for them); false at the end, or after a read that failed
    /// (its error pending).
    virtual bool next(EntryRecord& e) = 0;
    /// Back to the first entry. When the reading since the last rewind went
    /// through to the end, nextSubdirectory takes the subdirectories from
    /// what it met, without reading the directory again.
    virtual void rewind() = 0;
    /// The next subdirectory entry other than "." and "..", from the first
    /// on after a rewind.
    virtual bool nextSubdirectory(EntryRecord& e) = 0;
    /// The subdirectory e names (an entry of this directory), read within
    /// this directory's walk. siblingsFollow: the walk will go into each
    /// subdirectory after it in this directory too, so their reading may be
    /// joined with its own.
    virtual std::unique_ptr<Directory> open(const EntryRecord& e, bool siblingsFollow) = 0;
    /// A reader of the same directory outside any walk, at its first entry.
    virtual std::unique_ptr<Directory> again() const = 0;
    /// The directory's identity: one number however it is reached.
    virtual std::uint64_t identity() const = 0;
    /// Reads within scope (null: outside any walk) from now on; scope comes
    /// from this directory's volume (its beginWalk).
    virtual void joinWalk(WalkScope* scope) = 0;
    virtual WalkScope* walk() const = 0;
    /// The raw entries of the directory, read afresh as far as its walk lets
    /// it read, as the volume stores them: each entry with the slots that
    /// belong to it as one block, from slot firstSlot on.
    virtual void rawEntries(const std::function<void(std::uint32_t firstSlot, std::span<const std::uint8_t>)>& block) const = 0;
};

/// A mounted volume. Names come in the character set it was mounted with.
class Volume {
public:
    virtual ~Volume() = default;
    /// The label, decoded when the volume was mounted.
    virtual const VolumeLabel& label() const = 0;
    /// The character set its names are given in.
    virtual const NameEncoder& encoder() const = 0;
    /// How its names are matched without regard to case.
    virtual const CaseFold& caseFold() const {
        static const CaseFold ascii;
        return ascii;
    }
    virtual std::uint32_t serialNumber() const = 0;
    virtual VolumeFacts facts() const = 0;
    /// The free space, counted afresh at each call.
    virtual FreeSpace freeSpace() = 0;
    /// Where the volume's read errors are recorded.
    virtual PendingError& errors() = 0;
    virtual std::unique_ptr<Directory> openRoot() = 0;
    /// The subdirectory e names, outside any walk.
    virtual std::unique_ptr<Directory> openDirectory(const EntryRecord& e) = 0;
    /// A walk's scope, in which the directories of entered (identities) and
    /// the root count as entered already.
    virtual std::unique_ptr<WalkScope> beginWalk(std::span<const std::uint64_t> entered) = 0;
    /// Reads its allocation table now, in the order of the disk, where it
    /// is kept once read (a disk read best forward, before a walk).
    virtual void readTablesAhead() {}
};
