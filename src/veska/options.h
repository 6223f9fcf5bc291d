#pragma once
// The command line: options, the one path argument and its preparation.

#include <cstdint>

/// Parses arguments 1 to argc - 1, sets OptionFlags, attaches images and
/// current directories, prepares the path text and the argument. Returns 0 to
/// go on, -1 to end the run (exit status 255).
std::int16_t parseOptions(int argc, char** argv);
/// Writes the help screen and the version banner; returns -1.
std::int16_t showHelp();
/// Prepares a path text in place: refuses "*?" (-1 after the message), cuts
/// trailing blanks, turns a final '"' into '\', '/' into '\' and "**" into
/// DEEP_MARK. Returns 0 when the text may go on.
std::int16_t preparePathText(char* text);
/// The path argument after preparation (for tests).
const char* preparedPathArgument();
