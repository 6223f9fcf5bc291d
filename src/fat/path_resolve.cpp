/*
 * Finds a directory from its rooted path by matching: the path text becomes the walk's pattern, a
 * walk starts at the root, and a callback picks out the entries that are directories. The pattern
 * is shared state outside the callbacks, so it has to be set before each walk. One callback keeps
 * an open handle for the caller, the other only a flag.
 */
#include "fat/path_resolve.h"

#include <cstring>
#include <vector>

#include "base/error_report.h"
#include "fat/drive_table.h"
#include "pattern/dot_runs.h"

DirectoryOpener::~DirectoryOpener() = default;

std::int16_t DirectoryOpener::onMatch(EntryInfo* e, DirectoryHandle* h) {
    if (!isDirectoryEntry(e->entry)) {
        return 0;
    }
    // A later match in another directory replaces the earlier one.
    releaseDirectory(found);
    found = openSubdirectory(h->reader.volume, e);
    return 1;
}

std::int16_t DirectoryFinder::onMatch(EntryInfo* e, DirectoryHandle* /*h*/) {
    if (!isDirectoryEntry(e->entry)) {
        return 0;
    }
    found = 1;
    return 1;
}

SharedString currentDirectoryText(const SharedString& drive) {
    // 'A' is 65 and so gives 1, 'C' gives 3.
    const unsigned number = static_cast<unsigned char>(drive.text()[0]) - 64u;
    const std::string dir = driveDirectory(number);
    return SharedString("\\") + SharedString(dir.c_str());
}

DirectoryHandle* openDirectoryByPath(Volume* volume, const SharedString& path, std::uint16_t climbs) {
    SharedString p = path;
    const SharedString up("\\..");
    // More climbs than the path has components all end at the root.
    std::uint16_t components = 1;
    for (const char* c = path.text(); *c != 0; ++c) {
        components = static_cast<std::uint16_t>(components + (*c == '\\' ? 1 : 0));
    }
    // "\A\B" counts as 3, so 9 climbs are cut to 3 and the text grows by three "\.." at most.
    if (climbs > components) {
        climbs = components;
    }
    for (std::uint16_t i = 0; i < climbs; ++i) {
        p = p + up;
    }
    // The dot runs are collapsed in place, which needs a writable copy with its final NUL.
    std::vector<char> text(p.text(), p.text() + std::strlen(p.text()) + 1);
    collapseDotRuns(text.data());
    setMatchPattern(text.data());
    // The root has no directory entry of its own that a walk could match.
    if (std::strcmp(text.data(), "\\") == 0) {
        return openRootDirectory(volume);
    }
    DirectoryOpener opener;
    DirectoryHandle* root = openRootDirectory(volume);
    walkDirectory(root, opener);
    releaseDirectory(root);
    if (opener.found == nullptr) {
        reportError("Cannot find current directory.");
    }
    DirectoryHandle* found = opener.found;
    if (found != nullptr) {
        found->base = nullptr;
        found->depth = 0;
    }
    return found;
}

int directoryExists(Volume* volume, const char* path) {
    // Answered without a walk, which also leaves the current pattern as it was.
    if (std::strcmp(path, "\\") == 0) {
        return 1;
    }
    setMatchPattern(path);
    DirectoryFinder finder;
    DirectoryHandle* root = openRootDirectory(volume);
    walkDirectory(root, finder);
    releaseDirectory(root);
    return finder.found;
}
