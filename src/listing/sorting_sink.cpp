#include "listing/sorting_sink.h"

namespace {

// Entries held as whole records (quick to hold and pass on, reused from
// directory to directory); a directory with more is held compactly.
constexpr std::size_t kWholeRecords = 4096;

}  // namespace

SortingSink::SortingSink(ListingSink& next, const EntryOrder& order, const CaseFold& fold)
    : next_(next), order_(order), fold_(fold) {}

void SortingSink::entry(const EntryRecord& e) {
    // The usual case first and alone, so that it stays small: a record
    // whose room a directory before left. held_ never grows past
    // kWholeRecords, so this is never a compact directory.
    if (count_ < held_.size()) {
        // Field by field: most names have no UTF-8 form or units of their
        // own, and an empty copy still costs its call.
        EntryRecord& h = held_[count_++];
        static_cast<EntryFields&>(h) = e;
        h.name.assign(e.name);
        if (!e.utf8Name.empty() || !h.utf8Name.empty()) {
            h.utf8Name.assign(e.utf8Name);
        }
        if (!e.nameUnits.empty() || !h.nameUnits.empty()) {
            h.nameUnits.assign(e.nameUnits.begin(), e.nameUnits.end());
        }
        return;
    }
    holdMore(e);
}

void SortingSink::holdMore(const EntryRecord& e) {
    if (compact_) {
        compactHeld_.add(e);
        return;
    }
    if (count_ == kWholeRecords) {
        for (std::size_t i = 0; i < count_; ++i) {
            compactHeld_.add(held_[i]);
        }
        compact_ = true;
        compactHeld_.add(e);
        return;
    }
    held_.push_back(e);
    ++count_;
}

// The held records to the next sink, sorted.
void SortingSink::flush() {
    if (compact_) {
        const std::span<const HeldEntries::Placed> sorted = compactHeld_.sorted(order_, fold_);
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (i + kAhead < sorted.size()) {
                compactHeld_.prefetch(sorted[i + kAhead].at);
            }
            compactHeld_.restore(sorted[i].at, restored_);
            next_.entry(restored_);
        }
        compactHeld_.clear();
        compact_ = false;
        count_ = 0;
        return;
    }
    sortOrder(std::span<const EntryRecord>(held_.data(), count_), order_, fold_, folded_, index_, prefix_);
    for (const std::uint32_t i : index_) {
        next_.entry(held_[i]);
    }
    count_ = 0;
}

void SortingSink::endDirectory(const ListingTotals& listed) {
    flush();
    next_.endDirectory(listed);
}

void SortingSink::closing(const ListingTotals& totals, const FreeSpace& space) {
    // A break may end the walk inside a directory: what it listed still goes out.
    if (count_ != 0 || compact_) {
        flush();
    }
    next_.closing(totals, space);
}
