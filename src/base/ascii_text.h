#pragma once
// Upper-casing that changes only the bytes 'a' to 'z', also inside GBK text.

#include <string>

inline void upperCaseAscii(char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') {
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
        }
    }
}

inline void upperCaseAscii(std::string& text) { upperCaseAscii(text.data(), text.size()); }
