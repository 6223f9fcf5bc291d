#pragma once
// A FAT directory as the walks read it (the Directory of volume/volume.h),
// and the scope of one walk over a FAT volume.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <deque>
#include <unordered_set>
#include <vector>

#include "fat/directory.h"
#include "fat/fat_volume.h"
#include "volume/volume.h"

/// What a directory notes of its subdirectories while it is read, for the
/// walk to go to them afterwards without reading it again: where their
/// slots start and their first clusters, in order; and the sectors of the
/// subdirectories that lie side by side from the one being entered on, read
/// in one request for all of them. A walk keeps one a depth, for reuse.
struct SubdirectoryNotes {
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> clusters;
    std::vector<std::uint8_t> ahead;
};

/// What the directories of one walk over a FAT volume share: the
/// directories entered, the clusters read (ClusterClaims), the notes of the
/// open directories and the room of their read-ahead buffers.
class FatWalk final : public WalkScope {
public:
    FatWalk(FatVolume& volume, std::span<const std::uint64_t> entered);
    /// A deleted directory only while its first cluster is free: a cluster
    /// in use again holds someone else's data.
    bool mayEnter(const EntryRecord& e) const override {
        return mayEnterCluster(e.firstCluster) && (!e.deleted || volume_.clusterFree(e.firstCluster));
    }
    void enter(const EntryRecord& e) override { entered_.insert(volume_.directoryIdentity(e.firstCluster)); }
    bool mayEnterCluster(std::uint32_t cluster) const {
        return !entered_.contains(volume_.directoryIdentity(cluster));
    }
    ClusterClaims& claims() { return claims_; }
    /// The read-ahead buffers of all the walk's directories together stay
    /// within a fixed room, so that memory is bounded without an argument
    /// about how the chains of a damaged volume's siblings can overlap.
    static constexpr std::size_t kAheadBudget = std::size_t{1} << 20;
    std::size_t aheadBytes = 0;
    /// The notes of the open directory at depth.
    SubdirectoryNotes& notes(std::size_t depth) {
        while (notes_.size() <= depth) notes_.emplace_back();
        return notes_[depth];
    }

private:
    std::deque<SubdirectoryNotes> notes_;
    FatVolume& volume_;
    std::unordered_set<std::uint64_t> entered_;
    ClusterClaims claims_;
};

class FatDirectory final : public Directory {
public:
    /// The directory whose chain starts at startCluster (0: the root).
    /// deletedTree: a deleted directory, whose chain is gone (the FAT holds
    /// its first cluster as free, which is all that is read); everything in
    /// it is deleted, and it is none unless it begins with its "." entry.
    FatDirectory(FatVolume& volume, std::uint32_t startCluster, bool deletedTree = false)
        : volume_(volume), reader_(volume, startCluster), deletedTree_(deletedTree) {}

    bool next(EntryRecord& e) override;
    void rewind() override;
    bool nextSubdirectory(EntryRecord& e) override;
    std::unique_ptr<Directory> open(const EntryRecord& e, bool siblingsFollow) override;
    std::unique_ptr<Directory> again() const override;
    std::uint64_t identity() const override { return volume_.directoryIdentity(reader_.startCluster()); }
    void joinWalk(WalkScope* scope) override;
    WalkScope* walk() const override { return walk_; }
    void rawEntries(const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& block) const override;

    /// The slot reader, for what only FAT has (tests look at its places).
    DirectoryReader& reader() { return reader_; }

private:
    void fill(EntryRecord& e, const std::uint8_t* slot);
    /// Notes slot, at index, for the deleted entries: a deleted long-name
    /// slot joins the run of them before the next entry; anything else ends it.
    void noteDeletedRun(const std::uint8_t* slot, std::uint32_t index);
    /// The deleted short entry slot at index, its long name recovered from
    /// the deleted long-name slots right before it where they match; returns
    /// how many of them.
    std::uint32_t fillDeleted(EntryRecord& e, const std::uint8_t* slot, std::uint32_t index);
    void noteSubdirectory(const EntryRecord& e, std::uint32_t start);
    bool subdirectoryAt(std::uint32_t slot, EntryRecord& e);
    void shareReadAhead(FatDirectory& child);
    void finishReadAhead(FatDirectory& child, std::uint64_t first, std::uint32_t sectors, std::uint32_t siblings);

    SubdirectoryNotes& notes() { return notes_ != nullptr ? *notes_ : ownNotes(); }
    SubdirectoryNotes& ownNotes();

    FatVolume& volume_;
    DirectoryReader reader_;
    bool deletedTree_;
    FatWalk* walk_ = nullptr;
    std::size_t depth_ = 0;  ///< below the directory that joined the walk
    // The subdirectories the reading since the last rewind met. When that
    // reading went to the end, the walk goes to them without reading the
    // directory a second time. In the walk's notes for this depth, or (out
    // of a walk) its own.
    std::unique_ptr<SubdirectoryNotes> ownNotes_;
    SubdirectoryNotes* notes_ = nullptr;  ///< the walk's for this depth, or ownNotes_
    std::size_t nextSubdirectory_ = 0;
    bool readToEnd_ = false;     ///< the reading since the last rewind reached the end
    bool subdirectoriesKnown_ = false;  ///< since the last rewind, from what the reading before it met
    bool rewound_ = true;        ///< nothing read since the last rewind
    SectorSpan aheadSpan_;  ///< within the notes' ahead buffer
    /// A walk in another order than the disk's tried the block of its
    /// subdirectories side by side (once a reading).
    bool blockTried_ = false;
    /// Subdirectories opened since the last rewind, and whether the walk
    /// took every one before it opened the first: another order than the
    /// disk's (-o).
    std::uint32_t opened_ = 0;
    bool outOfOrder_ = false;
    // The deleted long-name slots met last, side by side, the nearest last,
    // and the index of the nearest; made when first needed.
    using DeletedRun = std::array<std::array<std::uint8_t, kSlotSize>, kMaxLongNameSlots>;
    std::unique_ptr<DeletedRun> deletedRun_;
    std::uint32_t deletedRunLength_ = 0;
    std::uint32_t deletedRunEnd_ = 0;
};
