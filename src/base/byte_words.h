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
