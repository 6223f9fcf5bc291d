#include "listing/entry_order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string>

bool parseEntryOrder(std::string_view letters, EntryOrder& order, char& bad) {
    order.keys.clear();
    if (letters.empty()) {
        letters = "GN";
    }
    for (std::size_t i = 0; i < letters.size(); ++i) {
        bool reverse = false;
        if (letters[i] == '-') {
            reverse = true;
            if (++i == letters.size()) {
                bad = 0;
                return false;
            }
        }
        const char c = static_cast<char>(letters[i] >= 'a' && letters[i] <= 'z' ? letters[i] - 'a' + 'A' : letters[i]);
        if (c != 'N' && c != 'E' && c != 'S' && c != 'D' && c != 'G') {
            bad = letters[i];
            return false;
        }
        order.keys.push_back(EntryOrder::Key{c, reverse});
    }
    return true;
}

bool parseAttributeFilter(std::string_view letters, AttributeFilter& filter, char& bad) {
    filter = AttributeFilter{};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        bool negated = false;
        if (letters[i] == '-') {
            negated = true;
            if (++i == letters.size()) {
                bad = 0;
                return false;
            }
        }
        std::uint8_t bit = 0;
        switch (letters[i]) {
            case 'R': case 'r': bit = ATTR_READ_ONLY; break;
            case 'H': case 'h': bit = ATTR_HIDDEN; break;
            case 'S': case 's': bit = ATTR_SYSTEM; break;
            case 'D': case 'd': bit = ATTR_DIRECTORY; break;
            case 'A': case 'a': bit = ATTR_ARCHIVE; break;
            default: bad = letters[i]; return false;
        }
        (negated ? filter.forbidden : filter.required) |= bit;
    }
    return true;
}

namespace {

// Eight bytes of text from at on (NULs past its end) as a number whose
// order is the bytes' order: compared as numbers, such words order names as
// their bytes do (a name holds no NUL), eight bytes at a time.
std::uint64_t orderedWord(std::string_view text, std::size_t at) {
    std::uint64_t w = 0;
    std::memcpy(&w, text.data() + at, std::min<std::size_t>(8, text.size() - at));
    if constexpr (std::endian::native == std::endian::little) {
        w = __builtin_bswap64(w);
    }
    return w;
}

// The same with 'a' to 'z' upper-cased, all eight bytes at once: a byte
// from 61h to 7Ah (and below 80h) loses 20h.
std::uint64_t asciiUpperWord(std::string_view text, std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t w = orderedWord(text, at);
    const std::uint64_t low = w & (0x7F * kOnes);
    const std::uint64_t fromA = low + (0x80 - 'a') * kOnes;        // high bit: at least 'a'
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;    // high bit: past 'z'
    const std::uint64_t lower = fromA & ~pastZ & ~w & (0x80 * kOnes);
    return w - (lower >> 2);
}

// a and b compared byte by byte as their ASCII upper cases, eight bytes at
// a time from byte from on.
int compareAsciiUpper(std::string_view a, std::string_view b, std::size_t from = 0) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = from; i < n; i += 8) {
        const std::uint64_t x = asciiUpperWord(a, i);
        const std::uint64_t y = asciiUpperWord(b, i);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The keys of one listing's entries: names upper-cased where a key compares
// them, by their prefix keys first.
struct Keys {
    std::span<const EntryRecord> entries;
    const EntryOrder& order;
    bool asciiFold;                            ///< names upper-cased on the fly
    const std::vector<std::string>& folded;    ///< otherwise upper-cased here
    const std::vector<std::uint64_t>& prefix;  ///< the first 8 bytes of the upper-cased names

    std::string_view upperName(std::uint32_t i) const {
        return asciiFold ? std::string_view(entries[i].name) : std::string_view(folded[i]);
    }
    int compareNames(std::uint32_t x, std::uint32_t y) const {
        if (prefix[x] != prefix[y]) {
            return prefix[x] < prefix[y] ? -1 : 1;
        }
        const std::string_view a = upperName(x);
        const std::string_view b = upperName(y);
        if (asciiFold) {
            return compareAsciiUpper(a, b, std::min<std::size_t>({8, a.size(), b.size()}));
        }
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    int compareExtensions(std::uint32_t x, std::uint32_t y) const {
        const std::string_view a = extensionOf(upperName(x));
        const std::string_view b = extensionOf(upperName(y));
        if (asciiFold) {
            return compareAsciiUpper(a, b);
        }
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // before() for -o:n, the usual order: the name alone.
    bool beforeByName(std::uint32_t x, std::uint32_t y) const {
        const bool dotX = entries[x].dotEntry;
        if (dotX != entries[y].dotEntry) {
            return dotX;
        }
        return !dotX && compareNames(x, y) < 0;
    }
    // True when entry x goes before entry y.
    bool before(std::uint32_t x, std::uint32_t y) const {
        const EntryRecord& a = entries[x];
        const EntryRecord& b = entries[y];
        return orderedBefore(order, orderFacts(a.dotEntry, a.attributes, a.size, a.modified),
                             orderFacts(b.dotEntry, b.attributes, b.size, b.modified), [&](char letter) {
                                 return letter == 'N' ? compareNames(x, y) : compareExtensions(x, y);
                             });
    }
};

// Directories of up to this many entries are sorted by insertion, which is
// stable and needs no buffer: most directories are small.
constexpr std::size_t kInsertionSortEntries = 48;

}  // namespace

std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

void sortOrder(std::span<const EntryRecord> entries, const EntryOrder& order, const CaseFold& fold,
               std::vector<std::string>& folded, std::vector<std::uint32_t>& index,
               std::vector<std::uint64_t>& prefix) {
    bool byName = false;
    for (const EntryOrder::Key& key : order.keys) {
        byName = byName || key.letter == 'N' || key.letter == 'E';
    }
    // Names are upper-cased where a key compares them: ASCII folding on the
    // fly, a volume's table into strings reused from call to call.
    const bool asciiFold = fold.asciiOnly();
    if (byName) {
        prefix.resize(entries.size());
        const auto words = [&prefix](std::size_t i, std::string_view name, auto word) {
            prefix[i] = name.empty() ? 0 : word(name, 0);
        };
        if (asciiFold) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                words(i, entries[i].name, asciiUpperWord);
            }
        } else {
            if (folded.size() < entries.size()) {
                folded.resize(entries.size());
            }
            for (std::size_t i = 0; i < entries.size(); ++i) {
                folded[i].assign(entries[i].name);
                fold.upper(folded[i]);
                words(i, folded[i], orderedWord);
            }
        }
    }
    index.resize(entries.size());
    std::iota(index.begin(), index.end(), 0u);
    const Keys keys{entries, order, asciiFold, folded, prefix};
    const auto sortBy = [&index](auto before) {
        if (index.size() <= kInsertionSortEntries) {
            for (std::size_t i = 1; i < index.size(); ++i) {
                const std::uint32_t moving = index[i];
                std::size_t j = i;
                for (; j > 0 && before(moving, index[j - 1]); --j) {
                    index[j] = index[j - 1];
                }
                index[j] = moving;
            }
        } else {
            std::stable_sort(index.begin(), index.end(), before);
        }
    };
    if (order.keys.size() == 1 && order.keys[0].letter == 'N' && !order.keys[0].reverse) {
        sortBy([&keys](std::uint32_t x, std::uint32_t y) { return keys.beforeByName(x, y); });
    } else {
        sortBy([&keys](std::uint32_t x, std::uint32_t y) { return keys.before(x, y); });
    }
}

void sortEntries(std::vector<EntryRecord>& entries, const EntryOrder& order, const CaseFold& fold) {
    std::vector<std::string> folded;
    std::vector<std::uint32_t> index;
    std::vector<std::uint64_t> prefix;
    sortOrder(entries, order, fold, folded, index, prefix);
    std::vector<EntryRecord> sorted;
    sorted.reserve(entries.size());
    for (const std::uint32_t i : index) {
        sorted.push_back(std::move(entries[i]));
    }
    entries = std::move(sorted);
}
