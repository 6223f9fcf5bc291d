#pragma once
// Big-endian loads, for the containers that store their numbers so (VHD,
// qcow2); on-disk structures are never cast.

#include <cstdint>

inline std::uint32_t loadBig32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline std::uint64_t loadBig64(const std::uint8_t* p) {
    return (static_cast<std::uint64_t>(loadBig32(p)) << 32) | loadBig32(p + 4);
}
