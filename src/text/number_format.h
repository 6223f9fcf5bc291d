#pragma once
// Trimming and thousands grouping.

#include <cstddef>
#include <cstdint>
#include <string>

/// Cuts trailing tabs, line feeds, carriage returns and blanks.
void trimTrailingBlanks(std::string& text);
/// Longest grouped figure: 20 digits and 6 commas.
constexpr std::size_t kMaxGroupedDigits = 26;
/// value in decimal with comma groups ("1,234,567") at out, which has room
/// for kMaxGroupedDigits bytes; returns how many were written (no NUL).
std::size_t groupThousands(std::uint64_t value, char* out);
/// The figure of value written backward so that it ends just before end
/// (kMaxGroupedDigits bytes of room at most); returns where it begins.
char* groupThousandsBackward(std::uint64_t value, char* end);
/// The same for a 32-bit value (13 bytes of room at most): sizes of files
/// mostly fit, and their division is the cheaper one.
char* groupThousandsBackward32(std::uint32_t value, char* end);
/// The same as a string.
std::string groupThousands(std::uint64_t value);
