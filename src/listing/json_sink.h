#pragma once
// The listing for scripts: one JSON object a line (JSON Lines), in UTF-8.
// A volume record first, an entry record for each listed entry (with its
// full path from the root), an error record where the listing ended with
// an error or a break, and a summary record last.

#include <optional>
#include <string>

#include "base/output.h"
#include "base/pending_error.h"
#include "listing/listing_sink.h"
#include "text/name_encoding.h"

/// Where a volume lies on a partitioned disk, in the disk's own sectors.
struct PartitionFacts {
    const char* scheme = "MBR";  ///< "MBR" or "GPT"
    unsigned number = 0;
    std::uint64_t firstSector = 0;
    std::uint64_t sectors = 0;
};

/// Writes the error record of the pending error (plain words; the sector
/// where one could not be read).
void writeJsonError(Output& out, const PendingError& errors, char drive);

class JsonSink final : public ScriptSink {
public:
    /// encoder: the run's, which gives names in UTF-8; errors: the run's,
    /// reported before the summary when one is pending; err: standard error.
    JsonSink(Output& out, const NameEncoder& encoder, const PendingError& errors, Output& err)
        : ScriptSink(err), out_(out), encoder_(encoder), errors_(errors) {}
    /// What the drive's disk is a partition of (null: none), known once the
    /// disks' volumes have their letters.
    void setPartition(std::optional<PartitionFacts> partition) { partition_ = partition; }
    /// The format of the container the volume's disk is in ("VHD"); empty:
    /// none (the record says null).
    void setContainer(std::string format) { container_ = std::move(format); }
    /// The error record where the listing has not written it, and the
    /// message on standard error.
    void error(const PendingError& errors, char drive) override;

    bool wantsFreeSpaceAtBegin() const override { return true; }
    void begin(const ListingStart& start) override;
    void beginDirectory(std::string_view path, std::string_view utf8Path) override;
    void entry(const EntryRecord& e) override;
    void closing(const ListingTotals& totals, const FreeSpace& space) override;

private:
    Output& out_;
    std::string container_;
    const NameEncoder& encoder_;
    std::optional<PartitionFacts> partition_;
    const PendingError& errors_;
    char drive_ = 'C';
    std::string directory_;  ///< "/", or "/A/B/": the path of the directory begun last, escaped
    std::string line_;       ///< reused for every record
    std::string shortName_;  ///< an 8.3 name made UTF-8, reused
    bool reportedError_ = false;
};
