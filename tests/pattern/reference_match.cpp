#include "reference_match.h"

#include <cstring>

#include "pattern/wildcard_match.h"

namespace reference {

namespace {

constexpr char kSep = '\\';

// A pattern byte that can only match itself.
bool isLiteral(char c) { return c != 0 && c != '*' && c != '?' && c != DEEP_MARK; }

// DEEP_MARK at p against text t: any run of bytes, separators included,
// shortest take first. Places that cannot continue the match are skipped
// without a call: when a literal follows, those that do not hold it; when the
// rest of the pattern holds no DEEP_MARK, those after which the text has
// another number of separators than the rest of the pattern (only literals
// match separators).
bool matchDeepMark(const char* p, const char* t) {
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
            return true;
        }
    }
    if (p[1] == 0) {
        return true;
    }
    // "DEEP_MARK\" may stand for no directory, its separator included.
    return p[1] == kSep && matchPath(p + 2, t);
}

}  // namespace

bool matchPath(const char* p, const char* t) {
    for (;;) {
        const char pc = *p;
        const char tc = *t;
        if (pc == 0 && tc == 0) {
            return true;
        }
        if (pc == 0) {
            return false;
        }
        if (tc == 0) {
            // Only stars and deep marks may be left over at the end of a text.
            for (; *p != 0; ++p) {
                if (*p != '*' && *p != DEEP_MARK) {
                    return false;
                }
            }
            return true;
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
                return false;
            }
        }
        if (pc == '?') {
            ++p;
            ++t;
            continue;
        }
        if (pc == DEEP_MARK) {
            return matchDeepMark(p, t);
        }
        if (pc == '*') {
            const char next = p[1];
            const char* k = t;
            if (next == 0) {
                // A final star matches the rest when it holds no separator.
                while (*k != 0 && *k != kSep) {
                    ++k;
                }
                return *k == 0;
            }
            const bool literal = isLiteral(next);
            for (; *k != 0 && *k != kSep; ++k) {
                if ((!literal || *k == next) && matchPath(p + 1, k)) {
                    return true;
                }
            }
            if (*k == 0) {
                return p[1] == 0;
            }
            ++p;  // the rest must match from the separator on
            t = k;
            continue;
        }
        return false;
    }
}

bool matchPathPrefix(const char* p, const char* t) {
    for (;;) {
        if (*t == 0) {
            return true;
        }
        if (*p == *t || *p == '?') {  // here '?' takes a separator too
            ++p;
            ++t;
            continue;
        }
        if (*p == DEEP_MARK) {
            return true;
        }
        if (*p != '*') {
            return false;
        }
        if (*t == kSep) {
            ++p;
            continue;
        }
        if (matchPathPrefix(p + 1, t)) {
            return true;
        }
        ++t;
    }
}

}  // namespace reference
