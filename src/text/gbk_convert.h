#pragma once
// UCS-2 long names to GBK (code page 936) through the built-in table. Units
// below 0x80 are ASCII; units without a mapping become '_'. Every long name
// shown, matched or joined into a path goes through these functions.

#include <cstdint>

/// Units before the 0 unit (at most 0xFFFF counted).
std::uint16_t ucs2Length(const std::uint16_t* text);
/// Writes one or two GBK bytes for unit at out (never a NUL of its own);
/// returns how many.
int ucs2CharToGbk(std::uint16_t unit, char* out);
/// New heap buffer (new[]) of 2 * length + 1 bytes with the GBK text and NUL;
/// the caller frees it with delete[].
char* ucs2ToGbk(const std::uint16_t* text);
/// Converts into buffer while written + 2 <= capacity - 1 before each unit,
/// so a double-byte character and the NUL always fit; writes the NUL and
/// returns the bytes written without it. capacity must be at least 1.
std::uint16_t ucs2ToGbkInto(const std::uint16_t* text, char* buffer, std::uint16_t capacity);
