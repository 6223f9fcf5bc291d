#pragma once
// Matching of walk paths against prepared patterns. Both sides are plain
// NUL-terminated bytes; nothing here knows GBK, so a trail byte equal to a
// special byte counts as that byte. The separator is '\'.
//
//   '*'        any run of bytes without a separator
//   '?'        one byte other than the separator (any byte in the prefix test)
//   DEEP_MARK  any run of bytes, separators included; "DEEP_MARK\" may also
//              stand for no directory at all
//
// Work is polynomial in the lengths of pattern and text whatever the pattern.

#include <functional>
#include <string>
#include <string_view>

/// The byte that stands for "**" in prepared patterns.
constexpr char DEEP_MARK = 0x01;

/// Asked now and then during a long match; true abandons the match, which
/// then answers false.
using MatchInterrupt = std::function<bool()>;

/// True when the whole text matches the whole pattern.
bool matchPath(const char* pattern, const char* text, const MatchInterrupt* interrupt = nullptr);
/// True when the text can begin a text that the pattern matches.
bool matchPathPrefix(const char* pattern, const char* text, const MatchInterrupt* interrupt = nullptr);
/// The same over code points, where '?' takes one character.
bool matchPath(const char32_t* pattern, const char32_t* text, const MatchInterrupt* interrupt = nullptr);
bool matchPathPrefix(const char32_t* pattern, const char32_t* text, const MatchInterrupt* interrupt = nullptr);
/// The pattern a walk tests directory paths against (as a prefix): the
/// pattern cut after its last separator, or whole when its last component
/// holds DEEP_MARK or it has no separator.
std::string directoryPrefixPattern(std::string_view pattern);
