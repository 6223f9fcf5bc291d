#pragma once
// A directory's entries held for sorting, compactly: what the forms of a
// listing write of an entry and what -o compares, in a fixed record of 56
// bytes, with its texts (names, 8.3 forms, upper-cased name) packed in one
// buffer for the whole directory. A million entries take what their
// directory takes on the disk, not the size of a million EntryRecords.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/entry_order.h"
#include "text/case_fold.h"
#include "volume/entry_record.h"

class HeldEntries {
public:
    /// Holds e; its name upper-cased by fold when byName (a key of -o
    /// compares names).
    void add(const EntryRecord& e, const CaseFold& fold, bool byName);
    std::size_t count() const { return held_.size(); }
    bool empty() const { return held_.empty(); }
    /// The order of the held entries by order, stably (equal keys keep the
    /// disk's order), "." and ".." first, as indices.
    const std::vector<std::uint32_t>& sorted(const EntryOrder& order);
    /// Fills out with held entry i, as it was added (out's buffers reused).
    void restore(std::uint32_t i, EntryRecord& out) const;
    /// Forgets every entry; the buffers keep their room.
    void clear();
    /// The room its buffers take.
    std::size_t bytesHeld() const { return held_.capacity() * sizeof(Held) + text_.capacity(); }

private:
    struct Held {
        std::uint64_t size;
        std::uint32_t text;  ///< where its texts begin in text_
        std::uint32_t firstCluster;
        Timestamp modified;
        Timestamp created;
        Timestamp accessed;
        std::array<std::uint8_t, 11> shortRaw;
        std::uint16_t nameLength;
        std::uint16_t utf8Length;
        std::uint16_t foldedLength;  ///< of the upper-cased name, after the other texts
        std::uint8_t unitCount;      ///< of nameUnits (two bytes each)
        std::uint8_t shortNameLength;
        std::uint8_t shortBaseLength;
        std::uint8_t shortExtOffset;
        std::uint8_t shortExtLength;
        std::uint8_t attributes;
        std::uint8_t flags;
    };
    enum Flag : std::uint8_t {
        kDot = 1,
        kDeleted = 2,
        kLongName = 4,
        kShortName = 8,
        kExtension = 16,
        kAccessedTime = 32,
        kNameIsShortName = 64,  ///< the name is the 8.3 form: held once
        kFieldsAreRaw = 128,    ///< the 8.3 fields are the stored bytes: not held twice
    };
    std::string_view folded(const Held& h) const;
    std::size_t fieldsLength(const Held& h) const {
        return (h.flags & kFieldsAreRaw) != 0 ? 0 : h.shortExtOffset + h.shortExtLength;
    }

    std::vector<Held> held_;
    std::string text_;
    std::vector<std::uint32_t> index_;
    std::string scratch_;
};
