#pragma once
// exFAT directories: their slots read from a FAT chain or from clusters
// lying side by side, entry sets checked and decoded into records, and the
// scope of one walk over an exFAT volume.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "exfat/exfat_volume.h"
#include "volume/cluster_claims.h"
#include "volume/volume.h"

// Entry types: bit 7 in use, bit 6 secondary, bit 5 benign.
constexpr std::uint8_t XENTRY_END = 0x00;
constexpr std::uint8_t XENTRY_BITMAP = 0x81;
constexpr std::uint8_t XENTRY_UPCASE = 0x82;
constexpr std::uint8_t XENTRY_LABEL = 0x83;
constexpr std::uint8_t XENTRY_FILE = 0x85;
constexpr std::uint8_t XENTRY_STREAM = 0xC0;
constexpr std::uint8_t XENTRY_NAME = 0xC1;
constexpr std::uint8_t XENTRY_IN_USE = 0x80;
constexpr std::uint8_t XENTRY_SECONDARY = 0x40;
/// GeneralSecondaryFlags of a stream: the clusters lie side by side, the
/// FAT holds no chain for them.
constexpr std::uint8_t XFLAG_NO_FAT_CHAIN = 0x02;
constexpr unsigned kExfatSlot = 32;
/// The format's limit on a directory: 256 MB.
constexpr std::uint64_t kMaxExfatDirectoryBytes = std::uint64_t{256} << 20;

/// The SetChecksum of an entry set (its bytes 2 and 3 left out).
std::uint16_t entrySetChecksum(std::span<const std::uint8_t> set);

/// What the directories of one walk over an exFAT volume share: the
/// directories entered and the clusters read.
class ExfatWalk final : public WalkScope {
public:
    ExfatWalk(ExfatVolume& volume, std::span<const std::uint64_t> entered);
    /// A deleted directory only while its first cluster is free: a cluster
    /// in use again holds someone else's data.
    bool mayEnter(const EntryRecord& e) const override {
        return !entered_.contains(volume_.directoryIdentity(e.firstCluster)) &&
               (!e.deleted || clustersFree(e.firstCluster, 1));
    }
    /// True when the count clusters from first on are all free in the
    /// allocation bitmap. What one call learns serves the next, so that the
    /// walk reads each bit of the bitmap at most once however many deleted
    /// directories claim the same clusters.
    bool clustersFree(std::uint32_t first, std::uint32_t count) const;
    void enter(const EntryRecord& e) override { entered_.insert(volume_.directoryIdentity(e.firstCluster)); }
    ClusterClaims& claims() { return claims_; }
    /// The read-ahead buffers of all the walk's directories together stay
    /// within a fixed room, however deep the walk goes.
    static constexpr std::size_t kAheadBudget = std::size_t{1} << 20;
    std::size_t aheadBytes = 0;

private:
    ExfatVolume& volume_;
    std::unordered_set<std::uint64_t> entered_;
    ClusterClaims claims_;
    /// Runs of clusters found free (first to end), apart and not touching,
    /// and the clusters found not free right after one.
    mutable std::map<std::uint32_t, std::uint32_t> freeRuns_;
    mutable std::unordered_set<std::uint32_t> notFree_;
};

/// The 32-byte slots of one directory, read in runs of the clusters that
/// lie side by side (from a few KB up to 64 KB a request), through clusters
/// no other directory of its walk has claimed.
class ExfatSlots {
public:
    /// length: the directory's bytes where its clusters lie side by side
    /// (contiguous); a chain runs to its end. Either way at most 256 MB.
    ExfatSlots(ExfatVolume& volume, std::uint32_t firstCluster, bool contiguous, std::uint64_t length);
    /// The slot at index, or null past the directory's end or after a read
    /// that failed (its error pending). Valid until the next call.
    const std::uint8_t* at(std::uint32_t index);
    /// Slots index to index + count - 1 where the run read last holds them
    /// all, side by side; null otherwise.
    const std::uint8_t* held(std::uint32_t index, std::uint32_t count) const;
    void setClaims(ClusterClaims* claims) { claims_ = claims; }
    ClusterClaims* claims() const { return claims_; }
    /// Units of the volume read already (the siblings lying next to this
    /// directory, or the root's first run): a run they hold is taken from
    /// there. They must stay while this directory is read.
    void setReadAhead(SectorSpan span) { ahead_ = span; }
    /// The units the directory's clusters take from its first, as far as
    /// they lie side by side on the disk (at most max).
    std::uint32_t unitsSideBySide(std::uint32_t max);
    /// The run read last: its first unit of the volume, its units and bytes.
    SectorSpan run() const;
    /// Lets go of the run held (the directory is read to its end).
    void release();
    std::uint32_t firstCluster() const { return first_; }
    bool contiguous() const { return contiguous_; }
    std::uint64_t length() const { return length_; }

private:
    std::uint32_t cluster(std::uint32_t k);
    bool fill(std::uint32_t unit);
    ExfatVolume& volume_;
    std::uint32_t first_;
    bool contiguous_;
    std::uint64_t length_;
    std::uint32_t maxClusters_;  ///< the directory's clusters at most
    std::vector<std::uint32_t> clusters_;    ///< of a chain, as far as followed
    std::unordered_set<std::uint32_t> seen_;  ///< of a chain of several: where it loops
    bool chainEnded_ = false;
    ClusterClaims* claims_ = nullptr;
    std::uint32_t claimed_ = 0;  ///< clusters claimed so far, from the first
    std::unique_ptr<std::uint8_t[]> run_;
    std::size_t runCapacity_ = 0;
    const std::uint8_t* runData_ = nullptr;  ///< run_, or within ahead_
    SectorSpan ahead_;
    std::uint32_t runUnit_ = 0;   ///< first unit of the directory held
    std::uint32_t runUnits_ = 0;  ///< units held
    std::uint32_t nextRequest_ = 8;  ///< units of the next request: grows to 128
};

class ExfatDirectory final : public Directory {
public:
    ExfatDirectory(ExfatVolume& volume, std::uint32_t firstCluster, bool contiguous, std::uint64_t length);
    ~ExfatDirectory() override { releaseAhead(); }
    ExfatDirectory(const ExfatDirectory&) = delete;
    ExfatDirectory& operator=(const ExfatDirectory&) = delete;

    bool next(EntryRecord& e) override;
    void rewind() override;
    bool nextSubdirectory(EntryRecord& e) override;
    std::unique_ptr<Directory> open(const EntryRecord& e, bool siblingsFollow) override;
    std::unique_ptr<Directory> again() const override;
    std::uint64_t identity() const override { return volume_.directoryIdentity(slots_.firstCluster()); }
    void joinWalk(WalkScope* scope) override;
    WalkScope* walk() const override { return walk_; }
    void rawEntries(const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& block) const override;

private:
    /// The entry set whose File entry is at index, checked and decoded into
    /// e; its slots in count (1 when it is not listed).
    bool readSet(std::uint32_t index, EntryRecord& e, std::uint32_t& count);
    void skipSet(std::uint32_t index, bool deleted, const char* why);
    std::uint64_t deletedLength(const EntryRecord& e) const;
    void shareReadAhead(ExfatDirectory& child);
    /// Gives the read-ahead buffer's room back to the walk.
    void releaseAhead();

    ExfatVolume& volume_;
    ExfatSlots slots_;
    ExfatWalk* walk_ = nullptr;
    /// A deleted directory: everything in it is deleted.
    bool deletedTree_ = false;
    std::uint32_t index_ = 0;
    /// The subdirectories the reading since the last rewind met: when it
    /// went to the end, the walk goes to them without reading again.
    std::vector<EntryRecord> subdirectories_;
    std::size_t nextSubdirectory_ = 0;
    bool readToEnd_ = false;
    bool subdirectoriesKnown_ = false;
    bool rewound_ = true;
    /// The subdirectories after the one being entered that lie side by side
    /// with it, read in one request (within the walk's room).
    std::unique_ptr<std::uint8_t[]> ahead_;  ///< not cleared: read before use
    std::size_t aheadCapacity_ = 0;
    SectorSpan aheadSpan_;
    /// A walk in another order than the disk's tried the block of its
    /// subdirectories side by side (once a reading).
    bool blockTried_ = false;
    /// Subdirectories opened since the last rewind, and whether the walk
    /// took every one before it opened the first: another order than the
    /// disk's (-o).
    std::uint32_t opened_ = 0;
    bool outOfOrder_ = false;
};

/// Decodes a checked entry set (File, Stream Extension, File Name entries)
/// into e, the name in encoder's character set.
void decodeEntrySet(EntryRecord& e, const std::uint8_t* set, const NameEncoder& encoder);
