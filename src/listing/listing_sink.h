#pragma once
// The seam between the listing walk and the forms a listing takes. The walk
// reports what it meets, in order; a sink writes it. The DOS screen is one
// sink (screen_sink.h); another form of output is another sink.
//
// The order of a listing: begin; for each directory with entries to list,
// beginDirectory, entry for each, endDirectory with its totals; rawEntries
// (under -dump) for each directory the walk read, listed or not;
// nothingListed when no file or directory was listed; closing; userBreak when
// a break ended the walk. The run's messages go through the sink too, which
// decides their stream and form: diagnostic lines (-verbose) from the
// moment the disks are looked at, and the pending error once, at the end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/output.h"
#include "base/pending_error.h"
#include "volume/volume.h"
#include "volume/entry_record.h"

/// Files, directories and bytes listed: of one directory, or of the whole
/// listing.
struct ListingTotals {
    std::uint32_t files = 0;
    std::uint32_t directories = 0;
    std::uint64_t bytes = 0;  // 64-bit: two 3 GB files must not wrap the total
    /// Deleted entries listed (-deleted): shown, counted in no total, but
    /// a listing of them alone found something.
    std::uint32_t deleted = 0;

    void add(const ListingTotals& other) {
        files += other.files;
        directories += other.directories;
        bytes += other.bytes;
        deleted += other.deleted;
    }
    bool listedNothing() const { return files == 0 && directories == 0 && deleted == 0; }
};

/// What a listing begins with: the volume and how the listing was asked for.
struct ListingStart {
    std::string_view drive;  ///< the letter, "C"
    const VolumeLabel* label = nullptr;
    std::uint32_t serialNumber = 0;
    /// Several directories may be listed (-s, or wildcards in the directory
    /// part).
    bool severalDirectories = false;
    VolumeFacts facts;
    /// The free space, counted before the listing for a sink that asks
    /// (wantsFreeSpaceAtBegin); then closing gets the same figure.
    std::optional<FreeSpace> freeSpace;
};

class ListingSink {
public:
    virtual ~ListingSink() = default;
    /// True for a sink that writes the free space before the entries.
    virtual bool wantsFreeSpaceAtBegin() const { return false; }
    virtual void begin(const ListingStart& start) = 0;
    /// A directory with entries to list. path: its display path from the
    /// disk ("\" for the root, no final separator otherwise); utf8Path: the
    /// same in UTF-8 where the run keeps names so (keepsUtf8), else empty.
    virtual void beginDirectory(std::string_view path, std::string_view utf8Path) = 0;
    virtual void entry(const EntryRecord& e) = 0;
    // What follows a form may ignore: the default writes nothing.
    /// The end of the directory begun last, with what it listed.
    virtual void endDirectory(const ListingTotals&) {}
    /// Raw directory entries, a long-name run with its short entry in one
    /// block, from slot firstSlot on.
    virtual void rawEntries(std::uint32_t /*firstSlot*/, std::span<const std::uint8_t> /*bytes*/) {}
    /// Nothing was listed under the directory named by directoryPath (from
    /// the disk) and typedPath (as typed, wildcards shown as typed).
    virtual void nothingListed(std::string_view /*directoryPath*/, std::string_view /*typedPath*/) {}
    /// The end of the listing: what it listed in all, and the free space.
    virtual void closing(const ListingTotals& /*listed*/, const FreeSpace& /*space*/) {}
    /// A break (Ctrl-C, Esc) ended the walk early.
    virtual void userBreak() = 0;
    /// A diagnostic line (-verbose): its text, without "## " and line end.
    virtual void diagnostic(std::string_view text) = 0;
    /// The run's pending error, once, after the listing or in its place.
    virtual void error(const PendingError& errors, char drive) = 0;
};

/// The forms for scripts keep standard output their own: a diagnostic, the
/// error and the break note go to standard error.
class ScriptSink : public ListingSink {
public:
    explicit ScriptSink(Output& err) : err_(err) {}
    void userBreak() override;
    void diagnostic(std::string_view text) override;
    void error(const PendingError& errors, char drive) override;

protected:
    Output& err_;
};

/// "C:\" or "C:\A\B\": a directory's display path as the beginning of its
/// entries' full paths.
inline std::string fullPathPrefix(char drive, std::string_view path) {
    std::string prefix(1, drive);
    prefix += ':';
    prefix += path;
    // Only the root's path ends in its separator: a last byte 5Ch may be
    // the trail byte of a GBK character that ends a directory's name.
    if (path != "\\") {
        prefix += '\\';
    }
    return prefix;
}
