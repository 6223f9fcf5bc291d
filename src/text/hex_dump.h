#pragma once
// Classic hex dump on standard output, sixteen bytes a line.

#include <cstdint>

/// Lines of "%08lx:  " label, 16 hex bytes ('-' after the eighth), four
/// blanks and the characters (bytes below 20h as '.'); 79 columns each.
/// count is at most 65,520; label arithmetic wraps at 32 bits.
void hexDump(const std::uint8_t* bytes, std::uint16_t count, std::uint32_t label);
