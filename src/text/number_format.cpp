#include "text/number_format.h"

#include <cstring>

void trimTrailingBlanks(std::string& text) {
    std::size_t n = text.size();
    while (n > 0) {
        const char c = text[n - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            break;
        }
        --n;
    }
    text.resize(n);
}

namespace {
// Digits from the right, a comma before every fourth character, written
// backward from end; returns where the figure begins.
template <typename Unsigned>
char* groupBackward(Unsigned value, char* end) {
    char* p = end;
    int untilComma = 3;
    for (;;) {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
        if (value == 0) {
            return p;
        }
        if (--untilComma == 0) {
            *--p = ',';
            untilComma = 3;
        }
    }
}
}  // namespace

std::size_t groupThousands(std::uint64_t value, char* out) {
    // Built by hand because it runs once per listed entry; sizes of files
    // fit 32 bits, whose division is the cheaper one.
    char text[kMaxGroupedDigits];
    char* const end = text + kMaxGroupedDigits;
    const char* begin = value <= 0xFFFFFFFFu ? groupBackward(static_cast<std::uint32_t>(value), end)
                                             : groupBackward(value, end);
    const std::size_t n = static_cast<std::size_t>(end - begin);
    std::memcpy(out, begin, n);
    return n;
}

std::string groupThousands(std::uint64_t value) {
    char text[kMaxGroupedDigits];
    return std::string(text, groupThousands(value, text));
}
