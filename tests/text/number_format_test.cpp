/*
 * Feeds tables of inputs to the digit grouping and the trailing-blank trimming and compares the
 * texts that result.
 */
#include "text/number_format.h"

#include <gtest/gtest.h>

#include <string>

TEST(GroupThousands, Cases) {
    // 4294967295 and 1ULL << 32 lie on both sides of the 32-bit limit: cut to 32 bits, the second
    // would come out as "0".
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1005, "1,005"},
        {1000000, "1,000,000"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"},
        {1ULL << 32, "4,294,967,296"}, {5000000000ULL, "5,000,000,000"},
        {~0ULL, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(groupThousands(c.first), c.second);
}

TEST(TrimTrailingBlanks, Cases) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABC \t\r\n", "ABC"}, {"   ", ""}, {"A B", "A B"}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.first;
        trimTrailingBlanks(text);
        EXPECT_EQ(text, c.second);
    }
}
