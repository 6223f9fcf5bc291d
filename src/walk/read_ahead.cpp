#include "walk/read_ahead.h"

#include <queue>
#include <unordered_set>
#include <utility>
#include <vector>

std::size_t readDirectoriesAhead(Volume& volume, const Directory& start, std::size_t maxDirectories,
                                 const StopRequested& stop) {
    // Subdirectories met, by first cluster, smallest first.
    using Pending = std::pair<std::uint32_t, EntryRecord>;
    const auto later = [](const Pending& a, const Pending& b) { return a.first > b.first; };
    std::priority_queue<Pending, std::vector<Pending>, decltype(later)> pending(later);
    // A damaged volume may link a directory from several places, or from below itself.
    std::unordered_set<std::uint32_t> met;
    EntryRecord e;
    // Its subdirectories only: the other entries are not decoded.
    const auto readAll = [&](Directory& directory) {
        while (directory.nextSubdirectory(e)) {
            if (e.isDirectory() && !e.dotEntry && e.firstCluster != 0 && met.insert(e.firstCluster).second) {
                pending.emplace(e.firstCluster, e);
            }
        }
    };
    std::unique_ptr<Directory> first = start.again();
    readAll(*first);
    std::size_t read = 1;
    while (!pending.empty() && read < maxDirectories && !stop()) {
        const EntryRecord next = pending.top().second;
        pending.pop();
        std::unique_ptr<Directory> directory = volume.openDirectory(next);
        readAll(*directory);
        ++read;
    }
    return read;
}
