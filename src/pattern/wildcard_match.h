#pragma once
// Matching of walk paths against prepared patterns. Both sides are plain
// NUL-terminated bytes; nothing here knows GBK, so a trail byte equal to a
// special byte counts as that byte. The separator is '\'.
//
//   '*'        any run of bytes without a separator
//   '?'        one byte other than the separator (any byte in the prefix test)
//   DEEP_MARK  any run of bytes, separators included; "DEEP_MARK\" may also
//              stand for no directory at all

#include <string>
#include <string_view>

/// The byte that stands for "**" in prepared patterns.
constexpr char DEEP_MARK = 0x01;

/// True when the whole text matches the whole pattern.
bool matchPath(const char* pattern, const char* text);
/// True when the text can begin a text that the pattern matches.
bool matchPathPrefix(const char* pattern, const char* text);
/// The pattern a walk tests directory paths against (as a prefix): the
/// pattern cut after its last separator, or whole when its last component
/// holds DEEP_MARK or it has no separator.
std::string directoryPrefixPattern(std::string_view pattern);
