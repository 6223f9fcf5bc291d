/*
 * Tests the conversion of UCS-2 text to GBK from the bottom up: first the lookup table itself,
 * then single units, whole zero-terminated texts, and output into a buffer of limited size. The
 * expected bytes are spelled out as numbers, and a unit without a GBK code is expected as '_'.
 */
#include "text/gbk_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "text/gbk_table.h"

namespace {
// Takes exactly the number of bytes the conversion reports, so a wrong count fails the comparison
// too.
std::string gbkOf(std::uint16_t unit) {
    char out[3] = {};
    const int n = ucs2CharToGbk(unit, out);
    return std::string(out, static_cast<std::size_t>(n));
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
        // Two steps: the unit's high byte selects a page number, the low byte the entry in that
        // page. For 0x4E2D these are 0x4E and 0x2D. An entry of 0 means no double-byte code.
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
    // ASCII has no entries in the table, though the conversion turns 0x0041 into "A"; page 0 must
    // stay wholly zero.
    for (unsigned u = 0; u < 0x80; ++u) EXPECT_EQ(kGbkPages[kGbkPageIndex[0]][u], 0);
    for (unsigned low = 0; low < 256; ++low) EXPECT_EQ(kGbkPages[0][low], 0);
}

TEST(GbkConvert, UnitCases) {
    struct Case {
        std::uint16_t unit;
        std::string expected;
    };
    // The group limits follow from the code ranges: 0xE000 to 0xE233 is 564 units, or 6 leads (AA
    // to AF) by 94 trails (A1 to FE).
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

TEST(GbkConvert, WholeTexts) {
    const std::uint16_t surrogates[] = {0xD83D, 0xDE00, 0};
    // The result is an array the caller must free with delete[], even for an empty text.
    char* s = ucs2ToGbk(surrogates);
    EXPECT_STREQ(s, "__");
    delete[] s;

    const std::uint16_t empty[] = {0};
    char* e = ucs2ToGbk(empty);
    EXPECT_STREQ(e, "");
    delete[] e;

    const std::uint16_t mixed[] = {'A', 0x4E2D, 0x6587, '.', 't', 0};
    EXPECT_EQ(ucs2Length(mixed), 5);
    char* m = ucs2ToGbk(mixed);
    EXPECT_EQ(std::string(m), "A" + bytes({0xD6, 0xD0, 0xCE, 0xC4}) + ".t");
    delete[] m;
}

TEST(GbkConvert, IntoCapacity) {
    const std::uint16_t text[] = {'A', 'B', 'C', 0};
    char out[8];
    // Filled with 'x' so that the terminating NUL can only come from the call.
    std::memset(out, 'x', sizeof out);
    // The capacity counts the NUL, the result does not. Three bytes are needed free before each
    // character, even an ASCII one: after "A" only two are left, so 'B' is not written.
    EXPECT_EQ(ucs2ToGbkInto(text, out, 3), 1);  // room for a double byte and the NUL
    EXPECT_STREQ(out, "A");
    EXPECT_EQ(ucs2ToGbkInto(text, out, 2), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ucs2ToGbkInto(text, out, 1), 0);
    EXPECT_STREQ(out, "");
    const std::uint16_t chinese[] = {0x4E2D, 0x6587, 0};
    EXPECT_EQ(ucs2ToGbkInto(chinese, out, 4), 2);  // cut at a character boundary
    EXPECT_EQ(ucs2ToGbkInto(chinese, out, 0xFFFF), 4);
}
