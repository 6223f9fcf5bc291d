#include "text/number_format.h"

#include <array>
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
// "000" to "999", for three digits at a time.
constexpr std::array<char, 3000> kTriplets = [] {
    std::array<char, 3000> t{};
    for (int i = 0; i < 1000; ++i) {
        t[static_cast<std::size_t>(3 * i)] = static_cast<char>('0' + i / 100);
        t[static_cast<std::size_t>(3 * i + 1)] = static_cast<char>('0' + i / 10 % 10);
        t[static_cast<std::size_t>(3 * i + 2)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// The figure's groups from the right, a comma before each but the first,
// written backward from end; returns where the figure begins.
template <typename Unsigned>
char* groupBackward(Unsigned value, char* end) {
    char* p = end;
    while (value >= 1000) {
        const auto group = static_cast<std::size_t>(value % 1000);
        value /= 1000;
        p -= 3;
        std::memcpy(p, kTriplets.data() + 3 * group, 3);
        *--p = ',';
    }
    auto lead = static_cast<unsigned>(value);
    do {
        *--p = static_cast<char>('0' + lead % 10);
        lead /= 10;
    } while (lead != 0);
    return p;
}
}  // namespace

char* groupThousandsBackward(std::uint64_t value, char* end) {
    return value <= 0xFFFFFFFFu ? groupBackward(static_cast<std::uint32_t>(value), end) : groupBackward(value, end);
}

char* groupThousandsBackward32(std::uint32_t value, char* end) { return groupBackward(value, end); }

std::size_t groupThousands(std::uint64_t value, char* out) {
    // Built by hand because it runs once per listed entry.
    char text[kMaxGroupedDigits];
    char* const end = text + kMaxGroupedDigits;
    const char* begin = groupThousandsBackward(value, end);
    const std::size_t n = static_cast<std::size_t>(end - begin);
    std::memcpy(out, begin, n);
    return n;
}

std::string groupThousands(std::uint64_t value) {
    char text[kMaxGroupedDigits];
    return std::string(text, groupThousands(value, text));
}
