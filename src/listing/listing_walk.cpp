#include "listing/listing_walk.h"

#include <string>

namespace {

// What the listing does with what the walk meets: each directory's matching
// entries and its totals to the sink, and its raw entries under -dump.
class ListingVisitor final : public WalkVisitor {
public:
    ListingVisitor(ListingSink& sink, bool dump, AttributeFilter attributes, bool deletedOnly)
        : sink_(sink), dump_(dump), attributes_(attributes), deletedOnly_(deletedOnly) {}

    bool entry(const EntryRecord& e, const WalkPlace& place) override {
        if ((deletedOnly_ && !e.deleted) || !place.matches(e) || !attributes_.keeps(e)) {
            return false;
        }
        if (!any_) {
            begin(place.directory());
        }
        // Deleted entries are shown, never counted: the totals are the live
        // ones; when they are all that is listed, they are what is counted.
        if (e.deleted && !deletedOnly_) {
            ++here_.deleted;
        } else {
            if (e.isFile()) {
                ++here_.files;
            } else if (e.isDirectory()) {
                ++here_.directories;
            }
            here_.bytes += e.size;
        }
        sink_.entry(e);
        return false;
    }

    void directoryRead(const WalkPlace& place, bool /*complete*/) override {
        totals_.add(here_);
        if (any_) {
            sink_.endDirectory(here_);
        }
        here_ = ListingTotals{};
        any_ = false;
        if (dump_) {
            place.directory().directory().rawEntries([this](std::uint32_t firstSlot, std::span<const std::uint8_t> bytes) {
                sink_.rawEntries(firstSlot, bytes);
            });
        }
    }

    const ListingTotals& totals() const { return totals_; }

private:
    // The first entry listed of h: the block begins, under its display path
    // ("\\" for the root, no final separator otherwise). Out of line: once a
    // directory.
    [[gnu::noinline]] void begin(const DirectoryHandle& h) {
        // Every directory's path but the root's ends in its separator: cut
        // by length, as a GBK name may end in a trail byte 5Ch.
        const auto whole = [&h](std::string DirectoryHandle::*member) {
            std::string path = h.base != nullptr ? h.base->*member : std::string();
            path += h.*member;
            if (path.size() > 1) {
                path.pop_back();
            }
            return path;
        };
        sink_.beginDirectory(whole(&DirectoryHandle::longPath),
                             h.keepsUtf8() ? whole(&DirectoryHandle::utf8Path) : std::string());
        any_ = true;
    }

    ListingSink& sink_;
    bool dump_;
    AttributeFilter attributes_;
    bool deletedOnly_;
    ListingTotals totals_;
    ListingTotals here_;  // of the directory being read
    bool any_ = false;    // it has listed an entry
};

}  // namespace

ListingTotals walkListing(DirectoryHandle& h, const WalkPattern& pattern, const StopRequested& stop,
                          ListingSink& sink, const ListingWalkRules& rules) {
    ListingVisitor visitor(sink, rules.dump, rules.attributes, rules.deletedOnly);
    walkDirectories(h, pattern, stop, visitor, WalkRules{false, true, rules.orderSubdirectories, rules.deleted});
    return visitor.totals();
}
