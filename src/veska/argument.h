#pragma once
// The path argument turned into drive, start directory, directory pattern
// and name pattern.

#include <cstdint>

#include "veska/veskasub/run_globals.h"

/// Splits the prepared text and fills in the current drive. Returns 0, or -1
/// after " - Invalid path format.".
std::int16_t prepareArgument(const char* text);
/// The current drive letter as a two-byte text (overwritten by the next call).
const char* currentDriveLetter();
/// Chooses the start directory and makes the directory part relative to it.
/// Returns 0, or -1 after " - Invalid drive specification." (an error is then
/// pending).
std::int16_t resolveStartDirectory();
/// A wildcard-free argument naming a directory lists its contents; an empty
/// name becomes "*". Always 0.
std::int16_t finishPattern();
/// Gives up the program's reference to the start directory.
void releaseStartDirectory();
