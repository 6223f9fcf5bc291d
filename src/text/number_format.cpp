#include "text/number_format.h"

#include <cstdio>
#include <cstring>

char* trimTrailingBlanks(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0) {
        const char c = text[n - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            break;
        }
        text[--n] = 0;
    }
    return text;
}

const char* groupThousands(std::uint32_t value) {
    static char result[16];  // 4,294,967,295 and the NUL
    // Digits from the right, a comma before every fourth character.
    char reversed[16];
    int n = 0;
    do {
        if (n % 4 == 3) {
            reversed[n++] = ',';
        }
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        result[i] = reversed[n - 1 - i];
    }
    result[n] = 0;
    return result;
}

void divide64(const Uint64Halves* dividend, std::uint32_t divisor, Uint64Halves* quotient,
              std::uint32_t* remainder) {
    const std::uint32_t low = dividend->low;
    const std::uint32_t high = dividend->high;
    if (high == 0) {
        quotient->low = low / divisor;
        quotient->high = 0;
        *remainder = low % divisor;
        return;
    }
    // Composed from 32-bit divisions of the halves:
    // q = qh * 2^32 + rh * m + ql + t / d, r = t mod d, with m and r2 the
    // quotient and remainder of 2^32 / d and t = rh * r2 + rl.
    const std::uint32_t qh = high / divisor;
    const std::uint32_t rh = high % divisor;
    const std::uint32_t ql = low / divisor;
    const std::uint32_t rl = low % divisor;
    const std::uint64_t two32 = 1ULL << 32;
    const std::uint64_t m = two32 / divisor;
    const std::uint64_t r2 = two32 % divisor;
    const std::uint64_t t = static_cast<std::uint64_t>(rh) * r2 + rl;  // < 2^64: rh, r2 < 2^32
    const std::uint64_t lowPart = static_cast<std::uint64_t>(rh) * m + ql + t / divisor;
    const std::uint64_t q = (static_cast<std::uint64_t>(qh) << 32) + lowPart;
    quotient->low = static_cast<std::uint32_t>(q);
    quotient->high = static_cast<std::uint32_t>(q >> 32);
    *remainder = static_cast<std::uint32_t>(t % divisor);
}

SharedString format64(const Uint64Halves* value) {
    char work[32];  // 20 digits, 6 commas and the NUL
    Uint64Halves v = *value;
    int n = 0;
    if (v.low == 0 && v.high == 0) {
        work[n++] = '0';
    }
    while (v.low != 0 || v.high != 0) {
        if (n % 4 == 3) {
            work[n++] = ',';
        }
        std::uint32_t digit;
        divide64(&v, 10, &v, &digit);
        work[n++] = static_cast<char>('0' + digit);
    }
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const char c = work[i];
        work[i] = work[j];
        work[j] = c;
    }
    return SharedString(work, static_cast<std::size_t>(n));
}
