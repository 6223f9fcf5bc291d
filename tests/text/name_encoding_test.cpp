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
}

TEST(Utf8Encoder, CodePointsShortNamesAndCells) {
    std::string out;
    const char32_t text[] = {U'a', 0xE9, 0x4E2D, 0x1F600, 0xFFFD};
    utf8Encoder().append(text, out);
    EXPECT_EQ(out, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD");

    struct ShortCase {
        const char* bytes;
        const char* utf8;
    };
    const ShortCase shortCases[] = {
        {"README", "README"},
        {"\xD6\xD0\xCE\xC4", "中文"},            // GBK pairs
        {"\xD6", "\xEF\xBF\xBD"},                // a lead byte without its trail
        {("A\xFF" "B"), ("A\xEF\xBF\xBD" "B")},    // a byte that begins no pair
        {"\x81\x7F", "\xEF\xBF\xBD\x7F"},        // 7Fh is no trail byte
    };
    for (const ShortCase& c : shortCases) {
        std::string converted;
        utf8Encoder().appendShortName(c.bytes, converted);
        EXPECT_EQ(converted, c.utf8) << c.bytes;
    }

    struct CellCase {
        const char* text;
        std::size_t cells;
    };
    const CellCase cellCases[] = {
        {"abc", 3}, {"中文", 4}, {"かな", 4}, {"한글", 4}, {"\xF0\x9F\x98\x80", 2},
        {"e\xCC\x81", 1},           // a combining accent takes none
        {"\xEE\x80\x80", 1},        // private use: one
        {"\xEF\xBC\xA1", 2},        // a full-width A
        {"\xC2\x9B", 1},            // a control: shown as one '?'
    };
    for (const CellCase& c : cellCases) {
        EXPECT_EQ(utf8Encoder().cells(c.text), c.cells) << c.text;
        EXPECT_EQ(gbkEncoder().cells(c.text), std::string(c.text).size());
    }
}

TEST(Utf8Encoder, ValidityOfTypedText) {
    for (const char* valid : {"", "abc", "中文*.txt", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
        EXPECT_TRUE(isValidUtf8(valid)) << valid;
    }
    for (const char* invalid : {"\xD6\xD0", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                "\xE4\xB8", "\x80", "\xFF"}) {
        EXPECT_FALSE(isValidUtf8(invalid)) << invalid;
    }
}

// Cell widths from the Unicode Character Database, each rule by a known
// answer: marks, format characters and joining jamo take none; East Asian
// wide characters and emoji two; a regional indicator one (two make a flag);
// the visible signs that span digits, ambiguous and neutral characters, and
// controls (shown as one '?') one.
TEST(CellWidth, KnownAnswers) {
    const std::pair<char32_t, int> cases[] = {
        {U'a', 1},        {0x00AD, 1},  {0x0301, 0},  {0x0600, 1},  {0x1160, 0},  {0xD7B0, 0},
        {0x200B, 0},      {0x202E, 0},  {0x4E2D, 2},  {0xFF21, 2},  {0x4DC0, 1},  {0x3248, 1},
        {0x1F600, 2},     {0x1F1E6, 1}, {0x231A, 2},  {0x0007, 1},  {0xE0101, 0}, {0x20000, 2},
    };
    for (const auto& [c, width] : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(cellWidth(c), width);
    }
}
