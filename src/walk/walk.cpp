#include "walk/walk.h"

#include <deque>
#include <optional>

#include "base/break_request.h"

WalkGuard::WalkGuard(const Volume& volume, std::uint32_t start, std::span<const std::uint32_t> above)
    : volume_(volume) {
    entered_.insert(identity(start));
    for (const std::uint32_t cluster : above) {
        entered_.insert(identity(cluster));
    }
}

// The root is one directory however it is reached: cluster 0 or 1, or
// FAT32's root cluster. It counts as entered from the start.
std::uint32_t WalkGuard::identity(std::uint32_t cluster) const {
    const FatGeometry& g = volume_.geometry();
    if (cluster < 2 || (g.fatType == FatType::fat32 && cluster == g.rootCluster)) {
        return 0;
    }
    return cluster;
}

bool WalkPlace::matchesAsDirectory(const EntryRecord& e) const {
    return progress_->matchesEntry(depth_, *handle_, e, true, *scratch_);
}

namespace {

/// Hands a guard's claims to the walk's start handle for as long as the walk
/// runs: the handle may outlive the guard.
class ClaimsLoan {
public:
    ClaimsLoan(DirectoryHandle& h, WalkGuard& guard) : h_(h), before_(h.reader.claims()) {
        h.reader.setClaims(&guard.claims());
    }
    ~ClaimsLoan() { h_.reader.setClaims(before_); }
    ClaimsLoan(const ClaimsLoan&) = delete;
    ClaimsLoan& operator=(const ClaimsLoan&) = delete;

private:
    DirectoryHandle& h_;
    ClusterClaims* before_;
};

}  // namespace

class Walk {
public:
    Walk(DirectoryHandle& start, const WalkPattern& pattern, const StopRequested& stop, WalkVisitor& visitor,
         WalkRules rules)
        : pattern_(pattern), stop_(stop), visitor_(visitor), rules_(rules),
          guard_(start.volume(), start.startCluster(), start.above), loan_(start, guard_), progress_(pattern),
          start_(start) {}

    void run() {
        if (rules_.enterAsMet) {
            runAsMet();
        } else {
            runAfterEachDirectory();
        }
    }

private:
    // Where the subdirectories of an open directory are, found while its
    // entries were read: the walk then goes to them without reading the
    // directory a second time.
    struct Subdirectories {
        std::vector<std::uint32_t> starts;    ///< their first slots, in directory order
        std::vector<std::uint32_t> clusters;  ///< their first clusters
        std::size_t next = 0;
        bool complete = false;     ///< false: the reading stopped early; read again
        bool allEntered = false;   ///< the pattern lets the walk into every one
        // Sectors of the subdirectories that lie side by side from the one
        // being entered on, read in one request for all of them.
        std::vector<std::uint8_t> ahead;
        DirectoryReader::SectorSpan aheadSpan;
    };
    // An open directory, by depth; kept for reuse, in a deque so that a
    // level stays where it is while deeper ones come and go.
    struct Level {
        Subdirectories subdirectories;
        std::optional<WalkPattern::DirectoryTest> test;
        bool read = false;  ///< its reading ended (by the end, or early)
    };

    std::size_t depth() const { return below_.size(); }
    DirectoryHandle& top() { return below_.empty() ? start_ : below_.back(); }
    DirectoryHandle& parentOfTop() { return below_.size() == 1 ? start_ : below_[below_.size() - 2]; }
    Level& level(std::size_t d) {
        while (levels_.size() <= d) levels_.emplace_back();
        return levels_[d];
    }

    // Opens the subdirectory e of the top directory: it is the top now.
    void open(const EntryRecord& e) {
        below_.push_back(top().enter(e));
        open_.push_back(e.firstCluster);
        progress_.open(depth(), below_.back());
    }
    // Closes the top directory; its parent gets its paths back.
    void close() {
        open_.pop_back();
        if (!below_.empty()) {
            parentOfTop().leave(below_.back());
            below_.pop_back();
        }
    }

    WalkPlace place(std::size_t d) {
        WalkPlace p;
        p.handle_ = &top();
        p.depth_ = d;
        p.open_ = &open_;
        p.progress_ = &progress_;
        p.test_ = levels_[d].test ? &*levels_[d].test : nullptr;
        p.scratch_ = &scratch_;
        return p;
    }

    bool stopAtEntry() { return rules_.stopAtEveryEntry ? stop_() : breakRequested(); }

    // Begins the reading of the top directory (its prefix test passed).
    void begin() {
        const std::size_t d = depth();
        Level& l = level(d);
        if (l.test) {
            l.test->retarget(top(), &progress_, d);  // its buffers kept
        } else {
            l.test.emplace(pattern_, top(), &progress_, d);
        }
        visitor_.directoryBegun(place(d));
    }

    // ---- Subdirectories after each directory, in its order (the listing).

    void runAfterEachDirectory() {
        open_.push_back(start_.startCluster());
        progress_.open(0, start_);
        if (!list()) {
            return;
        }
        EntryRecord e;
        for (;;) {
            if (breakRequested()) {
                return;
            }
            if (!nextSubdirectory(top(), depth(), e)) {
                if (below_.empty()) {
                    return;
                }
                close();
                continue;
            }
            if (!guard_.mayEnter(e.firstCluster)) {
                continue;
            }
            open(e);
            shareReadAhead(depth() - 1, top());
            if (!list()) {
                close();
                continue;
            }
            guard_.enter(e.firstCluster);
        }
    }

    // Reads the top directory when the pattern can reach into it, noting
    // where its subdirectories start; false when it cannot.
    bool list() {
        DirectoryHandle& h = top();
        const std::size_t d = depth();
        if (stop_() || !progress_.mayEnter(d, h, scratch_)) {
            return false;
        }
        Subdirectories& s = level(d).subdirectories;
        s.starts.clear();
        s.clusters.clear();
        s.next = 0;
        s.aheadSpan = DirectoryReader::SectorSpan{};
        s.allEntered = pattern_.entersEverySubdirectory(h);
        begin();
        const WalkPlace here = place(d);
        bool complete = true;
        while (h.nextEntry(entry_)) {
            if (stopAtEntry()) {
                complete = false;
                break;
            }
            if (entry_.isDirectory() && !entry_.dotEntry) {
                s.starts.push_back(h.reader.lastEntryStart());
                s.clusters.push_back(entry_.firstCluster);
            }
            if (visitor_.entry(entry_, here)) {
                complete = false;
                break;
            }
        }
        s.complete = complete;
        visitor_.directoryRead(here, complete);
        h.rewind();
        return true;
    }

    // The next subdirectory of h, open at depth (0: the start).
    bool nextSubdirectory(DirectoryHandle& h, std::size_t d, EntryRecord& e) {
        Subdirectories& s = levels_[d].subdirectories;
        if (!s.complete) {
            return h.nextSubdirectory(e);
        }
        return s.next < s.starts.size() && h.subdirectoryAt(s.starts[s.next++], e);
    }

    // Before child, the subdirectory of the directory open at depth that the
    // walk has just entered, is listed: where its clusters and those of the
    // siblings after it follow each other on the disk, and the walk will go
    // into each, all are read in one request (up to 64 KB), which their
    // readers then take their runs from. Every sector read is one the walk
    // reads anyway; on a card many small requests cost more than one.
    void shareReadAhead(std::size_t depth, DirectoryHandle& child) {
        Subdirectories& s = levels_[depth].subdirectories;
        if (!s.complete || !s.allEntered || s.next == 0) {
            return;
        }
        Volume& volume = child.volume();
        const std::uint64_t first = volume.clusterToSector(child.startCluster());
        if (first == kNoSector) {
            return;
        }
        if (s.aheadSpan.data != nullptr && first >= s.aheadSpan.first && first - s.aheadSpan.first < s.aheadSpan.count) {
            child.reader.setReadAhead(s.aheadSpan);
            return;
        }
        const FatGeometry& g = volume.geometry();
        const auto units = static_cast<std::uint32_t>(g.units(g.sectorsPerCluster));
        constexpr std::uint32_t kMaxSectors = 128;
        std::uint32_t sectors = 0;
        std::uint32_t siblings = 0;
        std::uint32_t expected = child.startCluster();
        for (std::size_t i = s.next - 1; i < s.clusters.size() && sectors + units <= kMaxSectors; ++i) {
            const std::uint32_t start = s.clusters[i];
            if (start != expected || (i != s.next - 1 && !guard_.mayEnter(start))) {
                break;
            }
            // This sibling's chain while its clusters follow each other.
            std::uint32_t k = 0;
            std::uint32_t cluster = start;
            for (;;) {
                sectors += units;
                const std::uint32_t next = volume.chainCluster(start, k + 1);
                if (next == 0 || sectors + units > kMaxSectors) {
                    break;
                }
                if (next != cluster + 1) {
                    return finishReadAhead(s, child, first, sectors, siblings + 1);
                }
                cluster = next;
                ++k;
            }
            ++siblings;
            expected = cluster + 1;
        }
        finishReadAhead(s, child, first, sectors, siblings);
    }

    void finishReadAhead(Subdirectories& s, DirectoryHandle& child, std::uint64_t first, std::uint32_t sectors,
                         std::uint32_t siblings) {
        if (siblings < 2) {
            return;  // the child's own run: its reader reads it
        }
        // The buffers of all depths together stay within a fixed room, so
        // that memory is bounded without an argument about how the chains of
        // a damaged volume's siblings can overlap (the walk's claims are not
        // consulted here); beyond it the readers read for themselves.
        const std::size_t bytes = static_cast<std::size_t>(sectors) * kSectorSize;
        if (bytes > s.ahead.capacity()) {
            const std::size_t before = s.ahead.capacity();
            if (aheadBytes_ - before + bytes > kAheadBudget) {
                return;
            }
            s.ahead.reserve(bytes);
            aheadBytes_ += s.ahead.capacity() - before;
        }
        s.ahead.resize(bytes);
        const std::uint32_t got = child.volume().readSomeSectors(s.ahead.data(), first, sectors);
        s.aheadSpan = DirectoryReader::SectorSpan{first, got, s.ahead.data()};
        child.reader.setReadAhead(s.aheadSpan);
    }

    // ---- Subdirectories entered as they are met.

    void runAsMet() {
        open_.push_back(start_.startCluster());
        progress_.open(0, start_);
        bool reading = !stop_() && progress_.mayEnter(0, start_, scratch_);
        if (reading) {
            begin();
        }
        while (!open_.empty()) {
            if (reading && readOn()) {
                continue;  // a subdirectory was opened
            }
            if (reading) {
                visitor_.directoryRead(place(depth()), levels_[depth()].read);
            }
            close();
            reading = true;  // the parent goes on where it was
        }
    }

    // Reads the top directory's entries until it ends or is left (false),
    // or until one of its subdirectories is entered (true: that is the top
    // now).
    bool readOn() {
        DirectoryHandle* h = &top();
        levels_[depth()].read = false;
        while (h->nextEntry(entry_)) {
            if (stopAtEntry() || visitor_.entry(entry_, place(depth()))) {
                return false;
            }
            if (entry_.isDirectory() && !entry_.dotEntry && guard_.mayEnter(entry_.firstCluster)) {
                open(entry_);
                // Entered only once its prefix test lets the walk in.
                if (progress_.mayEnter(depth(), top(), scratch_)) {
                    guard_.enter(entry_.firstCluster);
                    if (!stop_()) {
                        begin();
                        return true;
                    }
                }
                close();  // not entered, or left at once
                h = &top();
            }
        }
        levels_[depth()].read = true;
        return false;
    }

    const WalkPattern& pattern_;
    const StopRequested& stop_;
    WalkVisitor& visitor_;
    WalkRules rules_;
    WalkGuard guard_;
    ClaimsLoan loan_;
    WalkPattern::Progress progress_;
    DirectoryHandle& start_;
    std::deque<DirectoryHandle> below_;  // the open directories below the start
    std::vector<std::uint32_t> open_;     // clusters of the open directories, start first
    std::deque<Level> levels_;
    EntryRecord entry_;
    std::string scratch_;  // reused for every text matched, never cut
    static constexpr std::size_t kAheadBudget = std::size_t{1} << 20;
    std::size_t aheadBytes_ = 0;  // the room the read-ahead buffers of all depths hold
};

void walkDirectories(DirectoryHandle& start, const WalkPattern& pattern, const StopRequested& stop,
                     WalkVisitor& visitor, WalkRules rules) {
    Walk(start, pattern, stop, visitor, rules).run();
}
