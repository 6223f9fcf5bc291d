#pragma once
// FAT directories: readers of 32-byte slots that gather long-name runs, and
// entries decoded into records (names decoded and encoded once).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "fat/fat_volume.h"
#include "volume/cluster_claims.h"
#include "text/name_encoding.h"
#include "volume/entry_record.h"

// Short entry fields (byte offsets).
constexpr unsigned DIR_Name = 0;
constexpr unsigned DIR_Attr = 11;
constexpr unsigned DIR_NTRes = 12;
constexpr unsigned DIR_CrtTimeTenth = 13;
constexpr unsigned DIR_CrtTime = 14;
constexpr unsigned DIR_CrtDate = 16;
constexpr unsigned DIR_LstAccDate = 18;
constexpr unsigned DIR_FstClusHI = 20;
constexpr unsigned DIR_WrtTime = 22;
constexpr unsigned DIR_WrtDate = 24;
constexpr unsigned DIR_FstClusLO = 26;
constexpr unsigned DIR_FileSize = 28;
// Long-name entry fields.
constexpr unsigned LDIR_Ord = 0;
constexpr unsigned LDIR_Chksum = 13;

constexpr std::uint8_t ATTR_LONG_NAME = 0x0F;
constexpr std::uint8_t LAST_LONG_ENTRY = 0x40;
constexpr std::uint8_t SLOT_END = 0x00;
constexpr std::uint8_t SLOT_DELETED = 0xE5;
// Case flags of an 8.3 name without a long name (byte 12): its base or its
// extension stands for the same in lower case.
constexpr std::uint8_t NT_LOWER_BASE = 0x08;
constexpr std::uint8_t NT_LOWER_EXT = 0x10;

constexpr unsigned kSlotSize = 32;
/// A long name has at most 20 entries (255 characters of 13 a slot).
constexpr unsigned kMaxLongNameSlots = 20;
/// Units of the longest long name (20 slots of 13).
constexpr unsigned kMaxLongNameUnits = kMaxLongNameSlots * 13;
/// The format's own limit on the slots of one directory; it also ends a
/// directory whose chain loops on itself.
constexpr std::uint32_t kMaxDirectorySlots = 65536;

inline bool isLongNameEntry(const std::uint8_t* e) {
    return (e[DIR_Attr] & ATTR_LONG_NAME) == ATTR_LONG_NAME;
}
inline bool isDirectoryEntry(const std::uint8_t* e) {
    return e[0] != SLOT_DELETED && !isLongNameEntry(e) &&
           (e[DIR_Attr] & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) == ATTR_DIRECTORY;
}
/// The first cluster a short entry names (its high word too, as FAT32 keeps it).
inline std::uint32_t entryFirstCluster(const std::uint8_t* e) {
    return (static_cast<std::uint32_t>(load16(e + DIR_FstClusHI)) << 16) | load16(e + DIR_FstClusLO);
}
/// True for the "." and ".." entries (a dot or two dots, padded with blanks).
bool isDotEntry(const std::uint8_t* e);
/// VFAT checksum of the 11 name bytes.
std::uint8_t shortNameChecksum(const std::uint8_t* name11);

/// The reading state of a directory: one slot, or one long-name run and its
/// short entry, at a time.
class DirectoryReader {
public:
    /// startCluster 0 (or 1) is the root.
    DirectoryReader(FatVolume& volume, std::uint32_t startCluster);

    /// The next slot (a short or deleted entry, preceded in memory by its
    /// gathered long-name entries), or null at the end, after 65,536 slots or
    /// on a read failure. It stays valid until the next call.
    const std::uint8_t* readRawEntry();
    /// Back to the first slot.
    void rewind();
    /// On at slot, as though the slots before it had been read.
    void seek(std::uint32_t slot);
    /// The first slot of the entry last returned: its first long-name slot,
    /// or the entry itself. seek() there reads the same entry again.
    std::uint32_t lastEntryStart() const { return lastEntryStart_; }
    /// Reads on only through clusters that no other directory of claims holds
    /// (null: through the whole chain).
    void setClaims(ClusterClaims* claims) { claims_ = claims; }
    ClusterClaims* claims() const { return claims_; }
    /// Sectors of the volume read already, by a walk that read this
    /// directory together with its siblings lying next to it: runs they hold
    /// are taken from there. They must stay while this reader reads.
    /// Sectors of the volume read already, by a walk that read this
    /// directory together with its siblings lying next to it: runs they hold
    /// are taken from there. They must stay while this reader reads.
    void setReadAhead(SectorSpan span) { ahead_ = span; }

    FatVolume& volume() const { return *volume_; }
    std::uint32_t startCluster() const { return startCluster_; }
    /// The slot after the one last returned.
    std::uint32_t nextIndex() const { return nextIndex_; }
    /// How many long-name slots of a run lie right before the entry last
    /// returned, in the same memory (0 when none belong to it).
    std::uint32_t gathered() const { return gathered_; }

private:
    static constexpr std::uint32_t kNoRun = 0xFFFFFFFFu;
    const std::uint8_t* slotAt(std::uint32_t slot);
    bool claimCluster(std::uint32_t sectorIndex);

    FatVolume* volume_;
    std::uint32_t startCluster_;
    std::uint32_t nextIndex_ = 0;
    /// Where a long-name run (up to 20 slots) and its short entry are
    /// gathered when a new read of the directory comes between them.
    /// Made when first needed, which is rare: a walk moves its readers about.
    using GatheredSlots = std::array<std::array<std::uint8_t, kSlotSize>, kMaxLongNameSlots + 1>;
    std::unique_ptr<GatheredSlots> slots_;
    bool gatheredCopied_ = false;      ///< the run in progress is in slots_
    std::uint32_t gathered_ = 0;
    std::uint32_t runStart_ = kNoRun;  ///< first long-name slot of the run
    bool runTooLong_ = false;          ///< more than 20 long-name slots: the run is dropped
    std::uint32_t lastEntryStart_ = 0;
    /// The run of directory sectors last read (from its index in the
    /// directory): one request for as many consecutive clusters as the chain
    /// has, up to 64 KB, kept while the walk is below this directory.
    static constexpr std::uint32_t kMaxRunSectors = 128;
    bool fillRun(std::uint32_t index);
    std::uint32_t runLength(std::uint32_t index);
    std::unique_ptr<std::uint8_t[]> run_;  ///< not cleared: read before use
    std::size_t runCapacity_ = 0;
    const std::uint8_t* runData_ = nullptr;  ///< run_, or within ahead_
    SectorSpan ahead_;
    std::uint32_t runIndex_ = 0;
    std::uint32_t runSectors_ = 0;
    ClusterClaims* claims_ = nullptr;
    std::uint32_t claimedSectors_ = 0;  ///< sectors of the chain in clusters claimed so far
};

/// Decodes the short entry e and the gathered long-name slots right before
/// it into r: the long name decoded and encoded once, the 8.3 forms built
/// once, the fields read.
void decodeEntry(EntryRecord& r, const std::uint8_t* e, std::uint32_t gathered, const NameEncoder& encoder);
/// Decodes a deleted short entry e (its first byte recovered, or '?') with
/// the slots long-name slots right before it in memory as its long name.
void decodeDeletedEntry(EntryRecord& r, const std::uint8_t* e, std::uint32_t slots, const NameEncoder& encoder);
/// True when a long-name slot holds a 0000h unit: the end of its name.
bool holdsNameEnd(const std::uint8_t* slot);
/// True when c may begin an 8.3 name (05h stands for E5h).
bool validShortNameByte(std::uint8_t c);
