#pragma once
// An open directory with the paths that lead to it, as the walks carry it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/volume.h"

class DirectoryHandle {
public:
    /// The root of volume: paths "\".
    static DirectoryHandle root(Volume& volume);
    /// The same directory as start, read afresh outside any walk, with empty
    /// paths below start.
    static DirectoryHandle below(const DirectoryHandle& start);
    /// The subdirectory e of this directory, outside any walk, with its
    /// paths.
    DirectoryHandle subdirectory(const EntryRecord& e) const;
    /// The same within this directory's walk, taking this handle's paths
    /// along instead of copying them, so that a walk holds each path once
    /// however deep it goes; leave() gives them back. siblingsFollow: as
    /// Directory::open.
    DirectoryHandle enter(const EntryRecord& e, bool siblingsFollow = false);
    /// Takes back the paths lent to child by enter().
    void leave(DirectoryHandle& child);

    bool nextEntry(EntryRecord& e) { return directory_->next(e); }
    bool nextSubdirectory(EntryRecord& e) { return directory_->nextSubdirectory(e); }
    void rewind() { directory_->rewind(); }

    Directory& directory() const { return *directory_; }
    Volume& volume() const { return *volume_; }

    /// The start directory whose paths prefix these (its own are empty), or null.
    const DirectoryHandle* base = nullptr;
    std::string longPath;   ///< display path, ending with "\" or empty
    std::string shortPath;  ///< 8.3 path, ending with "\" or empty (the long path, as stored, where there are no 8.3 names)
    /// The display path in UTF-8, where the volume's names are kept so too
    /// (keepsUtf8); empty otherwise.
    std::string utf8Path;
    bool keepsUtf8() const { return keepsUtf8_; }
    /// Of a start directory found by path: the identities of the directories
    /// above it, which its walks do not enter again.
    std::vector<std::uint64_t> above;

private:
    DirectoryHandle(Volume& volume, std::unique_ptr<Directory> directory)
        : volume_(&volume), directory_(std::move(directory)), keepsUtf8_(volume.encoder().keepsUtf8()) {}
    Volume* volume_;
    std::unique_ptr<Directory> directory_;
    std::size_t parentLongLength_ = 0;  ///< of the paths lent by enter()
    std::size_t parentShortLength_ = 0;
    std::size_t parentUtf8Length_ = 0;
    bool keepsUtf8_;
};
