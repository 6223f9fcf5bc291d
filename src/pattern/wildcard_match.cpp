#include "pattern/wildcard_match.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr char kSep = '\\';

// Bytes (GBK mode) or code points (UTF-8 mode, where '?' is one character):
// the same matcher over either.
template <typename C>
bool isLiteral(C c) {
    return c != 0 && c != C('*') && c != C('?') && c != C(DEEP_MARK);
}

template <typename C>
std::size_t lengthOf(const C* s) {
    return std::char_traits<C>::length(s);
}

// The last separator in [t, end), or null.
const char* lastSeparator(const char* t, const char* end) {
    return static_cast<const char*>(memrchr(t, kSep, static_cast<std::size_t>(end - t)));
}
const char32_t* lastSeparator(const char32_t* t, const char32_t* end) {
    for (const char32_t* q = end; q != t;) {
        if (*--q == U'\\') {
            return q;
        }
    }
    return nullptr;
}

// Work the quick matcher may do before the table takes over: a call (a star
// or deep mark trying a place) is one unit, a deep mark's look over the rest
// of pattern and text one a byte. A few thousand units, or more for long
// inputs, in proportion to their lengths; ordinary patterns need a handful.
constexpr std::int64_t kBacktrackWork = 4096;
constexpr std::int64_t kBacktrackWorkPerByte = 8;
constexpr std::size_t kBacktrackWildcards = 16;
// Deepest nesting of calls, so that the quick matcher never runs short of
// stack.
constexpr int kBacktrackDepth = 1000;
// Table cells between two questions to the interrupt: well under a
// millisecond of work.
constexpr std::size_t kCellsBetweenChecks = std::size_t{1} << 16;

enum class Answer : std::uint8_t { no, yes, gaveUp };

// The quick way: backtracking, shortest take first, as most patterns need
// almost none of it. Its calls can grow exponentially with the stars of a
// pattern, so it gives up after a fixed number.
template <typename C>
class Backtracker {
public:
    Backtracker(const C* pattern, const C* text) : pattern_(pattern), text_(text) {}
    Answer path(const C* p, const C* t);
    Answer prefix(const C* p, const C* t);

private:
    Answer deepMark(const C* p, const C* t);
    // A nested match of p against t, within the budget.
    template <Answer (Backtracker::*match)(const C*, const C*)>
    Answer call(const C* p, const C* t) {
        if (!spend(1) || depth_ == kBacktrackDepth) {
            return Answer::gaveUp;
        }
        ++depth_;
        const Answer a = (this->*match)(p, t);
        --depth_;
        return a;
    }
    bool spend(std::int64_t units) {
        work_ -= units;
        return work_ >= 0 || extend();
    }
    // The lengths are measured only once the first units are spent. A
    // pattern of many wildcards gets no more: the table is quicker for it.
    bool extend() {
        if (extended_) {
            return false;
        }
        extended_ = true;
        std::size_t wildcards = 0;
        const C* p = pattern_;
        for (; *p != 0; ++p) {
            wildcards += !isLiteral(*p);
        }
        if (wildcards > kBacktrackWildcards) {
            return false;
        }
        work_ += kBacktrackWorkPerByte * static_cast<std::int64_t>(static_cast<std::size_t>(p - pattern_) + lengthOf(text_));
        return work_ >= 0;
    }
    const C* pattern_;
    const C* text_;
    std::int64_t work_ = kBacktrackWork;
    bool extended_ = false;
    int depth_ = 0;
};

// DEEP_MARK at p against text t: any run of bytes, separators included,
// shortest take first. Places that cannot continue the match are skipped
// without a call: when a literal follows, those that do not hold it; when the
// rest of the pattern holds no DEEP_MARK, those after which the text has
// another number of separators than the rest of the pattern (only literals
// match separators).
template <typename C>
Answer Backtracker<C>::deepMark(const C* p, const C* t) {
    const C next = p[1];
    const bool literal = isLiteral(next);
    int patternSeparators = 0;
    bool deepRest = false;
    const C* q = p + 1;
    for (; *q != 0; ++q) {
        patternSeparators += *q == C(kSep);
        deepRest = deepRest || *q == C(DEEP_MARK);
    }
    const C* end = t + lengthOf(t);
    if (!spend((q - p) + (end - t))) {
        return Answer::gaveUp;
    }
    const C* first = t;     // the first place worth a try
    const C* last = end;    // one past the last
    if (!deepRest) {
        // Exactly patternSeparators separators must lie at or after k.
        const C* s = end;
        int seen = 0;
        last = patternSeparators == 0 ? end : t;
        while (s != t) {
            const C* found = lastSeparator(t, s);
            if (found == nullptr) {
                break;
            }
            s = found;
            ++seen;
            if (seen == patternSeparators) {
                last = s + 1;
            }
            if (seen == patternSeparators + 1) {
                first = s + 1;
                break;
            }
        }
    }
    for (const C* k = first; k < last; ++k) {
        if (!literal || *k == next) {
            const Answer a = call<&Backtracker<C>::path>(p + 1, k);
            if (a != Answer::no) {
                return a;
            }
        }
    }
    if (p[1] == 0) {
        return Answer::yes;
    }
    // "DEEP_MARK\" may stand for no directory, its separator included.
    return p[1] == C(kSep) ? call<&Backtracker<C>::path>(p + 2, t) : Answer::no;
}

template <typename C>
Answer Backtracker<C>::path(const C* p, const C* t) {
    for (;;) {
        const C pc = *p;
        const C tc = *t;
        if (pc == 0 && tc == 0) {
            return Answer::yes;
        }
        if (pc == 0) {
            return Answer::no;
        }
        if (tc == 0) {
            // Only stars and deep marks may be left over at the end of a text.
            for (; *p != 0; ++p) {
                if (*p != C('*') && *p != DEEP_MARK) {
                    return Answer::no;
                }
            }
            return Answer::yes;
        }
        if (pc == tc) {  // literal equality wins over any wildcard meaning
            ++p;
            ++t;
            continue;
        }
        if (tc == C(kSep)) {
            if (pc == C('*')) {  // the star ends before the separator
                ++p;
                continue;
            }
            if (pc == C('?')) {
                return Answer::no;
            }
        }
        if (pc == C('?')) {
            ++p;
            ++t;
            continue;
        }
        if (pc == C(DEEP_MARK)) {
            return deepMark(p, t);
        }
        if (pc == C('*')) {
            const C next = p[1];
            const C* k = t;
            if (next == 0) {
                // A final star matches the rest when it holds no separator.
                while (*k != 0 && *k != C(kSep)) {
                    ++k;
                }
                return *k == 0 ? Answer::yes : Answer::no;
            }
            const bool literal = isLiteral(next);
            for (; *k != 0 && *k != C(kSep); ++k) {
                if (!literal || *k == next) {
                    const Answer a = call<&Backtracker<C>::path>(p + 1, k);
                    if (a != Answer::no) {
                        return a;
                    }
                }
            }
            if (*k == 0) {
                return Answer::no;
            }
            ++p;  // the rest must match from the separator on
            t = k;
            continue;
        }
        return Answer::no;
    }
}

template <typename C>
Answer Backtracker<C>::prefix(const C* p, const C* t) {
    for (;;) {
        if (*t == 0) {
            return Answer::yes;
        }
        if (*p == *t || *p == C('?')) {  // here '?' takes a separator too
            ++p;
            ++t;
            continue;
        }
        if (*p == C(DEEP_MARK)) {
            return Answer::yes;
        }
        if (*p != C('*')) {
            return Answer::no;
        }
        if (*t == C(kSep)) {
            ++p;
            continue;
        }
        const Answer a = call<&Backtracker<C>::prefix>(p + 1, t);
        if (a != Answer::no) {
            return a;
        }
        ++t;
    }
}

// The sure way, when backtracking gave up: a table over pattern and text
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
    if (sinceCheck_ < kCellsBetweenChecks) {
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

// The quick way, and the table when it gives up: whole (matchPath) or
// beginning (matchPathPrefix).
template <bool whole, typename C>
bool match(const C* pattern, const C* text, const MatchInterrupt* interrupt) {
    Backtracker<C> quick(pattern, text);
    const Answer a = whole ? quick.path(pattern, text) : quick.prefix(pattern, text);
    if (a != Answer::gaveUp) {
        return a == Answer::yes;
    }
    Table<C> table(pattern, text, interrupt);
    return whole ? table.path() : table.prefix();
}

}  // namespace

bool matchPath(const char* pattern, const char* text, const MatchInterrupt* interrupt) {
    return match<true>(pattern, text, interrupt);
}
bool matchPath(const char32_t* pattern, const char32_t* text, const MatchInterrupt* interrupt) {
    return match<true>(pattern, text, interrupt);
}
bool matchPathPrefix(const char* pattern, const char* text, const MatchInterrupt* interrupt) {
    return match<false>(pattern, text, interrupt);
}
bool matchPathPrefix(const char32_t* pattern, const char32_t* text, const MatchInterrupt* interrupt) {
    return match<false>(pattern, text, interrupt);
}

bool tableMatchPath(const char* pattern, const char* text) { return Table<char>(pattern, text, nullptr).path(); }

bool tableMatchPathPrefix(const char* pattern, const char* text) {
    return Table<char>(pattern, text, nullptr).prefix();
}

std::string directoryPrefixPattern(std::string_view pattern) {
    for (std::size_t q = pattern.size(); q != 0;) {
        --q;
        if (pattern[q] == DEEP_MARK) {
            break;  // any depth may match: keep the whole pattern
        }
        if (pattern[q] == kSep) {
            return std::string(pattern.substr(0, q + 1));
        }
    }
    return std::string(pattern);
}
