#include "walk/path_resolve.h"

#include <algorithm>
#include <string>

#include "pattern/dot_runs.h"

namespace {

/// Opens the subdirectory that matches the walk's pattern; a match ends
/// the reading of its directory, and a later match in another directory
/// replaces an earlier one.
class DirectoryOpener final : public WalkVisitor {
public:
    bool entry(const EntryRecord& e, const WalkPlace& place) override {
        if (!e.isDirectory() || !place.matches(e, true)) {
            return false;
        }
        found.emplace(place.directory().subdirectory(e));
        // Its walks are not to enter the directories that lead to it again.
        const std::span<const std::uint64_t> open = place.openDirectories();
        found->above.assign(open.begin(), open.end());
        return true;
    }
    std::optional<DirectoryHandle> found;
};

/// Notes that a directory matches the walk's pattern (a deleted one only
/// where the walk could enter it: its volume still holds it).
class DirectoryFinder final : public WalkVisitor {
public:
    bool entry(const EntryRecord& e, const WalkPlace& place) override {
        if (!e.isDirectory() || !place.matches(e, true)) {
            return false;
        }
        if (e.deleted) {
            const WalkScope* scope = place.directory().directory().walk();
            if (scope == nullptr || !scope->mayEnter(e)) {
                return false;
            }
        }
        found = true;
        return true;
    }
    bool found = false;
};

}  // namespace

std::optional<DirectoryHandle> openDirectoryByPath(Volume& volume, const NameEncoder& encoder,
                                                   std::string_view path, std::size_t climbs,
                                                   const StopRequested& stop) {
    std::string text(path);
    // More climbs than the path has components all end at the root. Counted
    // in a size: a path of 65,536 components and more is no reason to climb
    // the wrong number of levels.
    const std::size_t components = 1 + static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
    climbs = std::min(climbs, components);
    text.reserve(text.size() + climbs * 3);
    for (std::size_t i = 0; i < climbs; ++i) {
        text += "\\..";
    }
    collapseDotRuns(text);
    if (text == "\\") {
        return DirectoryHandle::root(volume);
    }
    const WalkPattern pattern(text, &stop, encoder.multiByteCharacters(), &volume.caseFold());
    DirectoryOpener opener;
    DirectoryHandle root = DirectoryHandle::root(volume);
    walkDirectories(root, pattern, stop, opener, WalkRules{true, false});
    if (!opener.found) {
        volume.errors().reportText("Cannot find current directory.");
        return std::nullopt;
    }
    opener.found->base = nullptr;
    return std::move(opener.found);
}

bool directoryExists(Volume& volume, const NameEncoder& encoder, std::string_view path,
                     const StopRequested& stop, bool deletedToo) {
    if (path == "\\") {
        return true;
    }
    const WalkPattern pattern(path, &stop, encoder.multiByteCharacters(), &volume.caseFold());
    DirectoryFinder finder;
    DirectoryHandle root = DirectoryHandle::root(volume);
    walkDirectories(root, pattern, stop, finder, WalkRules{true, false, nullptr, deletedToo});
    return finder.found;
}
