/*
 * Reads, writes and case-maps text held in DOS and Windows code pages, with one shared object for
 * each page. A page is of one of three kinds: a single-byte table, page 936, whose characters go
 * through the GBK functions, or another double-byte page with rows of pairs and a reverse table
 * filled on construction. Reading and writing a character tests for the kinds in that order, since
 * the last branch uses tables that the earlier kinds do not set. A page does not change once
 * built, so callers can share it without a lock.
 */
#include "text/code_page.h"

#include <algorithm>
#include <mutex>

#include "text/code_page_tables.h"
#include "text/name_encoding.h"

namespace {

constexpr std::array<unsigned, 21> kNumbers = {437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862,
                                               863, 864, 865, 866, 869, 874, 932, 936, 949, 950};

const code_page_tables::SingleByteTable* singleByteTable(unsigned number) {
    using namespace code_page_tables;
    switch (number) {
        case 437: return &kCp437;
        case 737: return &kCp737;
        case 775: return &kCp775;
        case 850: return &kCp850;
        case 852: return &kCp852;
        case 855: return &kCp855;
        case 857: return &kCp857;
        case 858: return &kCp858;
        case 860: return &kCp860;
        case 861: return &kCp861;
        case 862: return &kCp862;
        case 863: return &kCp863;
        case 864: return &kCp864;
        case 865: return &kCp865;
        case 866: return &kCp866;
        case 869: return &kCp869;
        case 874: return &kCp874;
        default: return nullptr;
    }
}

}  // namespace

std::span<const unsigned> CodePage::numbers() { return kNumbers; }

const CodePage* CodePage::find(unsigned number) {
    // One of each, made when first asked for: a double-byte page builds its
    // reverse table then.
    static std::array<std::unique_ptr<CodePage>, kNumbers.size()> pages;
    // One flag for each page, so building one does not hold up a thread that wants another.
    static std::array<std::once_flag, kNumbers.size()> made;
    const auto at = std::find(kNumbers.begin(), kNumbers.end(), number);
    if (at == kNumbers.end()) {
        return nullptr;
    }
    const auto i = static_cast<std::size_t>(at - kNumbers.begin());
    // The first caller builds the page while others wait for it, so all get the same finished
    // object. The constructor is private, hence new here and not make_unique.
    std::call_once(made[i], [&] { pages[i].reset(new CodePage(number)); });
    return pages[i].get();
}

CodePage::CodePage(unsigned number) : number_(number) {
    using namespace code_page_tables;
    // Each number that find passes sets exactly one of single_ and double_; methods that use
    // double_ without a null test count on that.
    single_ = singleByteTable(number);
    switch (number) {
        case 932: double_ = &kCp932; break;
        case 936: double_ = &kCp936; break;
        case 949: double_ = &kCp949; break;
        case 950: double_ = &kCp950; break;
        default: break;
    }
    if (double_ != nullptr && double_->rows != nullptr) {
        reverse_ = std::make_unique<std::array<std::uint16_t, 65536>>();
        reverse_->fill(0);
        // Pairs first, then single bytes over them: where a character has
        // both, the single byte is its form; of two pairs, the first.
        for (unsigned lead = 0xFE; lead >= 0x81; --lead) {
            // Leads and trails both count down, so the lower of two pairs for one character is
            // written last and stays.
            const PairRow& row = double_->rows[lead - 0x81];
            // A first of FFh marks a lead byte without pairs, and the loop then ends before its
            // first turn.
            for (unsigned trail = row.last; row.first != 0xFF && trail >= row.first; --trail) {
                const std::uint16_t c = double_->pairUnits[row.offset + trail - row.first];
                if (c != 0) {
                    (*reverse_)[c] = static_cast<std::uint16_t>((lead << 8) | trail);
                }
            }
        }
        // The decrement inside the test runs b from FFh down to 0; of two bytes with the same
        // character the lower stays.
        for (unsigned b = 0x100; b-- > 0;) {
            if (double_->singles[b] != 0 || b == 0) {
                (*reverse_)[double_->singles[b]] = static_cast<std::uint16_t>(b);
            }
        }
    }
}

bool CodePage::leadByte(std::uint8_t b) const {
    if (number_ == 936) {
        return b >= 0x81 && b <= 0xFE;
    }
    // The range test has to come before the lookup, because b - 81h is the index into the rows.
    return double_ != nullptr && double_->rows != nullptr && b >= 0x81 && b <= 0xFE &&
           double_->rows[b - 0x81].first != 0xFF;
}

char32_t CodePage::character(std::uint8_t b) const {
    if (single_ != nullptr) {
        return single_->units[b];
    }
    if (number_ == 936) {
        return b < 0x80 ? b : 0;
    }
    return leadByte(b) ? 0 : double_->singles[b];
}

char32_t CodePage::character(std::uint8_t lead, std::uint8_t trail) const {
    if (number_ == 936) {
        return gbkPairCodePoint(lead, trail);
    }
    if (!leadByte(lead)) {
        return 0;
    }
    // offset is where this lead's units start and first is its lowest trail: with offset 100 and
    // first 40h, trail 42h reads unit 102.
    const code_page_tables::PairRow& row = double_->rows[lead - 0x81];
    return trail >= row.first && trail <= row.last ? double_->pairUnits[row.offset + trail - row.first] : 0;
}

int CodePage::bytes(char32_t c, char* out) const {
    if (single_ != nullptr) {
        // Searched from the bottom, so the lowest byte wins. Character 0 may match at byte 0 only,
        // not at a byte whose entry is 0.
        for (unsigned b = 0; b < 256; ++b) {
            if (single_->units[b] == c && (c != 0 || b == 0)) {
                out[0] = static_cast<char>(b);
                return 1;
            }
        }
        return 0;
    }
    if (number_ == 936) {
        // gbkBytes looks at the low 16 bits only: without this limit 1F600h would be looked up as
        // F600h.
        return c <= 0xFFFF ? gbkBytes(c, out) : 0;
    }
    if (c > 0xFFFF) {
        return 0;
    }
    const std::uint16_t code = (*reverse_)[c];
    if (code == 0 && c != 0) {
        return 0;
    }
    // Lead bytes start at 81h, so a pair's code is at least 8100h and a smaller code is a single
    // byte: 8140h is written as 81h, 40h.
    if (code < 0x100) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

std::uint16_t CodePage::otherCase(std::uint16_t pair, bool toUpper) const {
    const std::span<const code_page_tables::CasePair> table =
        toUpper ? std::span(double_->upper, double_->upperCount) : std::span(double_->lower, double_->lowerCount);
    // A binary search, so both case tables must be sorted by pair. A pair that is not listed comes
    // back unchanged.
    const auto at = std::lower_bound(table.begin(), table.end(), pair,
                                     [](const code_page_tables::CasePair& p, std::uint16_t v) { return p.pair < v; });
    return at != table.end() && at->pair == pair ? at->other : pair;
}

void CodePage::changeCase(std::string& text, bool toUpper) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (single_ != nullptr) {
            text[i] = static_cast<char>(toUpper ? single_->upper[b] : single_->lower[b]);
            continue;
        }
        // A lead byte at the very end has no trail and is left as it is.
        if (leadByte(b)) {
            if (i + 1 < text.size()) {
                const auto pair = static_cast<std::uint16_t>((b << 8) | static_cast<std::uint8_t>(text[i + 1]));
                const std::uint16_t other = otherCase(pair, toUpper);
                text[i] = static_cast<char>(other >> 8);
                text[i + 1] = static_cast<char>(other & 0xFF);
            }
            ++i;  // the trail byte is part of its character
            continue;
        }
        if (toUpper && b >= 'a' && b <= 'z') {
            text[i] = static_cast<char>(b - 'a' + 'A');
        } else if (!toUpper && b >= 'A' && b <= 'Z') {
            text[i] = static_cast<char>(b - 'A' + 'a');
        }
    }
}
