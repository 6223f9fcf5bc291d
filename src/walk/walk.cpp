#include "walk/walk.h"

#include <deque>
#include <optional>

#include "base/break_request.h"

bool WalkPlace::matchesAsDirectory(const EntryRecord& e) const {
    return progress_->matchesEntry(depth_, *handle_, e, true, *scratch_);
}

namespace {

/// Puts the walk's start directory into the walk's scope for as long as the
/// walk runs (the handle may outlive the scope), and back where it was.
class ScopeLoan {
public:
    ScopeLoan(Directory& start, WalkScope& scope) : start_(start), before_(start.walk()) { start.joinWalk(&scope); }
    ~ScopeLoan() { start_.joinWalk(before_); }
    ScopeLoan(const ScopeLoan&) = delete;
    ScopeLoan& operator=(const ScopeLoan&) = delete;

private:
    Directory& start_;
    WalkScope* before_;
};

// The directories a walk counts as entered before it begins: its start and
// those above the start.
std::vector<std::uint64_t> enteredAtStart(const DirectoryHandle& start) {
    std::vector<std::uint64_t> entered = start.above;
    entered.push_back(start.directory().identity());
    return entered;
}

}  // namespace

class Walk {
public:
    Walk(DirectoryHandle& start, const WalkPattern& pattern, const StopRequested& stop, WalkVisitor& visitor,
         WalkRules rules)
        : pattern_(pattern), stop_(stop), visitor_(visitor), rules_(rules),
          scope_(start.volume().beginWalk(enteredAtStart(start))), loan_(start.directory(), *scope_),
          progress_(pattern), start_(start) {
        scope_->deletedEntries = rules.deletedEntries;
    }

    void run() {
        if (rules_.enterAsMet) {
            runAsMet();
        } else {
            runAfterEachDirectory();
        }
    }

private:
    // An open directory, by depth; kept for reuse. A place points into it
    // only while no deeper level is made.
    struct Level {
        std::optional<WalkPattern::DirectoryTest> test;
        bool read = false;         ///< its reading ended (by the end, or early)
        bool allEntered = false;   ///< the pattern lets the walk into every subdirectory
        /// Its subdirectories in the order asked for, once it has been
        /// read, and the next to enter.
        std::vector<EntryRecord> ordered;
        std::size_t nextOrdered = 0;
        bool orderedKnown = false;
    };

    std::size_t depth() const { return below_.size(); }
    DirectoryHandle& top() { return below_.empty() ? start_ : below_.back(); }
    DirectoryHandle& parentOfTop() { return below_.size() == 1 ? start_ : below_[below_.size() - 2]; }
    Level& level(std::size_t d) {
        if (levels_.size() <= d) {
            levels_.resize(d + 1);
        }
        return levels_[d];
    }

    // Opens the subdirectory e of the top directory: it is the top now.
    void open(const EntryRecord& e, bool siblingsFollow) {
        below_.push_back(top().enter(e, siblingsFollow));
        open_.push_back(below_.back().directory().identity());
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
        open_.push_back(start_.directory().identity());
        progress_.open(0, start_);
        if (!list()) {
            return;
        }
        EntryRecord e;
        for (;;) {
            if (breakRequested()) {
                return;
            }
            if (!nextSubdirectory(e)) {
                if (below_.empty()) {
                    return;
                }
                close();
                continue;
            }
            if (!scope_->mayEnter(e)) {
                continue;
            }
            // Read ahead with the siblings that lie beside it on the disk when
            // the walk goes into every one (in whatever order).
            open(e, levels_[depth()].allEntered);
            if (!list()) {
                close();
                continue;
            }
            scope_->enter(e);
        }
    }

    // The top directory's next subdirectory: in its own order, or in the
    // order asked for (all taken from what the reading met, then ordered).
    bool nextSubdirectory(EntryRecord& e) {
        if (rules_.orderSubdirectories == nullptr) {
            return top().nextSubdirectory(e);
        }
        Level& l = level(depth());
        if (!l.orderedKnown) {
            l.ordered.clear();
            while (top().nextSubdirectory(e)) {
                l.ordered.push_back(e);
            }
            (*rules_.orderSubdirectories)(l.ordered);
            l.nextOrdered = 0;
            l.orderedKnown = true;
        }
        if (l.nextOrdered >= l.ordered.size()) {
            return false;
        }
        e = l.ordered[l.nextOrdered++];
        return true;
    }

    // Reads the top directory when the pattern can reach into it; false
    // when it cannot. Its subdirectories come after, from what the reading
    // met.
    bool list() {
        DirectoryHandle& h = top();
        const std::size_t d = depth();
        if (stop_() || !progress_.mayEnter(d, h, scratch_)) {
            return false;
        }
        level(d).allEntered = pattern_.entersEverySubdirectory(h);
        level(d).orderedKnown = false;
        begin();
        const WalkPlace here = place(d);
        bool complete = true;
        while (h.nextEntry(entry_)) {
            if (stopAtEntry()) {
                complete = false;
                break;
            }
            if (visitor_.entry(entry_, here)) {
                complete = false;
                break;
            }
        }
        visitor_.directoryRead(here, complete);
        h.rewind();
        return true;
    }

    // ---- Subdirectories entered as they are met.

    void runAsMet() {
        open_.push_back(start_.directory().identity());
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
            if (entry_.isDirectory() && !entry_.dotEntry && scope_->mayEnter(entry_)) {
                open(entry_, false);
                // Entered only once its prefix test lets the walk in.
                if (progress_.mayEnter(depth(), top(), scratch_)) {
                    scope_->enter(entry_);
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
    std::unique_ptr<WalkScope> scope_;
    ScopeLoan loan_;
    WalkPattern::Progress progress_;
    DirectoryHandle& start_;
    std::deque<DirectoryHandle> below_;  // the open directories below the start
    std::vector<std::uint64_t> open_;     // identities of the open directories, start first
    std::vector<Level> levels_;
    EntryRecord entry_;
    std::string scratch_;  // reused for every text matched, never cut
};

void walkDirectories(DirectoryHandle& start, const WalkPattern& pattern, const StopRequested& stop,
                     WalkVisitor& visitor, WalkRules rules) {
    Walk(start, pattern, stop, visitor, rules).run();
}
