#pragma once
// The path argument turned into drive, start directory, directory pattern
// and name pattern.

#include <string_view>

#include "cli/run.h"

/// Splits the prepared text into run.parts and fills in the current drive.
/// False after " - Invalid path format.".
bool prepareArgument(RunState& run, std::string_view text);
/// Chooses the start directory and makes the directory part relative to it.
/// False after " - Invalid drive specification." (an error is then pending).
bool resolveStartDirectory(RunState& run);
/// A wildcard-free argument naming a directory lists its contents; an empty
/// name becomes "*".
void finishPattern(RunState& run);
