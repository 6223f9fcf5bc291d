#pragma once
// One listing line or wide cell per entry, coloured on a terminal, and the
// line ending that counts lines for the pause.

#include <cstddef>
#include <cstdint>

#include "fat/directory.h"

/// Lines ended since the last pause, modulo the screen height.
extern unsigned lineCount;
/// Cells (0 to 4) used in the current row of the wide form.
extern std::int16_t wideColumn;

/// Ends a listing line ("\r\n" on a terminal, "\n" otherwise) and, with the
/// pause option, prompts after every screen height - 1 lines.
void endLine();
/// The colour of an entry's name by its attributes.
std::uint8_t entryColour(const EntryInfo* e);
void printLongEntry(const EntryInfo* e);
void printWideEntry(const EntryInfo* e);
/// Writes text read from the disk: on a terminal (CONSOLE_OUT) through the
/// console with bytes below 20h skipped, so nothing on the disk can move the
/// cursor; otherwise to standard output byte for byte.
void writeDiskText(const char* text, std::size_t n);
