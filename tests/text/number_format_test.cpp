#include "text/number_format.h"

#include <gtest/gtest.h>

#include <string>

TEST(GroupThousands, Cases) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1005, "1,005"},
        {1000000, "1,000,000"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"},
    };
    for (const auto& c : cases) EXPECT_STREQ(groupThousands(c.first), c.second);
    const char* first = groupThousands(12);
    const char* second = groupThousands(34);
    EXPECT_EQ(first, second);  // one static buffer
    EXPECT_STREQ(first, "34");
}

TEST(Format64, Cases) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {12, "12"}, {123456, "123,456"}, {1ULL << 32, "4,294,967,296"},
        {5000000000ULL, "5,000,000,000"}, {~0ULL, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) {
        const Uint64Halves v = toHalves(c.first);
        EXPECT_STREQ(format64(&v).text(), c.second);
    }
}

TEST(Divide64, AgreesWithNativeDivision) {
    const std::uint64_t dividends[] = {0, 1, 511, (1ULL << 32) + 1, 1ULL << 40, 5000000000ULL,
                                       0xFFFFFFFFFFFFFFFFULL, 0x123456789ABCDEF0ULL, 0xFFFFFFFF00000000ULL};
    const std::uint32_t divisors[] = {1, 2, 3, 7, 10, 512, 1000, 2048, 65535, 0x7FFFFFFF, 0xFFFFFFFF};
    for (std::uint64_t n : dividends) {
        for (std::uint32_t d : divisors) {
            Uint64Halves q = toHalves(n);
            std::uint32_t r = 0;
            divide64(&q, d, &q, &r);  // quotient over the dividend
            EXPECT_EQ(fromHalves(q), n / d) << n << " / " << d;
            EXPECT_EQ(r, n % d) << n << " % " << d;
        }
    }
    Uint64Halves q;
    std::uint32_t r;
    const Uint64Halves a = toHalves((1ULL << 32) + 1);
    divide64(&a, 512, &q, &r);
    EXPECT_EQ(fromHalves(q), 8388608u);
    EXPECT_EQ(r, 1u);
    const Uint64Halves b = toHalves(1ULL << 40);
    divide64(&b, 10, &q, &r);
    EXPECT_EQ(fromHalves(q), 109951162777ULL);
    EXPECT_EQ(r, 6u);
}

TEST(TrimTrailingBlanks, Cases) {
    char a[] = "ABC \t\r\n";
    EXPECT_STREQ(trimTrailingBlanks(a), "ABC");
    char b[] = "   ";
    EXPECT_STREQ(trimTrailingBlanks(b), "");
    char c[] = "A B";
    EXPECT_STREQ(trimTrailingBlanks(c), "A B");
    char d[] = "";
    EXPECT_STREQ(trimTrailingBlanks(d), "");
}
