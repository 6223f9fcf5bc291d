#include "pattern/match_table.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {
constexpr char kSep = '\\';

// A table over pattern and text
// positions, filled from the ends, two pattern rows kept. cell[j] of row i
// answers whether pattern[i..] matches text[j..] exactly as the backtracker
// would; a star's or deep mark's choices are one running OR of the row below,
// so each cell costs a constant: O(pattern x text) in all.
template <typename C>
class Table {
public:
    Table(const C* pattern, const C* text, const MatchInterrupt* interrupt)
        : p_(pattern), t_(text), interrupt_(interrupt) {}
    bool path();
    bool prefix();

private:
    using Row = std::vector<std::uint8_t>;
    bool interrupted(std::size_t cells);

    std::basic_string_view<C> p_;
    std::basic_string_view<C> t_;
    const MatchInterrupt* interrupt_;
    std::size_t sinceCheck_ = 0;
};

template <typename C>
bool Table<C>::interrupted(std::size_t cells) {
    sinceCheck_ += cells;
    if (sinceCheck_ < kMatchCellsBetweenChecks) {
        return false;
    }
    sinceCheck_ = 0;
    return interrupt_ != nullptr && *interrupt_ && (*interrupt_)();
}

template <typename C>
bool Table<C>::path() {
    const std::size_t n = t_.size();
    auto pat = [&](std::size_t i) { return i < p_.size() ? p_[i] : C(0); };
    // segmentEnd[j]: the first separator at or after j, or n.
    std::vector<std::size_t> segmentEnd(n + 1, n);
    for (std::size_t j = n; j-- > 0;) {
        segmentEnd[j] = t_[j] == C(kSep) ? j : segmentEnd[j + 1];
    }
    // Only stars and deep marks from pattern position i on.
    std::vector<std::uint8_t> onlyStars(p_.size() + 1, 1);
    for (std::size_t i = p_.size(); i-- > 0;) {
        onlyStars[i] = (p_[i] == C('*') || p_[i] == C(DEEP_MARK)) && onlyStars[i + 1];
    }
    Row below2(n + 1, 0);  // row i + 2
    Row below(n + 1, 0);   // row i + 1
    Row row(n + 1, 0);
    // Of row i + 1: OR of cells j..end of j's segment (a star's takes), and
    // OR of cells j..n-1 (a deep mark's).
    Row segmentOr(n + 1, 0);
    Row restOr(n + 1, 0);
    // Rows i + 1 up to i + equalRows are equal. A row is a function of its
    // pattern byte, the next one, and the two rows below: inside a run of one
    // byte, three equal rows below repeat for ever, and 50,000 deep marks
    // cost a few rows.
    std::size_t equalRows = 0;
    for (std::size_t i = p_.size() + 1; i-- > 0;) {
        const C pc = pat(i);
        const C next = pat(i + 1);
        if (equalRows >= 3 && pc == next && next == pat(i + 2) && onlyStars[i] == onlyStars[i + 1]) {
            continue;  // this row equals the one below
        }
        if (interrupted(n + 1)) {
            return false;
        }
        for (std::size_t j = n + 1; j-- > 0;) {
            const C tc = j < n ? t_[j] : C(0);
            bool m;
            if (pc == 0) {
                m = tc == 0;
            } else if (tc == 0) {
                m = onlyStars[i];
            } else if (pc == tc) {
                m = below[j + 1];
            } else if (tc == C(kSep) && pc == C('*')) {
                m = below[j];
            } else if (tc == C(kSep) && pc == C('?')) {
                m = false;
            } else if (pc == C('?')) {
                m = below[j + 1];
            } else if (pc == C(DEEP_MARK)) {
                m = restOr[j] || next == 0 || (next == C(kSep) && below2[j]);
            } else if (pc == C('*')) {
                const std::size_t s = segmentEnd[j];
                m = next == 0 ? s == n : segmentOr[j] || (s < n && below[s]);
            } else {
                m = false;
            }
            row[j] = m;
        }
        for (std::size_t j = n; j-- > 0;) {  // cells n stay 0
            segmentOr[j] = t_[j] != C(kSep) && (row[j] || segmentOr[j + 1]);
            restOr[j] = row[j] || restOr[j + 1];
        }
        equalRows = row == below ? equalRows + 1 : 1;
        below2.swap(below);
        below.swap(row);
    }
    return below[0];
}

template <typename C>
bool Table<C>::prefix() {
    const std::size_t n = t_.size();
    Row below(n + 1, 0);
    Row row(n + 1, 0);
    for (std::size_t j = 0; j <= n; ++j) {
        below[j] = j == n;  // the pattern's end begins only the empty text
    }
    // A row is a function of its pattern byte and the row below: inside a run
    // of one byte, two equal rows repeat for ever.
    bool repeats = false;
    for (std::size_t i = p_.size(); i-- > 0;) {
        const C pc = p_[i];
        if (repeats && i + 1 < p_.size() && pc == p_[i + 1]) {
            continue;
        }
        if (interrupted(n + 1)) {
            return false;
        }
        row[n] = 1;
        for (std::size_t j = n; j-- > 0;) {
            const C tc = t_[j];
            bool m;
            if (pc == tc || pc == C('?')) {
                m = below[j + 1];
            } else if (pc == C(DEEP_MARK)) {
                m = true;
            } else if (pc != C('*')) {
                m = false;
            } else if (tc == C(kSep)) {
                m = below[j];
            } else {
                m = below[j] || row[j + 1];
            }
            row[j] = m;
        }
        repeats = row == below;
        below.swap(row);
    }
    return below[0];
}

}  // namespace

bool tableMatchPath(const char* pattern, const char* text, const MatchInterrupt* interrupt) {
    return Table<char>(pattern, text, interrupt).path();
}
bool tableMatchPath(const char32_t* pattern, const char32_t* text, const MatchInterrupt* interrupt) {
    return Table<char32_t>(pattern, text, interrupt).path();
}
bool tableMatchPathPrefix(const char* pattern, const char* text, const MatchInterrupt* interrupt) {
    return Table<char>(pattern, text, interrupt).prefix();
}
bool tableMatchPathPrefix(const char32_t* pattern, const char32_t* text, const MatchInterrupt* interrupt) {
    return Table<char32_t>(pattern, text, interrupt).prefix();
}
