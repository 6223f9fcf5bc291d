#include "pattern/dot_runs.h"

#include <cstring>

std::uint16_t countDotRun(const char* p, std::uint16_t limit) {
    std::uint16_t n = 0;
    while (n < limit && p[n] != 0) {
        if (p[n] != '.') {
            return 0;
        }
        ++n;
    }
    return n;
}

std::uint16_t collapseDotRuns(char* path) {
    const bool rooted = path[0] == '\\';
    const std::size_t length = std::strlen(path);
    char* const end = path + length;

    // Visit components from the last to the first: a climb consumes only
    // components before it. Kept components are packed right-aligned, each
    // behind a separator; the write position never passes the read position.
    char* w = end;
    unsigned long pending = 0;
    char* compEnd = end;
    for (;;) {
        char* compStart = compEnd;
        while (compStart != path && compStart[-1] != '\\') {
            --compStart;
        }
        const std::size_t n = static_cast<std::size_t>(compEnd - compStart);
        if (n != 0) {
            const std::size_t dots =
                n <= 0xFFFF ? countDotRun(compStart, static_cast<std::uint16_t>(n)) : 0;
            if (dots != 0) {
                pending += dots - 1;
            } else if (pending > 0) {
                --pending;
            } else {
                w -= n;
                std::memmove(w, compStart, n);
                if (compStart != path) {
                    *--w = '\\';  // the separator in front of it
                }
            }
        }
        if (compStart == path) {
            break;
        }
        compEnd = compStart - 1;  // step over the separator
    }

    char* out = path;
    const char* kept = w;
    if (!rooted && kept != end && *kept == '\\') {
        ++kept;  // a relative path gains no leading separator
    }
    const std::size_t keptLength = static_cast<std::size_t>(end - kept);
    std::memmove(out, kept, keptLength);
    out[keptLength] = 0;
    if (rooted && keptLength == 0) {
        out[0] = '\\';
        out[1] = 0;
    }
    return pending > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(pending);
}
