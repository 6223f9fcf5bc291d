#include "pattern/dot_runs.h"

#include <cstring>

bool isDotRun(std::string_view component) {
    return !component.empty() && component.find_first_not_of('.') == std::string_view::npos;
}

std::size_t collapseDotRuns(std::string& text) {
    char* const path = text.data();
    const bool rooted = !text.empty() && path[0] == '\\';
    const std::size_t length = text.size();
    char* const end = path + length;

    // Visit components from the last to the first: a climb consumes only
    // components before it. Kept components are packed right-aligned, each
    // behind a separator; the write position never passes the read position.
    char* w = end;
    std::size_t pending = 0;
    char* compEnd = end;
    for (;;) {
        char* compStart = compEnd;
        while (compStart != path && compStart[-1] != '\\') {
            --compStart;
        }
        const std::size_t n = static_cast<std::size_t>(compEnd - compStart);
        if (n != 0) {
            const std::size_t dots = isDotRun(std::string_view(compStart, n)) ? n : 0;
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
    text.resize(keptLength);
    if (rooted && keptLength == 0) {
        text.assign(1, '\\');
    }
    return pending;
}
