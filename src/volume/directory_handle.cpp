/*
 * Builds directory handles and keeps their paths in step with the directory they open.
 * subdirectory() copies the parent's paths, while enter() moves them into the child and leave()
 * moves them back, so a walk must pair the two calls, innermost child first. Handles made from
 * another pass its base on.
 */
#include "volume/directory_handle.h"

namespace {

// A directory's name in the 8.3 path: its 8.3 name, or on a volume without
// 8.3 names its name as stored (the 8.3 path is then the long path, not
// upper-cased).
std::string_view shortForm(const EntryRecord& e) {
    return e.hasShortName ? std::string_view(e.shortName) : std::string_view(e.name);
}

// A directory's name in UTF-8: kept apart where it differs.
std::string_view utf8Form(const EntryRecord& e) { return e.utf8Name.empty() ? e.name : e.utf8Name; }

}  // namespace

DirectoryHandle DirectoryHandle::root(Volume& volume) {
    DirectoryHandle h(volume, volume.openRoot());
    h.longPath.assign(1, '\\');
    h.shortPath.assign(1, '\\');
    if (h.keepsUtf8_) {
        h.utf8Path.assign(1, '\\');
    }
    return h;
}

DirectoryHandle DirectoryHandle::below(const DirectoryHandle& start) {
    DirectoryHandle h(start.volume(), start.directory().again());
    // Only the address is kept, so start must outlive h and stay in place.
    h.base = &start;
    h.above = start.above;
    return h;
}

DirectoryHandle DirectoryHandle::subdirectory(const EntryRecord& e) const {
    DirectoryHandle h(volume(), volume().openDirectory(e));
    h.base = base;
    h.shortPath.reserve(shortPath.size() + 14);
    h.shortPath = shortPath;
    h.shortPath += shortForm(e);
    h.shortPath += '\\';
    h.longPath.reserve(longPath.size() + e.name.size() + 1);
    h.longPath = longPath;
    h.longPath += e.name;
    h.longPath += '\\';
    if (keepsUtf8_) {
        h.utf8Path = utf8Path;
        h.utf8Path += utf8Form(e);
        h.utf8Path += '\\';
    }
    return h;
}

DirectoryHandle DirectoryHandle::enter(const EntryRecord& e, bool siblingsFollow) {
    DirectoryHandle h(volume(), directory_->open(e, siblingsFollow));
    h.base = base;
    // The lengths are taken before the strings are moved out; leave() cuts back to them. Until
    // then this handle's own paths are not to be relied on.
    h.parentLongLength_ = longPath.size();
    h.parentShortLength_ = shortPath.size();
    h.shortPath = std::move(shortPath);
    h.shortPath += shortForm(e);
    h.shortPath += '\\';
    h.longPath = std::move(longPath);
    h.longPath += e.name;
    h.longPath += '\\';
    if (keepsUtf8_) {
        h.parentUtf8Length_ = utf8Path.size();
        h.utf8Path = std::move(utf8Path);
        h.utf8Path += utf8Form(e);
        h.utf8Path += '\\';
    }
    return h;
}

// Child must come from this handle's enter() and have its own paths back from any deeper child. If
// "\A\" was lent with length 3 and returns as "\A\B\", the resize restores "\A\".
void DirectoryHandle::leave(DirectoryHandle& child) {
    longPath = std::move(child.longPath);
    longPath.resize(child.parentLongLength_);
    shortPath = std::move(child.shortPath);
    shortPath.resize(child.parentShortLength_);
    if (keepsUtf8_) {
        utf8Path = std::move(child.utf8Path);
        utf8Path.resize(child.parentUtf8Length_);
    }
}
