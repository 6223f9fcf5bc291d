#pragma once
// Eight bytes looked at as one word: where a listing checks every 8.3 name
// for a byte, one word test does the work of eight byte tests.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// Whether any byte of word equals c.
constexpr bool wordHoldsByte(std::uint64_t word, std::uint8_t c) {
    const std::uint64_t x = word ^ (0x0101010101010101u * c);
    return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

/// The eleven bytes of an 8.3 name as two words: bytes 0-7, and bytes 7-10
/// with zero bytes above them (which match no byte looked for but zero).
struct NameWords {
    std::uint64_t low;
    std::uint64_t high;
};
inline NameWords nameWords(const std::uint8_t* name11) {
    std::uint64_t low;
    std::uint32_t high;
    std::memcpy(&low, name11, sizeof low);
    std::memcpy(&high, name11 + 7, sizeof high);
    return NameWords{low, high};
}

/// The bytes before the first zero byte among the eight at p; 8 when none.
inline std::size_t bytesBeforeZero8(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // The lowest byte marked is the first zero byte.
        const std::uint64_t zeros = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
        return zeros == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    } else {
        std::size_t n = 0;
        while (n < 8 && p[n] != 0) ++n;
        return n;
    }
}

/// The bytes before the first zero byte among the width at p.
inline std::size_t bytesBeforeZero(const std::uint8_t* p, std::size_t width) {
    if (width == 8) {
        return bytesBeforeZero8(p);
    }
    std::size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    return n;
}
