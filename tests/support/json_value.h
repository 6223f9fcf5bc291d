#pragma once
// A small strict JSON reader for the tests of the JSON Lines listing: one
// value from a text, or nothing when the text is not exactly one valid JSON
// value (trailing bytes, bad escapes, control characters in strings and
// invalid UTF-8 all refuse it). Numbers are unsigned integers, as the
// listing writes them; object members keep their order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum class Kind { null, boolean, number, string, object, array } kind = Kind::null;
    bool boolean = false;
    std::uint64_t number = 0;
    std::string text;  ///< a string's UTF-8
    /// An object's members, in order: their names and their values (two
    /// vectors: a pair cannot hold the type it is a member of).
    std::vector<std::string> names;
    std::vector<JsonValue> values;
    std::vector<JsonValue> items;

    /// The member named key, or null when there is none.
    const JsonValue* find(std::string_view key) const;
    /// The member named key; a null value when there is none.
    const JsonValue& operator[](std::string_view key) const;
    bool isNull() const { return kind == Kind::null; }
};

std::optional<JsonValue> parseJson(std::string_view text);
/// Each line of text (ended by '\n') as a value; empty when one is not.
std::optional<std::vector<JsonValue>> parseJsonLines(std::string_view text);
