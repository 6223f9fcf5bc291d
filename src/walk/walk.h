#pragma once
// The walk: the one traversal of a directory tree, which the listing, the
// resolution of a current directory and the test of a directory's existence
// all make. Depth first in directory order, on a stack of its own (depth is
// bounded by the volume, not by this thread's stack); it enters a directory
// only when its path can begin the pattern, at its turn, never the root and
// never one it entered before (a damaged volume may link a directory from
// below itself or from several places); its directories are read within
// one scope of the volume's (WalkScope), so that no part of the volume is
// read for two directories.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "volume/directory_handle.h"
#include "pattern/wildcard_match.h"
#include "walk/walk_pattern.h"

/// True when the walk is to stop (Ctrl-C, or Esc typed at the keyboard).
using StopRequested = MatchInterrupt;

/// Where a walk stands, for its visitor: the directory being read and the
/// test of its entries.
class WalkPlace {
public:
    const DirectoryHandle& directory() const { return *handle_; }
    /// 0 for the walk's start.
    std::size_t depth() const { return depth_; }
    /// The identities of the open directories, the start first, this one last.
    std::span<const std::uint64_t> openDirectories() const { return *open_; }
    /// True when entry e of this directory matches the pattern: its 8.3
    /// path, that path with a final dot when it has no extension, or its
    /// long path (upper-cased). asDirectory: tested without the pattern's
    /// final separator, which names directories only.
    bool matches(const EntryRecord& e, bool asDirectory = false) const {
        return asDirectory ? matchesAsDirectory(e) : test_->matches(e, *scratch_);  // inline: once an entry
    }

private:
    friend class Walk;
    bool matchesAsDirectory(const EntryRecord& e) const;
    const DirectoryHandle* handle_ = nullptr;
    std::size_t depth_ = 0;
    const std::vector<std::uint64_t>* open_ = nullptr;
    WalkPattern::Progress* progress_ = nullptr;
    const WalkPattern::DirectoryTest* test_ = nullptr;
    std::string* scratch_ = nullptr;
};

/// What a walk's user does with what it meets.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    /// The walk begins to read the directory at place.
    virtual void directoryBegun(const WalkPlace&) {}
    /// An entry of the directory being read; true ends the reading of that
    /// directory (the walk goes on above it).
    virtual bool entry(const EntryRecord& e, const WalkPlace& place) = 0;
    /// The reading of the directory at place has ended; complete: every
    /// entry was read.
    virtual void directoryRead(const WalkPlace&, bool /*complete*/) {}
};

/// How a walk goes.
struct WalkRules {
    /// Subdirectories entered as they are met; otherwise after the whole
    /// directory has been read, in its order (as a listing shows them).
    bool enterAsMet = false;
    /// Stop asked before every entry (the keyboard polled for Esc);
    /// otherwise only the break request looked at between entries.
    bool stopAtEveryEntry = false;
    /// With subdirectories after each directory: puts a directory's
    /// subdirectories in the order the walk is to enter them (null: the
    /// directory's own order). Must outlive the walk.
    const std::function<void(std::vector<EntryRecord>&)>* orderSubdirectories = nullptr;
    /// The directories yield their deleted entries too; a deleted directory
    /// is entered where its volume still holds it (WalkScope::mayEnter).
    bool deletedEntries = false;
};

/// Walks from start, which stays open (and its paths whole) throughout.
void walkDirectories(DirectoryHandle& start, const WalkPattern& pattern, const StopRequested& stop,
                     WalkVisitor& visitor, WalkRules rules);
