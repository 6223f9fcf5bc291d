#include "listing/entry_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::string asciiUpper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string extensionOfName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Names compared a word at a time (the first eight bytes as a number, the
// rest eight at a time, the last eight overlapping) order as the plain
// comparison of their upper cases does: random names of 0 to 40 bytes from
// an alphabet around the letters' edges ('@' and '[' beside 'A' and 'Z',
// '`' and '{' beside 'a' and 'z', bytes from 80h), many alike but for a
// byte or a letter's case, in lists sorted by insertion (up to 48) and by
// merging.
TEST(EntryOrder, WordComparisonsOrderAsBytes) {
    const std::string alphabet = std::string("aAzZ@[`{._ 0") + "\x80\xC1\xE1\xFA";
    std::mt19937 random(7);
    for (const std::size_t count : {2u, 13u, 48u, 49u, 300u}) {
        std::vector<EntryRecord> entries(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Several stems, so that names share their first bytes.
            std::string name = i % 3 == 0 ? "" : std::string(1 + random() % 20, "aA"[random() % 2]);
            const std::size_t tail = random() % 21;
            for (std::size_t k = 0; k < tail; ++k) name += alphabet[random() % alphabet.size()];
            if (name.empty()) name.push_back('x');
            entries[i].name = name;
            entries[i].attributes = random() % 4 == 0 ? ATTR_DIRECTORY : ATTR_ARCHIVE;
        }
        entries[count / 2].dotEntry = true;  // first whatever its name
        entries[count / 2].name = std::string(2, 'z');
        for (const char* letters : {"N", "-N", "E", "GN", "EN"}) {
            SCOPED_TRACE(std::string(letters) + " of " + std::to_string(count));
            EntryOrder order;
            char bad = 0;
            ASSERT_TRUE(parseEntryOrder(letters, order, bad));
            std::vector<std::uint32_t> expected(count);
            for (std::uint32_t i = 0; i < count; ++i) expected[i] = i;
            std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t x, std::uint32_t y) {
                const EntryRecord& a = entries[x];
                const EntryRecord& b = entries[y];
                if (a.dotEntry != b.dotEntry) return a.dotEntry;
                if (a.dotEntry) return false;
                for (const EntryOrder::Key& key : order.keys) {
                    int c = 0;
                    if (key.letter == 'G') {
                        c = static_cast<int>(!a.isDirectory()) - static_cast<int>(!b.isDirectory());
                    } else {
                        const std::string p = asciiUpper(key.letter == 'N' ? a.name : extensionOfName(a.name));
                        const std::string q = asciiUpper(key.letter == 'N' ? b.name : extensionOfName(b.name));
                        c = p.compare(q);
                        c = c < 0 ? -1 : c > 0 ? 1 : 0;
                    }
                    if (c != 0) return key.reverse ? c > 0 : c < 0;
                }
                return false;
            });
            std::vector<std::string> folded;
            std::vector<std::uint32_t> index;
            std::vector<std::uint64_t> prefix;
            sortOrder(entries, order, CaseFold(), folded, index, prefix);
            EXPECT_EQ(index, expected);
        }
    }
}

// The packed key of an order never contradicts it: of two entries whose
// keys differ, the one with the smaller key goes first, for orders of one
// key and of several, each way, over sizes, dates and names that share
// their first bytes or not.
TEST(EntryOrder, PackedKeysAgreeWithTheOrder) {
    std::mt19937_64 random(11);
    struct Entry {
        OrderFacts facts;
        std::string name;
    };
    std::vector<Entry> entries(400);
    for (Entry& e : entries) {
        const std::uint64_t sizes[] = {0, 1, 255, 256, 65536, 0xFFFFFFFFu, std::uint64_t{5} << 32, ~std::uint64_t{0}};
        e.facts = OrderFacts{false, random() % 2 == 0, sizes[random() % 8] + random() % 2,
                             static_cast<std::uint32_t>(random() % 4) << (8 * (random() % 4))};
        e.name = std::string("ab.cdefgh", random() % 10) + std::string(1, "aZ.q~"[random() % 5]) +
                 std::to_string(random() % 7);
    }
    for (const char* letters : {"N", "-N", "E", "-E", "S", "-S", "D", "-D", "G", "-G", "GN", "-GS", "SD", "DN", "G-D", "GDS"}) {
        SCOPED_TRACE(letters);
        EntryOrder order;
        char bad = 0;
        ASSERT_TRUE(parseEntryOrder(letters, order, bad));
        std::string scratch, other;
        std::vector<std::uint64_t> keys;
        for (const Entry& e : entries) {
            keys.push_back(packedOrderKey(order, e.facts, upperNameWords(e.name, CaseFold(), scratch)));
        }
        int differing = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            for (std::size_t j = 0; j < entries.size(); ++j) {
                if (keys[i] >= keys[j]) continue;
                ++differing;
                const bool before = orderedBefore(order, entries[i].facts, entries[j].facts, [&](char letter) {
                    return compareUpperNames(entries[i].name, entries[j].name, letter == 'E', CaseFold(), scratch, other);
                });
                ASSERT_TRUE(before) << entries[i].name << " " << entries[i].facts.size << " / " << entries[j].name << " "
                                    << entries[j].facts.size;
            }
        }
        EXPECT_GT(differing, 1000);
    }
}

}  // namespace
