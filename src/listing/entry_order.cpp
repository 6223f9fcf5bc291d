#include "listing/entry_order.h"

#include <algorithm>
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

// The extension of an upper-cased name: after its last dot, or none.
std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

int compareKeys(const EntryRecord& a, const std::string& na, const EntryRecord& b, const std::string& nb,
                const EntryOrder::Key& key) {
    int c = 0;
    switch (key.letter) {
        case 'N': c = na.compare(nb); break;
        case 'E': c = extensionOf(na).compare(extensionOf(nb)); break;
        case 'S': c = a.size < b.size ? -1 : a.size > b.size ? 1 : 0; break;
        case 'D': {
            const std::uint32_t da = (std::uint32_t{a.modified.date} << 16) | a.modified.time;
            const std::uint32_t db = (std::uint32_t{b.modified.date} << 16) | b.modified.time;
            c = da < db ? -1 : da > db ? 1 : 0;
            break;
        }
        default:  // G: directories first
            c = static_cast<int>(!a.isDirectory()) - static_cast<int>(!b.isDirectory());
    }
    return key.reverse ? -c : c;
}

}  // namespace

void sortOrder(std::span<const EntryRecord> entries, const EntryOrder& order, const CaseFold& fold,
               std::vector<std::string>& folded, std::vector<std::uint32_t>& index) {
    bool byName = false;
    for (const EntryOrder::Key& key : order.keys) {
        byName = byName || key.letter == 'N' || key.letter == 'E';
    }
    // Upper-cased names only where a key compares them; the strings are
    // reused, so a listing allocates them once.
    if (folded.size() < entries.size()) {
        folded.resize(entries.size());
    }
    if (byName) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            folded[i].assign(entries[i].name);
            fold.upper(folded[i]);
        }
    }
    index.resize(entries.size());
    std::iota(index.begin(), index.end(), 0u);
    std::stable_sort(index.begin(), index.end(), [&](std::uint32_t x, std::uint32_t y) {
        const EntryRecord& a = entries[x];
        const EntryRecord& b = entries[y];
        if (a.dotEntry != b.dotEntry) {
            return a.dotEntry;  // "." and ".." first, in their order
        }
        if (a.dotEntry) {
            return false;
        }
        for (const EntryOrder::Key& key : order.keys) {
            if (const int c = compareKeys(a, folded[x], b, folded[y], key); c != 0) {
                return c < 0;
            }
        }
        return false;
    });
}

void sortEntries(std::vector<EntryRecord>& entries, const EntryOrder& order, const CaseFold& fold) {
    std::vector<std::string> folded;
    std::vector<std::uint32_t> index;
    sortOrder(entries, order, fold, folded, index);
    std::vector<EntryRecord> sorted;
    sorted.reserve(entries.size());
    for (const std::uint32_t i : index) {
        sorted.push_back(std::move(entries[i]));
    }
    entries = std::move(sorted);
}
