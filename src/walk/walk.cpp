#include "walk/walk.h"

#include "base/ascii_text.h"
#include "base/option_flags.h"
#include "pattern/wildcard_match.h"

WalkPattern::WalkPattern(std::string_view text) : text_(text) {
    upperCaseAscii(text_);
    withoutFinalSeparator_ = text_;
    if (!withoutFinalSeparator_.empty() && withoutFinalSeparator_.back() == '\\') {
        withoutFinalSeparator_.pop_back();
    }
    directoryPrefix_ = directoryPrefixPattern(text_);
}

bool WalkPattern::mayEnter(const char* path) const { return matchPathPrefix(directoryPrefix_.c_str(), path); }

bool WalkPattern::mayEnter(const DirectoryHandle& h, std::string& scratch) const {
    if (mayEnter(h.shortPath.c_str())) {
        return true;
    }
    scratch = h.longPath;
    upperCaseAscii(scratch);
    return mayEnter(scratch.c_str());
}

WalkGuard::WalkGuard(const Volume& volume, std::uint32_t start) : volume_(volume) {
    entered_.insert(identity(start));
}

// The root is one directory however it is reached: cluster 0 or 1, or
// FAT32's root cluster.
std::uint32_t WalkGuard::identity(std::uint32_t cluster) const {
    const FatGeometry& g = volume_.geometry();
    if (cluster < 2 || (g.fatType == FatType::fat32 && cluster == g.rootCluster)) {
        return 0;
    }
    return cluster;
}

bool WalkGuard::enter(std::uint32_t cluster) {
    const std::uint32_t id = identity(cluster);
    return id != 0 && entered_.insert(id).second;
}

namespace {

class Walk {
public:
    Walk(const WalkPattern& pattern, WalkCallbacks& callbacks, const StopRequested& stop, WalkGuard& guard)
        : pattern_(pattern), callbacks_(callbacks), stop_(stop), guard_(guard) {}

    void level(DirectoryHandle& h) {
        EntryInfo e;
        for (;;) {
            if (stop_()) {
                return;
            }
            if (!pattern_.mayEnter(h, candidate_)) {
                return;
            }
            if (callbacks_.onEnterDirectory(h)) {
                return;
            }
            while (h.nextEntry(e)) {
                if (optionSet(USER_BREAK) || callbacks_.onEntry(e, h)) {
                    break;
                }
                const bool directory = e.isDirectory();
                if (pattern_.matchesEntry(h, e, directory, candidate_) && callbacks_.onMatch(e, h)) {
                    break;
                }
                if (directory && !isDotEntry(e.entry.data()) && h.depth < kMaxDirectoryDepth &&
                    !callbacks_.skipSubdirectory(e, h) && guard_.enter(e.firstCluster)) {
                    DirectoryHandle sub = h.subdirectory(e);
                    level(sub);
                }
            }
            if (!callbacks_.onLeaveDirectory(h)) {
                return;
            }
        }
    }

private:
    const WalkPattern& pattern_;
    WalkCallbacks& callbacks_;
    const StopRequested& stop_;
    WalkGuard& guard_;
    std::string candidate_;  // reused for every text matched, never cut
};

}  // namespace

void walkDirectory(DirectoryHandle& h, const WalkPattern& pattern, WalkCallbacks& callbacks,
                   const StopRequested& stop) {
    WalkGuard guard(h.volume(), h.startCluster());
    Walk(pattern, callbacks, stop, guard).level(h);
}
