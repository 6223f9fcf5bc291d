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

// len bytes from p (at most eight; NULs after them) as a number whose order
// is the bytes' order: compared as numbers, such words order names as their
// bytes do (a name holds no NUL), eight bytes at a time.
std::uint64_t orderedBytes(const char* p, std::size_t len) {
    std::uint64_t w = 0;
    if (len >= 8) {
        // One load of a fixed size: a call to copy a varying length costs
        // more than the comparison.
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::little) {
            w = __builtin_bswap64(w);
        }
        return w;
    }
    for (std::size_t i = 0; i < len; ++i) {
        w |= std::uint64_t{static_cast<std::uint8_t>(p[i])} << (56 - 8 * i);
    }
    return w;
}

std::uint64_t orderedWord(std::string_view text, std::size_t at) {
    return orderedBytes(text.data() + at, text.size() - at);
}

// An ordered word with 'a' to 'z' upper-cased, all eight bytes at once: a
// byte from 61h to 7Ah (and below 80h) loses 20h.
std::uint64_t asciiUpper(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t low = w & (0x7F * kOnes);
    const std::uint64_t fromA = low + (0x80 - 'a') * kOnes;        // high bit: at least 'a'
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;    // high bit: past 'z'
    const std::uint64_t lower = fromA & ~pastZ & ~w & (0x80 * kOnes);
    return w - (lower >> 2);
}

std::uint64_t asciiUpperWord(std::string_view text, std::size_t at) { return asciiUpper(orderedWord(text, at)); }

// a and b compared byte by byte as their ASCII upper cases, eight bytes at
// a time from byte from on. Words equal as stored are equal upper-cased:
// only those that differ are upper-cased.
int compareAsciiUpper(std::string_view a, std::string_view b, std::size_t from = 0) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = from;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x == y) {
            continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
        }
        x = asciiUpper(x);
        y = asciiUpper(y);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (i < n) {
        // The last bytes: the eight that end at n where there are eight (the
        // bytes before i in them are equal upper-cased, so the first
        // difference is past i), else one by one.
        const std::size_t at = n >= 8 ? n - 8 : i;
        const std::uint64_t x = asciiUpper(orderedBytes(a.data() + at, n - at));
        const std::uint64_t y = asciiUpper(orderedBytes(b.data() + at, n - at));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return compareNumbers(a.size(), b.size());
}

// The keys of one listing's entries: names upper-cased where a key compares
// them, by their prefix keys first.
struct Keys {
    std::span<const EntryRecord> entries;
    const EntryOrder& order;
    bool asciiFold;                            ///< names upper-cased on the fly
    const std::vector<std::string>& folded;    ///< otherwise upper-cased here
    const std::uint64_t* prefix;               ///< the first 8 bytes of the upper-cased names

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
    // fly, a volume's table into strings reused from call to call. "." and
    // ".." go first, in the disk's order, and the rest are sorted after
    // them, so that no comparison needs to ask.
    const bool asciiFold = fold.asciiOnly();
    const std::size_t n = entries.size();
    index.resize(n);
    if (byName) {
        prefix.resize(n);
        if (!asciiFold && folded.size() < n) {
            folded.resize(n);
        }
    }
    std::size_t others = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const EntryRecord& e = entries[i];
        if (e.dotEntry) {
            continue;
        }
        index[others++] = static_cast<std::uint32_t>(i);
        if (!byName) {
            continue;
        }
        if (asciiFold) {
            prefix[i] = asciiUpperWord(e.name, 0);
        } else {
            folded[i].assign(e.name);
            fold.upper(folded[i]);
            prefix[i] = orderedWord(folded[i], 0);
        }
    }
    const std::size_t dots = n - others;
    if (dots != 0) {
        std::copy_backward(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(others), index.end());
        for (std::size_t i = 0, d = 0; d < dots; ++i) {
            if (entries[i].dotEntry) {
                index[d++] = static_cast<std::uint32_t>(i);
            }
        }
    }
    const std::span<std::uint32_t> rest = std::span(index).subspan(dots);
    const Keys keys{entries, order, asciiFold, folded, prefix.data()};
    const auto sortBy = [rest](auto before) {
        if (rest.size() <= kInsertionSortEntries) {
            for (std::size_t i = 1; i < rest.size(); ++i) {
                const std::uint32_t moving = rest[i];
                std::size_t j = i;
                for (; j > 0 && before(moving, rest[j - 1]); --j) {
                    rest[j] = rest[j - 1];
                }
                rest[j] = moving;
            }
        } else {
            std::stable_sort(rest.begin(), rest.end(), before);
        }
    };
    if (order.keys.size() == 1 && order.keys[0].letter == 'N' && !order.keys[0].reverse) {
        sortBy([&keys](std::uint32_t x, std::uint32_t y) { return keys.compareNames(x, y) < 0; });
    } else {
        sortBy([&keys](std::uint32_t x, std::uint32_t y) { return keys.before(x, y); });
    }
}

namespace {

// True when text is all ASCII: a sane table folds it as ASCII folding does.
bool isAscii(std::string_view text) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + i, 8);
        any |= w;
    }
    for (; i < text.size(); ++i) {
        any |= static_cast<std::uint8_t>(text[i]);
    }
    return (any & 0x8080808080808080u) == 0;
}

}  // namespace

NameKeyWords upperNameWords(std::string_view name, const CaseFold& fold, std::string& scratch, bool extension) {
    if (fold.asciiOnly() || (fold.foldsAsciiPlainly() && isAscii(name))) {
        return NameKeyWords{asciiUpperWord(name, 0), extension ? asciiUpperWord(extensionOf(name), 0) : 0};
    }
    scratch.assign(name);
    fold.upper(scratch);
    return NameKeyWords{orderedWord(scratch, 0), extension ? orderedWord(extensionOf(scratch), 0) : 0};
}

int compareUpperNames(std::string_view a, std::string_view b, bool extensions, const CaseFold& fold,
                      std::string& scratchA, std::string& scratchB) {
    if (fold.asciiOnly() || (fold.foldsAsciiPlainly() && isAscii(a) && isAscii(b))) {
        // ASCII folding keeps dots where they are: the extension of the
        // upper-cased name is the upper-cased extension.
        return extensions ? compareAsciiUpper(extensionOf(a), extensionOf(b)) : compareAsciiUpper(a, b);
    }
    scratchA.assign(a);
    fold.upper(scratchA);
    scratchB.assign(b);
    fold.upper(scratchB);
    std::string_view x = scratchA;
    std::string_view y = scratchB;
    if (extensions) {
        x = extensionOf(x);
        y = extensionOf(y);
    }
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

// The bits a key takes in the packed number: a directory bit, the date and
// time words, a size or a name's first eight bytes.
unsigned keyWidth(char letter) { return letter == 'G' ? 1 : letter == 'D' ? 32 : 64; }

}  // namespace

std::uint64_t packedOrderKey(const EntryOrder& order, const OrderFacts& facts, const NameKeyWords& words) {
    std::uint64_t packed = 0;
    unsigned left = 64;
    for (const EntryOrder::Key& key : order.keys) {
        std::uint64_t value = 0;
        const unsigned width = keyWidth(key.letter);
        switch (key.letter) {
            case 'N': value = words.name; break;
            case 'E': value = words.extension; break;
            case 'S': value = facts.size; break;
            case 'D': value = facts.stamp; break;
            default: value = facts.directory ? 0 : 1;  // G: directories first
        }
        if (key.reverse) {
            value = ~value & (width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1);
        }
        const unsigned take = std::min(width, left);
        packed |= (value >> (width - take)) << (left - take);
        left -= take;
        if (take < width || left == 0) {
            break;  // the rest is orderedBefore's
        }
    }
    return packed;
}

bool packedKeyIsWhole(const EntryOrder& order) {
    unsigned bits = 0;
    for (const EntryOrder::Key& key : order.keys) {
        if (key.letter == 'N' || key.letter == 'E') {
            return false;
        }
        bits += keyWidth(key.letter);
    }
    return bits <= 64;
}

void EntrySorter::sort(std::vector<EntryRecord>& entries, const EntryOrder& order, const CaseFold& fold) {
    if (entries.size() < 2) {
        return;
    }
    sortOrder(entries, order, fold, folded_, index_, prefix_);
    bool moved = false;
    for (std::size_t i = 0; i < index_.size() && !moved; ++i) {
        moved = index_[i] != i;
    }
    if (!moved) {
        return;  // in order already, as most are
    }
    scratch_.clear();
    for (const std::uint32_t i : index_) {
        scratch_.push_back(std::move(entries[i]));
    }
    entries.swap(scratch_);
}

void sortEntries(std::vector<EntryRecord>& entries, const EntryOrder& order, const CaseFold& fold) {
    EntrySorter().sort(entries, order, fold);
}
