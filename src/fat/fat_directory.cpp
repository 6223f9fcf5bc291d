#include "fat/fat_directory.h"

#include <algorithm>
#include <cstring>

FatWalk::FatWalk(FatVolume& volume, std::span<const std::uint64_t> entered) : volume_(volume) {
    entered_.insert(0);  // the root: never entered by a walk
    entered_.insert(entered.begin(), entered.end());
}

void FatDirectory::fill(EntryRecord& e, const std::uint8_t* slot) {
    decodeEntry(e, slot, reader_.gathered(), volume_.encoder());
}

namespace {
bool isLiveEntry(const std::uint8_t* e) {
    return e[0] != SLOT_DELETED &&
           (isLongNameEntry(e) || (e[DIR_Attr] & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) != ATTR_VOLUME_ID);
}
bool isDeletedShortEntry(const std::uint8_t* e) {
    return e[0] == SLOT_DELETED && !isLongNameEntry(e) &&
           (e[DIR_Attr] & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) != ATTR_VOLUME_ID;
}
bool isDeletedLongNameSlot(const std::uint8_t* e) { return e[0] == SLOT_DELETED && isLongNameEntry(e); }
// A directory's first slot is its "." entry, which names its own first
// cluster: what a deleted directory's cluster must still begin with.
bool isOwnDotEntry(const std::uint8_t* e, std::uint32_t cluster) {
    return isDirectoryEntry(e) && std::memcmp(e, ".          ", 11) == 0 && entryFirstCluster(e) == cluster;
}
}  // namespace

SubdirectoryNotes& FatDirectory::ownNotes() {
    if (ownNotes_ == nullptr) {
        ownNotes_ = std::make_unique<SubdirectoryNotes>();
    }
    notes_ = ownNotes_.get();
    return *notes_;
}

bool FatDirectory::next(EntryRecord& e) {
    if (rewound_) {
        SubdirectoryNotes& n = notes();
        n.starts.clear();
        n.clusters.clear();
        subdirectoriesKnown_ = false;
        rewound_ = false;
    }
    const bool deleted = walk_ != nullptr && walk_->deletedEntries;
    while (const std::uint8_t* slot = reader_.readRawEntry()) {
        if (deleted) {
            const std::uint32_t index = reader_.nextIndex() - 1;
            // The first entry read, whatever slots it gathered, must be
            // the "." entry in slot 0; otherwise the cluster was used again.
            if (deletedTree_ && reader_.lastEntryStart() == 0 &&
                !(index == 0 && isOwnDotEntry(slot, reader_.startCluster()))) {
                break;
            }
            if (isDeletedShortEntry(slot)) {
                const std::uint32_t slots = fillDeleted(e, slot, index);
                deletedRunLength_ = 0;
                if (e.isDirectory() && !e.dotEntry) {
                    noteSubdirectory(e, index - slots);
                }
                return true;
            }
            noteDeletedRun(slot, index);
        }
        if (isLiveEntry(slot)) {
            fill(e, slot);
            e.deleted = deletedTree_;
            if (e.isDirectory() && !e.dotEntry) {
                noteSubdirectory(e, reader_.lastEntryStart());
            }
            return true;
        }
    }
    readToEnd_ = true;
    return false;
}


void FatDirectory::noteSubdirectory(const EntryRecord& e, std::uint32_t start) {
    SubdirectoryNotes& n = notes();
    n.starts.push_back(start);
    // A deleted directory is read alone: its chain is gone.
    n.clusters.push_back(e.deleted ? 0 : e.firstCluster);
}

void FatDirectory::noteDeletedRun(const std::uint8_t* slot, std::uint32_t index) {
    if (slot[0] != SLOT_DELETED || !isLongNameEntry(slot)) {
        deletedRunLength_ = 0;
        return;
    }
    if (deletedRunLength_ != 0 && deletedRunEnd_ + 1 != index) {
        deletedRunLength_ = 0;  // not side by side with the run
    }
    if (deletedRun_ == nullptr) {
        deletedRun_ = std::make_unique<DeletedRun>();
    }
    DeletedRun& run = *deletedRun_;
    if (deletedRunLength_ == run.size()) {
        // Only the nearest twenty can belong to the next entry.
        std::move(run.begin() + 1, run.end(), run.begin());
        --deletedRunLength_;
    }
    std::memcpy(run[deletedRunLength_].data(), slot, kSlotSize);
    ++deletedRunLength_;
    deletedRunEnd_ = index;
}

std::uint32_t FatDirectory::fillDeleted(EntryRecord& e, const std::uint8_t* slot, std::uint32_t index) {
    // The long-name slots of a deleted entry lost their first byte (the
    // ordinal and the last-slot mark): they are the deleted long-name slots
    // right before it with one checksum, nearest first, up to the one that
    // holds the name's terminator, at most twenty.
    std::uint32_t slots = 0;
    std::array<std::uint8_t, (kMaxLongNameSlots + 1) * kSlotSize> gathered;
    const bool adjacent = deletedRunLength_ != 0 && deletedRunEnd_ + 1 == index && reader_.gathered() == 0;
    if (adjacent) {
        const DeletedRun& run = *deletedRun_;
        const std::uint8_t checksum = run[deletedRunLength_ - 1][LDIR_Chksum];
        for (std::uint32_t k = deletedRunLength_; k-- > 0;) {
            const std::uint8_t* s = run[k].data();
            if (s[LDIR_Chksum] != checksum) {
                break;
            }
            ++slots;
            if (holdsNameEnd(s)) {
                break;
            }
        }
        // In memory as a live run lies: the farthest first, the entry last.
        for (std::uint32_t k = 0; k < slots; ++k) {
            std::memcpy(gathered.data() + std::size_t{k} * kSlotSize, run[deletedRunLength_ - slots + k].data(), kSlotSize);
        }
    }
    std::uint8_t* entry = gathered.data() + std::size_t{slots} * kSlotSize;
    std::memcpy(entry, slot, kSlotSize);
    // The first byte of the 8.3 name, from the checksum the long name kept:
    // each step of the checksum (rotate right, add) undone from the last
    // byte back leaves the first; '?' where it cannot be known.
    entry[0] = '?';
    if (slots != 0) {
        auto sum = gathered[(slots - 1) * kSlotSize + LDIR_Chksum];
        for (unsigned i = 10; i >= 1; --i) {
            const auto v = static_cast<std::uint8_t>(sum - entry[i]);
            sum = static_cast<std::uint8_t>((v << 1) | (v >> 7));
        }
        if (sum != 0 && validShortNameByte(sum)) {
            entry[0] = sum == 0x05 ? SLOT_DELETED : sum;  // 05h stood for E5h
        }
    }
    decodeDeletedEntry(e, entry, slots, volume_.encoder());
    return slots;
}

void FatDirectory::rewind() {
    deletedRunLength_ = 0;
    if (!rewound_) {
        subdirectoriesKnown_ = readToEnd_;
    }
    readToEnd_ = false;
    rewound_ = true;
    nextSubdirectory_ = 0;
    aheadSpan_ = SectorSpan{};
    blockTried_ = false;
    opened_ = 0;
    outOfOrder_ = false;
    reader_.rewind();
}

// The subdirectory whose entry the reading met at slot start (its first
// long-name slot, live or deleted, or the entry itself), read again.
bool FatDirectory::subdirectoryAt(std::uint32_t start, EntryRecord& e) {
    reader_.seek(start);
    deletedRunLength_ = 0;
    for (std::uint32_t n = 0; n <= kMaxLongNameSlots; ++n) {
        const std::uint8_t* s = reader_.readRawEntry();
        if (s == nullptr) {
            return false;
        }
        const std::uint32_t index = reader_.nextIndex() - 1;
        if (isDeletedLongNameSlot(s)) {
            noteDeletedRun(s, index);
            continue;
        }
        if (isDeletedShortEntry(s)) {
            fillDeleted(e, s, index);
            deletedRunLength_ = 0;
            return e.isDirectory() && !e.dotEntry;
        }
        if (!isDirectoryEntry(s) || isDotEntry(s)) {
            return false;
        }
        fill(e, s);
        e.deleted = deletedTree_;
        return true;
    }
    return false;
}

bool FatDirectory::nextSubdirectory(EntryRecord& e) {
    if (subdirectoriesKnown_) {
        const std::vector<std::uint32_t>& starts = notes().starts;
        return nextSubdirectory_ < starts.size() && subdirectoryAt(starts[nextSubdirectory_++], e);
    }
    // Without records for the other entries (nor the deleted ones).
    while (const std::uint8_t* slot = reader_.readRawEntry()) {
        if (isDirectoryEntry(slot) && !isDotEntry(slot)) {
            fill(e, slot);
            e.deleted = deletedTree_;
            return true;
        }
    }
    return false;
}

std::unique_ptr<Directory> FatDirectory::open(const EntryRecord& e, bool siblingsFollow) {
    auto child = std::make_unique<FatDirectory>(volume_, e.firstCluster, e.deleted);
    child->walk_ = walk_;
    child->depth_ = depth_ + 1;
    child->notes_ = walk_ != nullptr ? &walk_->notes(child->depth_) : nullptr;
    child->reader_.setClaims(reader_.claims());
    if (opened_++ == 0 && subdirectoriesKnown_ && nextSubdirectory_ > 1 && nextSubdirectory_ == notes().clusters.size()) {
        outOfOrder_ = true;
    }
    if (siblingsFollow && walk_ != nullptr && !e.deleted) {
        shareReadAhead(*child);
    }
    return child;
}

std::unique_ptr<Directory> FatDirectory::again() const {
    return std::make_unique<FatDirectory>(volume_, reader_.startCluster(), deletedTree_);
}

void FatDirectory::joinWalk(WalkScope* scope) {
    // The scope of a walk over this volume, which its beginWalk made.
    walk_ = static_cast<FatWalk*>(scope);
    depth_ = 0;
    notes_ = walk_ != nullptr ? &walk_->notes(0) : ownNotes_.get();
    reader_.setClaims(walk_ != nullptr ? &walk_->claims() : nullptr);
    rewind();  // notes made out of the walk are not the walk's
}

// Before child, a subdirectory the walk has taken from this directory, is
// read: where its clusters and those of the siblings after it follow each
// other on the disk, and the walk will go into each, all are read in one
// request (up to 64 KB), which their readers then take their runs from.
// A walk in another order than the disk's (-o) takes every subdirectory
// before it enters one: then the block that begins with the first, once,
// when it holds child, so that no sector is read twice. Every sector read
// is one the walk reads anyway; on a card many small requests cost more
// than one.
void FatDirectory::shareReadAhead(FatDirectory& child) {
    if (!subdirectoriesKnown_ || nextSubdirectory_ == 0) {
        return;
    }
    FatVolume& volume = volume_;
    const std::uint32_t childCluster = child.reader_.startCluster();
    const std::uint64_t childFirst = volume.clusterToSector(childCluster);
    if (childFirst == kNoSector) {
        return;
    }
    if (aheadSpan_.data != nullptr && childFirst >= aheadSpan_.first &&
        childFirst - aheadSpan_.first < aheadSpan_.count) {
        child.reader_.setReadAhead(aheadSpan_);
        return;
    }
    const std::vector<std::uint32_t>& clusters = notes().clusters;
    std::size_t from = nextSubdirectory_ - 1;
    const bool inDiskOrder = !outOfOrder_ && from < clusters.size() && clusters[from] == childCluster;
    if (!inDiskOrder) {
        if (blockTried_ || clusters.empty()) {
            return;
        }
        blockTried_ = true;
        from = 0;
    }
    const std::uint64_t first = volume.clusterToSector(clusters[from]);
    if (first == kNoSector) {
        return;
    }
    const FatGeometry& g = volume.geometry();
    const auto units = static_cast<std::uint32_t>(g.units(g.sectorsPerCluster));
    constexpr std::uint32_t kMaxSectors = 128;
    std::uint32_t sectors = 0;
    std::uint32_t siblings = 0;
    std::uint32_t expected = clusters[from];
    for (std::size_t i = from; i < clusters.size() && sectors + units <= kMaxSectors; ++i) {
        const std::uint32_t start = clusters[i];
        // The child is entered now; in the disk's order the others after it
        // are yet to be, out of it any of them may have been already.
        if (start != expected || ((i != from || !inDiskOrder) && start != childCluster && !walk_->mayEnterCluster(start))) {
            break;
        }
        // This sibling's chain while its clusters follow each other.
        std::uint32_t k = 0;
        std::uint32_t cluster = start;
        bool elsewhere = false;
        for (;;) {
            sectors += units;
            const std::uint32_t next = volume.chainCluster(start, k + 1);
            if (next == 0 || sectors + units > kMaxSectors) {
                break;
            }
            if (next != cluster + 1) {
                elsewhere = true;  // it goes on elsewhere: the run ends after it
                break;
            }
            cluster = next;
            ++k;
        }
        ++siblings;
        expected = cluster + 1;
        if (elsewhere) {
            break;
        }
    }
    if (childFirst < first || childFirst - first >= sectors) {
        return;  // the block does not hold the child
    }
    finishReadAhead(child, first, sectors, siblings);
}

void FatDirectory::finishReadAhead(FatDirectory& child, std::uint64_t first, std::uint32_t sectors,
                                   std::uint32_t siblings) {
    if (siblings < 2) {
        return;  // the child's own run: its reader reads it
    }
    // Within the walk's room (the walk's claims are not consulted here);
    // beyond it the readers read for themselves.
    std::vector<std::uint8_t>& ahead = notes().ahead;
    const std::size_t bytes = static_cast<std::size_t>(sectors) * kSectorSize;
    if (bytes > ahead.capacity()) {
        const std::size_t before = ahead.capacity();
        if (walk_->aheadBytes - before + bytes > FatWalk::kAheadBudget) {
            return;
        }
        ahead.reserve(bytes);
        walk_->aheadBytes += ahead.capacity() - before;
    }
    ahead.resize(bytes);
    const std::uint32_t got = volume_.readSomeSectors(ahead.data(), first, sectors);
    aheadSpan_ = SectorSpan{first, got, ahead.data()};
    child.reader_.setReadAhead(aheadSpan_);
}

void FatDirectory::rawEntries(const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& block) const {
    DirectoryReader raw(volume_, reader_.startCluster());
    raw.setClaims(reader_.claims());
    std::int64_t last = -1;
    while (const std::uint8_t* p = raw.readRawEntry()) {
        const std::int64_t i = static_cast<std::int64_t>(raw.nextIndex()) - 1;
        if (deletedTree_ && raw.lastEntryStart() == 0 && !(i == 0 && isOwnDotEntry(p, reader_.startCluster()))) {
            return;  // someone else's bytes, as next() found
        }
        // Slots gathered right before p, never one shown before; a run
        // dropped for being too long leaves only the entry itself.
        const std::int64_t gathered = raw.gathered();
        std::int64_t first = last + 1;
        if (i - first > gathered) {
            first = i - gathered;
        }
        const std::int64_t k = i - first + 1;
        block(static_cast<std::uint32_t>(first),
              std::span(p - (k - 1) * kSlotSize, static_cast<std::size_t>(k) * kSlotSize));
        last = i;
    }
}
