#include "text/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const CodePage& page(unsigned number) {
    const CodePage* p = CodePage::find(number);
    EXPECT_NE(p, nullptr) << number;
    return *p;
}

std::string upper(unsigned number, std::string text) {
    page(number).upper(text);
    return text;
}

std::string lower(unsigned number, std::string text) {
    page(number).lower(text);
    return text;
}

}  // namespace

TEST(CodePage, TheListAndNothingElse) {
    const std::vector<unsigned> expected = {437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862,
                                            863, 864, 865, 866, 869, 874, 932, 936, 949, 950};
    EXPECT_EQ(std::vector<unsigned>(CodePage::numbers().begin(), CodePage::numbers().end()), expected);
    for (const unsigned n : expected) {
        EXPECT_EQ(page(n).number(), n);
    }
    for (const unsigned n : {0u, 1u, 65001u, 1252u, 859u, 867u, 868u, 870u, 931u, 951u}) {
        EXPECT_EQ(CodePage::find(n), nullptr) << n;
    }
}

// Every character a page holds comes back from its bytes: a byte or pair
// to its character and the character to bytes of that character.
TEST(CodePage, EveryCharacterRoundTrips) {
    for (const unsigned n : CodePage::numbers()) {
        SCOPED_TRACE(n);
        const CodePage& p = page(n);
        int held = 0;
        for (unsigned b = 0x20; b < 0x100; ++b) {
            const auto lead = static_cast<std::uint8_t>(b);
            if (p.leadByte(lead)) {
                for (unsigned t = 0x40; t < 0x100; ++t) {
                    const char32_t c = p.character(lead, static_cast<std::uint8_t>(t));
                    if (c == 0) continue;
                    char out[2];
                    const int k = p.bytes(c, out);
                    ASSERT_GE(k, 1) << std::hex << b << " " << t;
                    const char32_t back = k == 1 ? p.character(static_cast<std::uint8_t>(out[0]))
                                                 : p.character(static_cast<std::uint8_t>(out[0]), static_cast<std::uint8_t>(out[1]));
                    ASSERT_EQ(back, c) << std::hex << b << " " << t;
                    ++held;
                }
                continue;
            }
            const char32_t c = p.character(lead);
            if (c == 0) continue;
            char out[2];
            ASSERT_EQ(p.bytes(c, out), 1) << std::hex << b;
            ASSERT_EQ(p.character(static_cast<std::uint8_t>(out[0])), c) << std::hex << b;
            ++held;
        }
        EXPECT_GT(held, p.doubleByte() ? 7000 : 90);
        char out[2];
        EXPECT_EQ(p.bytes(U'\U0001F600', out), 0);
    }
}

// Known characters of each kind of page, from the code pages' charts.
TEST(CodePage, CharactersAsTheChartsHaveThem) {
    struct Case {
        unsigned page;
        std::string bytes;
        char32_t character;
    };
    for (const Case& c : {
             Case{437, "\x82", U'é'}, Case{437, "\x90", U'É'}, Case{437, "\xE1", U'ß'}, Case{850, "\x90", U'É'},
             Case{850, "\xD5", U'ı'}, Case{858, "\xD5", U'€'}, Case{866, "\x80", U'А'}, Case{866, "\xA0", U'а'},
             Case{737, "\x80", U'Α'}, Case{852, "\xA5", U'ą'}, Case{862, "\x80", U'א'}, Case{874, "\xA1", U'ก'},
             Case{932, "\xB1", U'ｱ'}, Case{932, "\x83\x5C", U'ソ'}, Case{932, "\x95\x5C", U'表'},
             Case{932, "\x82\xA0", U'あ'}, Case{936, "\xD6\xD0", U'中'}, Case{949, "\xB0\xA1", U'가'},
             Case{950, "\xA4\xA4", U'中'}, Case{950, "\xA5\x5C", U'功'},
         }) {
        SCOPED_TRACE(std::to_string(c.page) + " " + c.bytes);
        const CodePage& p = page(c.page);
        const auto b0 = static_cast<std::uint8_t>(c.bytes[0]);
        EXPECT_EQ(p.leadByte(b0), c.bytes.size() == 2);
        EXPECT_EQ(c.bytes.size() == 2 ? p.character(b0, static_cast<std::uint8_t>(c.bytes[1])) : p.character(b0),
                  c.character);
        char out[2];
        ASSERT_EQ(p.bytes(c.character, out), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes);
    }
}

// Upper and lower case within a page: to the other case where the page
// holds it, else as it is; a pair's trail byte never taken for a letter.
TEST(CodePage, CaseWithinThePage) {
    struct Case {
        unsigned page;
        std::string lowerText;
        std::string upperText;
    };
    for (const Case& c : {
             Case{850, "r\x82sum\x82.doc", "R\x90SUM\x90.DOC"},       // résumé.doc
             Case{850, "\x81""ber", "\x9A""BER"},                     // über
             Case{437, "\x81""ber", "\x9A""BER"},
             Case{866, "\xA0\xA1", "\x80\x81"},                        // аб
             Case{932, "\x82\x81x", "\x82\x60X"},                      // ａx
             Case{949, "\xA3\xE1", "\xA3\xC1"},                        // ａ
             Case{936, "\xA3\xE1""a", "\xA3\xC1""A"},
         }) {
        SCOPED_TRACE(std::to_string(c.page) + " " + c.lowerText);
        EXPECT_EQ(upper(c.page, c.lowerText), c.upperText);
        EXPECT_EQ(lower(c.page, c.upperText), c.lowerText);
    }
    // No upper case in the page: as it is (437 has no À).
    EXPECT_EQ(upper(437, "\x85"), "\x85");
    // Trail bytes that look like 'a', 'A' or '\\' (ヂ is 83 61, ア 83 41, ソ
    // 83 5C; 兀 is A4 61 in 950) are no letters.
    EXPECT_EQ(upper(932, "\x83\x61\x83\x5C"), "\x83\x61\x83\x5C");
    EXPECT_EQ(lower(932, "\x83\x41"), "\x83\x41");
    EXPECT_EQ(upper(950, "\xA4\x61"), "\xA4\x61");
    // A lead byte at the end stays as it is, and the letter before it changes.
    EXPECT_EQ(upper(932, "a\x83"), "A\x83");
}
