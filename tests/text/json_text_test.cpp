#include "text/json_text.h"

#include <gtest/gtest.h>

#include <string>

// What JSON requires escaped, and what is escaped so that no byte from the
// disk reaches a terminal that would obey it: every reader gets the same
// text. The first cases sit inside eight plain bytes, where words are tested
// whole.
TEST(JsonText, EscapesControlsAndDirectionMarks) {
    struct Case {
        const char* name;
        std::string text;
        std::string json;
    } const cases[] = {
        {"plain", "notes 100%.txt", "notes 100%.txt"},
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"C0 controls", std::string("a\x1b]0;t\x07\r\n\t\0z", 12), "a\\u001B]0;t\\u0007\\r\\n\\t\\u0000z"},
        {"DEL in a word", "abcdefg\x7fhijklmno", "abcdefg\\u007Fhijklmno"},
        {"C1 controls", "x\xC2\x80y\xC2\x85z\xC2\x9F", "x\\u0080y\\u0085z\\u009F"},
        {"past C1", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
        {"bidirectional overrides", "a\xE2\x80\xAA\xE2\x80\xAE" "b", "a\\u202A\\u202Eb"},
        {"isolates", "\xE2\x81\xA6\xE2\x81\xA9", "\\u2066\\u2069"},
        {"beside them", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"Chinese and an emoji", "报告 \xF0\x9F\x98\x80", "报告 \xF0\x9F\x98\x80"},
        {"not UTF-8", "a\xFFz", "a\xEF\xBF\xBDz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        appendJsonText(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}
