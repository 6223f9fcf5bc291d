#pragma once
// Random patterns and texts for the tests of the matchers.

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

// Random patterns and texts over the bytes that matter: letters, both
// wildcards, the deep mark, the separator, and GBK characters whose trail
// byte is a letter, a separator or a wildcard byte.
class RandomText {
public:
    explicit RandomText(std::uint32_t seed) : rng_(seed) {}
    std::string make(std::size_t maxPieces, bool pattern) {
        static const char* const textPieces[] = {"A", "B", "A", "\\", "\xD6\xD0", "\xD6\\", ("\xB0" "A"),
                                                 "*", "?", "\x01"};
        static const char* const patternPieces[] = {"A", "B", "\\", "*", "*", "?", "\x01", "\x01", "\xD6",
                                                    "\xD0", "\xB0"};
        std::string out;
        const std::size_t n = rng_() % (maxPieces + 1);
        for (std::size_t i = 0; i < n; ++i) {
            if (pattern) {
                out += patternPieces[rng_() % std::size(patternPieces)];
            } else {
                out += textPieces[rng_() % std::size(textPieces)];
            }
        }
        return out;
    }

private:
    std::mt19937 rng_;
};
