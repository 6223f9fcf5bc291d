#include "listing/sorting_sink.h"

namespace {

// Entries held as whole records (quick to hold and pass on, reused from
// directory to directory); a directory with more is held compactly.
constexpr std::size_t kWholeRecords = 4096;

}  // namespace

SortingSink::SortingSink(ListingSink& next, const EntryOrder& order, const CaseFold& fold)
    : next_(next), order_(order), fold_(fold) {
    for (const EntryOrder::Key& key : order.keys) {
        byName_ = byName_ || key.letter == 'N' || key.letter == 'E';
    }
}

void SortingSink::entry(const EntryRecord& e) {
    if (compact_) {
        compactHeld_.add(e, fold_, byName_);
        return;
    }
    if (count_ == kWholeRecords) {
        for (std::size_t i = 0; i < count_; ++i) {
            compactHeld_.add(held_[i], fold_, byName_);
        }
        compact_ = true;
        compactHeld_.add(e, fold_, byName_);
        return;
    }
    if (count_ < held_.size()) {
        held_[count_] = e;
    } else {
        held_.push_back(e);
    }
    ++count_;
}

// The held records to the next sink, sorted.
void SortingSink::flush() {
    if (compact_) {
        for (const std::uint32_t i : compactHeld_.sorted(order_)) {
            compactHeld_.restore(i, restored_);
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
