#include "text/number_format.h"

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

std::string groupThousands(std::uint64_t value) {
    // Digits from the right, a comma before every fourth character; built by
    // hand because it runs once per listed entry.
    char reversed[32];  // 20 digits and 6 commas
    int n = 0;
    do {
        if (n % 4 == 3) {
            reversed[n++] = ',';
        }
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::string result(static_cast<std::size_t>(n), ' ');
    for (int i = 0; i < n; ++i) {
        result[static_cast<std::size_t>(i)] = reversed[n - 1 - i];
    }
    return result;
}
