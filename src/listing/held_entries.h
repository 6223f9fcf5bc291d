#pragma once
// A directory's entries held for sorting, compactly: what the forms of a
// listing write of an entry and what -o compares, each as one record of 40
// bytes and its texts (names, 8.3 fields) side by side, in blocks of a MB.
// A million entries take less than their directory takes on the disk, not
// the size of a million EntryRecords; the blocks are never copied to grow,
// and an entry passed on in sorted order is read from one place.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listing/entry_order.h"
#include "text/case_fold.h"
#include "volume/entry_record.h"

class HeldEntries {
public:
    /// An entry's place in the order: its packed key (entry_order.h) and
    /// where it is held, which grows in the order the entries were added.
    struct Placed {
        std::uint64_t key;
        std::uint32_t at;
    };

    HeldEntries() = default;
    HeldEntries(const HeldEntries&) = delete;
    HeldEntries& operator=(const HeldEntries&) = delete;

    void add(const EntryRecord& e);
    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    /// The held entries in the order of order (names upper-cased by fold),
    /// stably (equal keys keep the disk's order), "." and ".." first.
    std::span<const Placed> sorted(const EntryOrder& order, const CaseFold& fold);
    /// Fills out with the entry held at at, as it was added (out's buffers
    /// reused).
    void restore(std::uint32_t at, EntryRecord& out) const;
    /// Asks for the entry held at at to be brought into the cache: entries
    /// passed on in sorted order are read from all over the blocks.
    void prefetch(std::uint32_t at) const { __builtin_prefetch(recordAt(at)); }
    /// Forgets every entry and frees the blocks.
    void clear();
    /// The room its buffers take.
    std::size_t bytesHeld() const;

private:
    // The fixed part of a record; its texts follow it: the name, its UTF-8
    // form, the 8.3 part where there is one, the name's units.
    struct Held {
        std::uint64_t size;
        std::uint32_t firstCluster;
        Timestamp modified;
        Timestamp created;
        Timestamp accessed;
        std::uint16_t nameLength;
        std::uint16_t utf8Length;
        std::uint8_t unitCount;  ///< of nameUnits (two bytes each)
        std::uint8_t attributes;
        std::uint8_t flags;
        std::uint8_t shortFieldsLength;  ///< of the 8.3 fields held, 0 when they are the stored bytes
    };
    enum Flag : std::uint8_t {
        kDot = 1,
        kDeleted = 2,
        kLongName = 4,
        kShortName = 8,
        kExtension = 16,
        kAccessedTime = 32,
        kShortPart = 64,  ///< an 8.3 part in the texts (FAT)
    };
    // The 8.3 part, where there is one: the stored bytes and the four
    // lengths, then the display fields unless they are the stored bytes.
    static constexpr std::size_t kShortHeader = 11 + 4;
    static constexpr unsigned kBlockShift = 20;
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockShift;

    const char* recordAt(std::uint32_t at) const { return blocks_[at >> kBlockShift].get() + (at & (kBlock - 1)); }
    static Held fixedPart(const char* record);
    static std::size_t recordLength(const Held& h) {
        return sizeof(Held) + h.nameLength + h.utf8Length +
               ((h.flags & kShortPart) != 0 ? kShortHeader + h.shortFieldsLength : 0) + 2 * std::size_t{h.unitCount};
    }
    static OrderFacts factsOf(const Held& h) {
        return orderFacts((h.flags & kDot) != 0, h.attributes, h.size, h.modified);
    }
    void sortByKey(std::span<Placed> placed);

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::size_t> blockUsed_;
    std::size_t count_ = 0;
    std::size_t dots_ = 0;  ///< "." and ".." among them
    std::vector<Placed> placed_;
    std::vector<Placed> buffer_;  ///< room for sortByKey
    std::string scratchA_;
    std::string scratchB_;
};
