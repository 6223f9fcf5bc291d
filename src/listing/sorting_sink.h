#pragma once
// -o between the walk and a sink: a directory's entries are held from its
// beginning to its end, then passed on in the order asked for.

#include <vector>

#include "listing/entry_order.h"
#include "listing/held_entries.h"
#include "listing/listing_sink.h"

class SortingSink final : public ListingSink {
public:
    /// fold: how the volume upper-cases names (it must outlive the sink).
    SortingSink(ListingSink& next, const EntryOrder& order, const CaseFold& fold);

    bool wantsFreeSpaceAtBegin() const override { return next_.wantsFreeSpaceAtBegin(); }
    void begin(const ListingStart& start) override { next_.begin(start); }
    void beginDirectory(std::string_view path, std::string_view utf8Path) override {
        next_.beginDirectory(path, utf8Path);
    }
    void entry(const EntryRecord& e) override;
    void endDirectory(const ListingTotals& listed) override;
    void rawEntries(std::uint32_t firstSlot, std::span<const std::uint8_t> bytes) override {
        next_.rawEntries(firstSlot, bytes);  // the disk's order, always
    }
    void nothingListed(std::string_view directoryPath, std::string_view typedPath) override {
        next_.nothingListed(directoryPath, typedPath);
    }
    void closing(const ListingTotals& totals, const FreeSpace& space) override;
    void userBreak() override { next_.userBreak(); }
    void diagnostic(std::string_view text) override { next_.diagnostic(text); }
    void error(const PendingError& errors, char drive) override { next_.error(errors, drive); }

private:
    ListingSink& next_;
    const EntryOrder& order_;
    const CaseFold& fold_;
    void flush();
    [[gnu::noinline]] void holdMore(const EntryRecord& e);
    // The records of the directory begun last: the first count_ of held_,
    // whose strings keep their room from directory to directory.
    std::vector<EntryRecord> held_;
    std::size_t count_ = 0;
    std::vector<std::string> folded_;
    std::vector<std::uint32_t> index_;
    std::vector<std::uint64_t> prefix_;
    // A directory of more entries than a few thousand is held compactly
    // instead: its records would take several times its own bytes.
    bool compact_ = false;
    HeldEntries compactHeld_;
    EntryRecord restored_;
};
