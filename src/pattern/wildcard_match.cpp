#include "pattern/wildcard_match.h"

#include <cstring>

namespace {
constexpr char kSep = '\\';

// A pattern byte that can only match itself.
bool isLiteral(char c) { return c != 0 && c != '*' && c != '?' && c != DEEP_MARK; }
}  // namespace

int matchPath(const char* p, const char* t) {
    for (;;) {
        const char pc = *p;
        const char tc = *t;
        if (pc == 0 && tc == 0) {
            return 1;
        }
        if (pc == 0) {
            return 0;
        }
        if (tc == 0) {
            // Only stars and deep marks may be left over at the end of a text.
            for (; *p != 0; ++p) {
                if (*p != '*' && *p != DEEP_MARK) {
                    return 0;
                }
            }
            return 1;
        }
        if (pc == tc) {  // literal equality wins over any wildcard meaning
            ++p;
            ++t;
            continue;
        }
        if (tc == kSep) {
            if (pc == '*') {  // the star ends before the separator
                ++p;
                continue;
            }
            if (pc == '?') {
                return 0;
            }
        }
        if (pc == '?') {
            ++p;
            ++t;
            continue;
        }
        if (pc == DEEP_MARK) {
            // Shortest take first. Places that cannot continue the match are
            // skipped without a call: when a literal follows, those that do
            // not hold it; when the rest of the pattern holds no DEEP_MARK,
            // those after which the text has another number of separators
            // than the rest of the pattern (only literals match separators).
            const char next = p[1];
            const bool literal = isLiteral(next);
            int patternSeparators = 0;
            bool deepRest = false;
            for (const char* q = p + 1; *q != 0; ++q) {
                patternSeparators += *q == kSep;
                deepRest = deepRest || *q == DEEP_MARK;
            }
            const char* end = t + std::strlen(t);
            const char* first = t;     // the first place worth a try
            const char* last = end;    // one past the last
            if (!deepRest) {
                // Exactly patternSeparators separators must lie at or after k.
                const char* q = end;
                int seen = 0;
                last = patternSeparators == 0 ? end : t;
                while (q != t) {
                    const void* found = memrchr(t, kSep, static_cast<std::size_t>(q - t));
                    if (found == nullptr) {
                        break;
                    }
                    q = static_cast<const char*>(found);
                    ++seen;
                    if (seen == patternSeparators) {
                        last = q + 1;
                    }
                    if (seen == patternSeparators + 1) {
                        first = q + 1;
                        break;
                    }
                }
            }
            for (const char* k = first; k < last; ++k) {
                if ((!literal || *k == next) && matchPath(p + 1, k)) {
                    return 1;
                }
            }
            if (p[1] == 0) {
                return 1;
            }
            // "DEEP_MARK\" may stand for no directory, its separator included.
            return (p[1] == kSep && matchPath(p + 2, t)) ? 1 : 0;
        }
        if (pc == '*') {
            const char next = p[1];
            const char* k = t;
            if (next == 0) {
                // A final star matches the rest when it holds no separator.
                while (*k != 0 && *k != kSep) {
                    ++k;
                }
                return *k == 0 ? 1 : 0;
            }
            const bool literal = isLiteral(next);
            for (; *k != 0 && *k != kSep; ++k) {
                if ((!literal || *k == next) && matchPath(p + 1, k)) {
                    return 1;
                }
            }
            if (*k == 0) {
                return p[1] == 0 ? 1 : 0;
            }
            ++p;  // the rest must match from the separator on
            t = k;
            continue;
        }
        return 0;
    }
}

int matchPathPrefix(const char* p, const char* t) {
    for (;;) {
        if (*t == 0) {
            return 1;
        }
        if (*p == *t || *p == '?') {  // here '?' takes a separator too
            ++p;
            ++t;
            continue;
        }
        if (*p == DEEP_MARK) {
            return 1;
        }
        if (*p != '*') {
            return 0;
        }
        if (*t == kSep) {
            ++p;
            continue;
        }
        if (matchPathPrefix(p + 1, t)) {
            return 1;
        }
        ++t;
    }
}

int directoryMayMatch(char* pattern, const char* directoryPath) {
    char* end = pattern;
    while (*end != 0) {
        ++end;
    }
    char* cut = nullptr;
    for (char* q = end; q != pattern;) {
        --q;
        if (*q == DEEP_MARK) {
            break;  // any depth may match: keep the whole pattern
        }
        if (*q == kSep) {
            cut = q + 1;
            break;
        }
    }
    if (cut == nullptr || *cut == 0) {
        return matchPathPrefix(pattern, directoryPath);
    }
    const char saved = *cut;
    *cut = 0;
    const int result = matchPathPrefix(pattern, directoryPath);
    *cut = saved;
    return result;
}
