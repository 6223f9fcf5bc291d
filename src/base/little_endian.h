/*
 * Builds numbers from single bytes, so neither the host's byte order nor the alignment of p
 * matters.
 */
#pragma once
// Little-endian loads from disk bytes; on-disk structures are never cast.

#include <cstdint>

inline std::uint16_t load16(const std::uint8_t* p) {
    // The bytes 34 12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load32(const std::uint8_t* p) {
    // Widened before shifting, because a byte from 80h on shifted by 24 would overflow an int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t load64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(load32(p)) | (static_cast<std::uint64_t>(load32(p + 4)) << 32);
}
