#pragma once
// The command line: options, the one path argument and its preparation.

#include <optional>
#include <string>

#include "cli/run.h"

/// Parses arguments 1 to argc - 1: sets run.options, opens the images (and
/// reads nothing from them), sets the current directories, prepares the
/// path text and the argument. Empty to go
/// on with the run, or the exit status to end it with: 255 after a
/// command-line error, the help or the readme, 0 after --help or --version.
std::optional<int> parseOptions(RunState& run, int argc, char** argv);
/// Writes the help screen and the version banner; returns false.
bool showHelp(Output& out);
/// Prepares a path text in place: refuses "*?" (false after the message,
/// the classic one or one in plain words), cuts trailing blanks, turns a
/// final '"' into '\', '/' into '\' and "**" into DEEP_MARK.
bool preparePathText(Output& out, std::string& text, bool classicMessages = true);
