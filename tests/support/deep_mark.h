#pragma once
// Test tables write DEEP_MARK as "**"; this turns them into prepared text.

#include <string>

#include "pattern/wildcard_match.h"

inline std::string dm(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            out += DEEP_MARK;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
