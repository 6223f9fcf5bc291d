#pragma once
// Trimming and thousands grouping.

#include <cstdint>
#include <string>

/// Cuts trailing tabs, line feeds, carriage returns and blanks.
void trimTrailingBlanks(std::string& text);
/// value in decimal with comma groups: "1,234,567".
std::string groupThousands(std::uint64_t value);
