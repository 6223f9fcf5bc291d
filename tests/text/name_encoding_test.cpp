#include "text/name_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "text/gbk_table.h"

namespace {
std::string gbkOf(std::uint16_t unit) {
    char out[3] = {};
    const int n = gbkBytes(unit, out);
    return std::string(out, static_cast<std::size_t>(n));
}
// A long name as the run lists it: decoded from UTF-16, encoded in GBK.
std::string gbkName(std::vector<std::uint16_t> units) {
    std::vector<char32_t> points(units.size());
    const std::size_t n = decodeUtf16(units, points.data());
    std::string out;
    gbkEncoder().append(std::span(points.data(), n), out);
    return out;
}
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}
}  // namespace

TEST(GbkTable, IsABijectionOverEveryDoubleByteCode) {
    std::set<std::uint16_t> codes;
    unsigned mapped = 0;
    for (unsigned unit = 0x80; unit <= 0xFFFF; ++unit) {
        const std::uint16_t code = kGbkPages[kGbkPageIndex[unit >> 8]][unit & 0xFF];
        if (code == 0) continue;
        ++mapped;
        const unsigned lead = code >> 8, trail = code & 0xFF;
        EXPECT_TRUE(lead >= 0x81 && lead <= 0xFE) << std::hex << unit;
        EXPECT_TRUE((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) << std::hex << unit;
        EXPECT_TRUE(codes.insert(code).second) << "code reached twice: " << std::hex << code;
    }
    EXPECT_EQ(mapped, 23940u);
    EXPECT_EQ(codes.size(), 23940u);  // 126 leads x 190 trails, each exactly once
    for (unsigned u = 0; u < 0x80; ++u) EXPECT_EQ(kGbkPages[kGbkPageIndex[0]][u], 0);
    for (unsigned low = 0; low < 256; ++low) EXPECT_EQ(kGbkPages[0][low], 0);
}

TEST(GbkConvert, UnitCases) {
    struct Case {
        std::uint16_t unit;
        std::string expected;
    };
    const Case cases[] = {
        {0x0041, "A"},
        {0x4E00, bytes({0xD2, 0xBB})},
        {0x00E9, bytes({0xA8, 0xA6})},
        {0x3000, bytes({0xA1, 0xA1})},
        {0xFF01, bytes({0xA3, 0xA1})},
        {0x2641, bytes({0xA8, 0x92})},
        {0x2295, "_"},
        {0x20AC, "_"},
        {0x0080, "_"},
        {0xD83D, "_"},
        // Private Use Area groups, at their boundaries.
        {0xE000, bytes({0xAA, 0xA1})}, {0xE233, bytes({0xAF, 0xFE})},
        {0xE234, bytes({0xF8, 0xA1})}, {0xE4C5, bytes({0xFE, 0xFE})},
        {0xE4C6, bytes({0xA1, 0x40})}, {0xE80F, bytes({0xA9, 0xFE})},
        {0xE810, bytes({0xD7, 0xFA})}, {0xE814, bytes({0xD7, 0xFE})},
        {0xE815, bytes({0xFE, 0x50})}, {0xE864, bytes({0xFE, 0xA0})},
        {0xE865, "_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(gbkOf(c.unit), c.expected);
    }
}

TEST(GbkConvert, WholeNames) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> units;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", {}, ""},
        {"ASCII and Chinese", {'A', 0x4E2D, 0x6587, '.', 't'}, bytes({'A', 0xD6, 0xD0, 0xCE, 0xC4, '.', 't'})},
        // A surrogate pair is one character, and GBK has none: one '_' for
        // each of the two units it took, as a unit-by-unit conversion gives.
        {"surrogate pair", {0xD83D, 0xDE00, '.', 't'}, "__.t"},
        {"lone high surrogate", {'a', 0xD83D, 'b'}, "a_b"},
        {"lone low surrogate", {0xDE00}, "_"},
        {"pair reversed", {0xDE00, 0xD83D}, "__"},
        {"padding unit", {'a', 0xFFFF}, "a_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbkName(c.units), c.expected);
    }
}

TEST(DecodeUtf16, SurrogatesJoinedOrReplaced) {
    const std::vector<std::uint16_t> units = {0xD83D, 0xDE00, 0xD800, 'x', 0xDC00, 0x4E2D};
    char32_t out[6];
    ASSERT_EQ(decodeUtf16(units, out), 5u);
    EXPECT_EQ(out[0], U'\U0001F600');
    EXPECT_EQ(out[1], U'\uFFFD');
    EXPECT_EQ(out[2], U'x');
    EXPECT_EQ(out[3], U'\uFFFD');
    EXPECT_EQ(out[4], U'\u4E2D');
    EXPECT_EQ(gbkEncoder().maxBytesPerCodePoint(), 2u);
}
