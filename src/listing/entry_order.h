#pragma once
// The orders and filters of the DIR options: -o (sort by name, extension,
// size, date, directories first, each reversible) and -a (keep the entries
// that have, or lack, attributes).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/case_fold.h"
#include "volume/entry_record.h"

/// -o's keys, in order: later ones break the ties of earlier ones.
struct EntryOrder {
    struct Key {
        char letter;  ///< 'N', 'E', 'S', 'D' or 'G'
        bool reverse;
    };
    std::vector<Key> keys;
    bool empty() const { return keys.empty(); }
};

/// The order of letters ("GN", "-D", ...; case does not count); "" is
/// "GN". On a letter outside N, E, S, D, G (or a '-' with none after it),
/// false with bad set to it (0 for a '-' at the end).
bool parseEntryOrder(std::string_view letters, EntryOrder& order, char& bad);

/// The order of entries by order, stably (equal keys keep the disk's
/// order), "." and ".." first, as indices into entries; names compared
/// upper-cased by fold, byte by byte (code points in UTF-8, GBK bytes in
/// GBK). folded, index and prefix are reused from call to call.
void sortOrder(std::span<const EntryRecord> entries, const EntryOrder& order, const CaseFold& fold,
               std::vector<std::string>& folded, std::vector<std::uint32_t>& index,
               std::vector<std::uint64_t>& prefix);
/// The extension of a name: after its last dot, or none (folding keeps
/// dots, so that of an upper-cased name is the upper-cased extension).
std::string_view extensionOf(std::string_view name);
/// -1, 0 or 1 as a is below, equal to or above b.
template <typename T>
int compareNumbers(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

/// What -o compares of an entry beside its name.
struct OrderFacts {
    bool dot;        ///< "." or ".."
    bool directory;  ///< the directory bit without the volume-label bit
    std::uint64_t size;
    std::uint32_t stamp;  ///< the modification date and time words
};
inline OrderFacts orderFacts(bool dot, std::uint8_t attributes, std::uint64_t size, const Timestamp& modified) {
    return OrderFacts{dot, (attributes & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) == ATTR_DIRECTORY, size,
                      (std::uint32_t{modified.date} << 16) | modified.time};
}

/// True when the entry of facts a goes before that of facts b by order:
/// "." and ".." first in their order, then key by key; equal keys keep the
/// disk's order. compareName(letter) compares the two names ('N') or their
/// extensions ('E'), upper-cased: -1, 0 or 1.
template <typename CompareName>
bool orderedBefore(const EntryOrder& order, const OrderFacts& a, const OrderFacts& b, CompareName compareName) {
    if (a.dot != b.dot) {
        return a.dot;
    }
    if (a.dot) {
        return false;
    }
    for (const EntryOrder::Key& key : order.keys) {
        int c = 0;
        switch (key.letter) {
            case 'N':
            case 'E': c = compareName(key.letter); break;
            case 'S': c = compareNumbers(a.size, b.size); break;
            case 'D': c = compareNumbers(a.stamp, b.stamp); break;
            default: c = static_cast<int>(!a.directory) - static_cast<int>(!b.directory);  // G: directories first
        }
        if (c != 0) {
            return key.reverse ? c > 0 : c < 0;
        }
    }
    return false;
}

/// The first eight bytes of a name upper-cased, and of its extension, as
/// numbers whose order is the bytes' order (NULs past the end): two names
/// whose words differ compare as their words do.
struct NameKeyWords {
    std::uint64_t name = 0;
    std::uint64_t extension = 0;
};
/// Those of name upper-cased by fold (scratch: room for a folded copy); the
/// extension's only when extension.
NameKeyWords upperNameWords(std::string_view name, const CaseFold& fold, std::string& scratch, bool extension = true);
/// a and b (their extensions when extensions) upper-cased by fold, compared
/// byte by byte: -1, 0 or 1 (scratchA, scratchB: room for folded copies).
int compareUpperNames(std::string_view a, std::string_view b, bool extensions, const CaseFold& fold,
                      std::string& scratchA, std::string& scratchB);
/// order's first keys packed into one number, most significant first (a
/// directory bit, 32 bits of date, 64 of size or of a name's word, each
/// inverted when reversed, the last cut to the bits left): when two
/// entries' numbers differ, they are in the order the numbers are; when
/// equal, orderedBefore decides.
std::uint64_t packedOrderKey(const EntryOrder& order, const OrderFacts& facts, const NameKeyWords& words);
/// True when order's keys all fit in the packed number whole, none of them
/// a name: two entries of equal numbers are then equal in every key.
bool packedKeyIsWhole(const EntryOrder& order);

/// Sorts entries so.
void sortEntries(std::vector<EntryRecord>& entries, const EntryOrder& order, const CaseFold& fold);

/// sortEntries for many lists, one after another: its buffers keep their
/// room from list to list.
class EntrySorter {
public:
    void sort(std::vector<EntryRecord>& entries, const EntryOrder& order, const CaseFold& fold);

private:
    std::vector<std::string> folded_;
    std::vector<std::uint32_t> index_;
    std::vector<std::uint64_t> prefix_;
    std::vector<EntryRecord> scratch_;
};

/// -a: the attributes an entry must have and those it must not.
struct AttributeFilter {
    std::uint8_t required = 0;
    std::uint8_t forbidden = 0;
    bool empty() const { return required == 0 && forbidden == 0; }
    bool keeps(const EntryRecord& e) const {
        return (e.attributes & required) == required && (e.attributes & forbidden) == 0;
    }
};

/// The filter of letters ("H", "-H-S", "D"; case does not count); "" keeps
/// everything. On a letter outside R, H, S, D, A, false with bad set to it.
bool parseAttributeFilter(std::string_view letters, AttributeFilter& filter, char& bad);
