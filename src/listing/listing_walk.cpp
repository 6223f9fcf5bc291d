#include "listing/listing_walk.h"

#include <string>
#include <vector>

#include "base/break_request.h"

namespace {

class ListingWalk {
public:
    ListingWalk(const WalkPattern& pattern, const StopRequested& stop, ListingSink& sink, bool dump,
                DirectoryHandle& start)
        : pattern_(pattern), stop_(stop), sink_(sink), dump_(dump),
          guard_(start.volume(), start.startCluster(), start.above), loan_(start, guard_) {}

    const ListingTotals& totals() const { return totals_; }

    // Depth first in directory order, on a stack of its own: depth is
    // bounded by the volume, not by this thread's stack.
    void run(DirectoryHandle& start) {
        if (!list(start)) {
            return;
        }
        std::vector<DirectoryHandle> below;  // the open directories under start
        auto top = [&]() -> DirectoryHandle& { return below.empty() ? start : below.back(); };
        auto parentOfTop = [&]() -> DirectoryHandle& { return below.size() == 1 ? start : below[below.size() - 2]; };
        EntryRecord e;
        for (;;) {
            if (breakRequested()) {
                return;
            }
            if (!nextSubdirectory(top(), below.size(), e)) {
                if (below.empty()) {
                    return;
                }
                parentOfTop().leave(below.back());
                below.pop_back();
                continue;
            }
            // Never into the root or a directory entered before: a damaged
            // volume could otherwise send the walk in circles.
            if (!guard_.mayEnter(e.firstCluster)) {
                continue;
            }
            below.push_back(top().enter(e));
            shareReadAhead(below.size() - 1, below.back());
            if (!list(below.back(), below.size())) {
                parentOfTop().leave(below.back());
                below.pop_back();
                continue;
            }
            guard_.enter(e.firstCluster);
        }
    }

private:
    // Where the subdirectories of an open directory are, found while its
    // entries were listed: the walk then goes to them without reading the
    // directory a second time.
    struct Subdirectories {
        std::vector<std::uint32_t> starts;    ///< their first slots, in directory order
        std::vector<std::uint32_t> clusters;  ///< their first clusters
        std::size_t next = 0;
        bool complete = false;     ///< false: the listing stopped early; read again
        bool allEntered = false;   ///< the pattern lets the walk into every one
        // Sectors of the subdirectories that lie side by side from the one
        // being entered on, read in one request for all of them.
        std::vector<std::uint8_t> ahead;
        DirectoryReader::SectorSpan aheadSpan;
    };

    // Before child, the subdirectory of the directory open at depth that the
    // walk has just entered, is listed: where its clusters and those of the
    // siblings after it follow each other on the disk, and the walk will go
    // into each, all are read in one request (up to 64 KB), which their
    // readers then take their runs from. Every sector read is one the walk
    // reads anyway; on a card many small requests cost more than one.
    void shareReadAhead(std::size_t depth, DirectoryHandle& child) {
        Subdirectories& s = subdirectories_[depth];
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

    // The next subdirectory of h, open at depth (0: the start).
    bool nextSubdirectory(DirectoryHandle& h, std::size_t depth, EntryRecord& e) {
        Subdirectories& s = subdirectories_[depth];
        if (!s.complete) {
            return h.nextSubdirectory(e);
        }
        return s.next < s.starts.size() && h.subdirectoryAt(s.starts[s.next++], e);
    }

    // Lists h, open at depth, when the pattern can reach into it; false when
    // it cannot.
    bool list(DirectoryHandle& h, std::size_t depth = 0) {
        if (stop_()) {
            return false;
        }
        if (!pattern_.mayEnter(h, candidate_)) {
            return false;
        }
        if (subdirectories_.size() <= depth) {
            subdirectories_.resize(depth + 1);
        }
        Subdirectories& s = subdirectories_[depth];
        s.starts.clear();
        s.clusters.clear();
        s.next = 0;
        s.aheadSpan = DirectoryReader::SectorSpan{};
        s.allEntered = pattern_.entersEverySubdirectory(h);
        s.complete = listEntries(h, s);
        if (dump_) {
            h.rawEntries([this](std::uint32_t firstSlot, std::span<const std::uint8_t> bytes) {
                sink_.rawEntries(firstSlot, bytes);
            });
        }
        h.rewind();
        return true;
    }

private:
    // The display path of h: "\\" for the root, no final separator otherwise.
    static std::string displayPath(const DirectoryHandle& h) {
        std::string path = h.base != nullptr ? h.base->longPath : std::string();
        path += h.longPath;
        if (path != "\\" && !path.empty() && path.back() == '\\') {
            path.pop_back();
        }
        return path;
    }

    // Lists the matching entries of h and notes where its subdirectories
    // start; false when stopped before the end.
    bool listEntries(DirectoryHandle& h, Subdirectories& subdirectories) {
        ListingTotals here;
        bool any = false;
        bool complete = true;
        const WalkPattern::DirectoryTest test(pattern_, h);
        EntryRecord e;
        while (h.nextEntry(e)) {
            if (stop_()) {
                complete = false;
                break;
            }
            if (e.isDirectory() && !e.dotEntry) {
                subdirectories.starts.push_back(h.reader.lastEntryStart());
                subdirectories.clusters.push_back(e.firstCluster);
            }
            if (!test.matches(e, candidate_)) {
                continue;
            }
            if (!any) {
                sink_.beginDirectory(displayPath(h));
                any = true;
            }
            if (e.isFile()) {
                ++here.files;
            } else if (e.isDirectory()) {
                ++here.directories;
            }
            here.bytes += e.size;
            sink_.entry(e);
        }
        totals_.add(here);
        if (any) {
            sink_.endDirectory(here);
        }
        return complete;
    }

    const WalkPattern& pattern_;
    const StopRequested& stop_;
    ListingSink& sink_;
    bool dump_;
    ListingTotals totals_;
    WalkGuard guard_;
    ClaimsLoan loan_;
    std::string candidate_;  // reused for every text matched, never cut
    std::vector<Subdirectories> subdirectories_;  // one a depth, kept for reuse
    static constexpr std::size_t kAheadBudget = std::size_t{1} << 20;
    std::size_t aheadBytes_ = 0;  // the room the read-ahead buffers of all depths hold
};

}  // namespace

ListingTotals walkListing(DirectoryHandle& h, const WalkPattern& pattern, const StopRequested& stop,
                          ListingSink& sink, bool dump) {
    ListingWalk walk(pattern, stop, sink, dump, h);
    walk.run(h);
    return walk.totals();
}
