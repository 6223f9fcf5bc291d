#pragma once
// Copies of a few bytes without a library call: most copies of a listing
// are short (an 8.3 field, a figure, a line's pieces), and there the call
// costs more than the copy.

#include <cstddef>
#include <cstring>

/// memcpy for n bytes, quickest up to 16; the ranges must not overlap.
inline void copyShort(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(d, s, n);
            return;
        }
        // Two copies of a fixed size, overlapping in the middle.
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
        return;
    }
    if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
        return;
    }
    if (n >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + n - 2, s + n - 2, 2);
    } else if (n == 1) {
        d[0] = s[0];
    }
}
