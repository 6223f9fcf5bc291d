#include "listing/sorting_sink.h"

void SortingSink::entry(const EntryRecord& e) {
    if (count_ < held_.size()) {
        held_[count_] = e;
    } else {
        held_.push_back(e);
    }
    ++count_;
}

// The held records to the next sink, sorted.
void SortingSink::flush() {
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
    if (count_ != 0) {
        flush();
    }
    next_.closing(totals, space);
}
