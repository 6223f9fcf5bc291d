#include "pattern/wildcard_match.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/match_table.h"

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

// The quick way, and the table when it gives up: whole (matchPath) or
// beginning (matchPathPrefix).
template <bool whole, typename C>
bool match(const C* pattern, const C* text, const MatchInterrupt* interrupt) {
    Backtracker<C> quick(pattern, text);
    const Answer a = whole ? quick.path(pattern, text) : quick.prefix(pattern, text);
    if (a != Answer::gaveUp) {
        return a == Answer::yes;
    }
    return whole ? tableMatchPath(pattern, text, interrupt) : tableMatchPathPrefix(pattern, text, interrupt);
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
