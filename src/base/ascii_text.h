#pragma once
// Upper-casing that changes only the bytes 'a' to 'z', also inside GBK text.

#include <cstddef>

inline void upperCaseAscii(char* text) {
    for (; *text != 0; ++text) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}

inline void upperCaseAscii(char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') {
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
        }
    }
}
