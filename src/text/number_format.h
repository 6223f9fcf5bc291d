#pragma once
// Trimming, thousands grouping and 64-bit figures.

#include <cstdint>

#include "base/shared_string.h"

/// A 64-bit unsigned value as two 32-bit halves, low half first.
struct Uint64Halves {
    std::uint32_t low;
    std::uint32_t high;
};

inline Uint64Halves toHalves(std::uint64_t v) {
    return Uint64Halves{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
}
inline std::uint64_t fromHalves(const Uint64Halves& v) {
    return (static_cast<std::uint64_t>(v.high) << 32) | v.low;
}

/// Cuts trailing tabs, line feeds, carriage returns and blanks in place;
/// returns text.
char* trimTrailingBlanks(char* text);
/// value in decimal with comma groups, in a static buffer that the next call
/// overwrites.
const char* groupThousands(std::uint32_t value);
/// Exact unsigned division; quotient may alias dividend. divisor is not 0.
void divide64(const Uint64Halves* dividend, std::uint32_t divisor, Uint64Halves* quotient,
              std::uint32_t* remainder);
/// value in decimal with comma groups.
SharedString format64(const Uint64Halves* value);
