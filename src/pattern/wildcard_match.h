#pragma once
// Matching of walk paths against prepared patterns. Both sides are plain
// NUL-terminated bytes; nothing here knows GBK, so a trail byte equal to a
// special byte counts as that byte. The separator is '\'.
//
//   '*'        any run of bytes without a separator
//   '?'        one byte other than the separator (any byte in the prefix test)
//   DEEP_MARK  any run of bytes, separators included; "DEEP_MARK\" may also
//              stand for no directory at all

#include <cstdint>

/// The byte that stands for "**" in prepared patterns.
constexpr char DEEP_MARK = 0x01;

/// 1 when the whole text matches the whole pattern, else 0.
int matchPath(const char* pattern, const char* text);
/// 1 when the text can begin a text that the pattern matches, else 0.
int matchPathPrefix(const char* pattern, const char* text);
/// 1 when a walk should read the directory at directoryPath: the pattern is
/// cut to its directory part (unless its last component holds DEEP_MARK) and
/// tested as a prefix. One byte of the pattern is changed during the call and
/// restored before it returns.
int directoryMayMatch(char* pattern, const char* directoryPath);
