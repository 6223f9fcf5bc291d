#pragma once
// JSON strings: text in UTF-8 written as JSON requires.

#include <string>
#include <string_view>

/// Appends text as the inside of a JSON string (no quotes): '"' and '\'
/// escaped, control characters below 20h as \n, \t, ... or \u00XX; DEL,
/// the C1 controls and the bidirectional overrides and isolates as \uXXXX
/// too, so that no byte from the disk reaches a terminal that would obey
/// it; a byte that is not part of valid UTF-8 as U+FFFD, so that the line
/// is valid whatever the text holds. Runs of plain bytes are appended whole.
void appendJsonText(std::string& out, std::string_view text);
/// The same with the quotes.
inline void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    appendJsonText(out, text);
    out += '"';
}
