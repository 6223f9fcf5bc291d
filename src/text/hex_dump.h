#pragma once
// Classic hex dump, sixteen bytes a line.

#include <cstdint>
#include <span>

class Output;

/// Lines of "%08lx:  " label, 16 hex bytes ('-' after the eighth), four
/// blanks and the characters (bytes below 20h as '.'; with highBytesAsDots
/// bytes from 80h on too, since C1 controls are among them and they are no
/// text in UTF-8; with forTerminal DEL too); 79 columns each. Label
/// arithmetic wraps at 32 bits.
void hexDump(Output& out, std::span<const std::uint8_t> bytes, std::uint32_t label, bool highBytesAsDots = false,
             bool forTerminal = false);
