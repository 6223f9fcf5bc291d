#pragma once
// The run's console: remembers the screen height, makes SIGINT set the
// user-break bit, decides whether output goes to a terminal.

#include <cstdint>
#include <cstdio>

/// The screen height remembered at setup (rows).
extern int savedScreenRows;

/// Remembers the screen state, installs the SIGINT handler, sets CONSOLE_OUT
/// when standard output is a terminal. Returns 0.
int setupConsole();
/// Puts the console's attributes and the keyboard mode back.
void restoreConsole();
/// The SIGINT handler: sets USER_BREAK and returns.
void onCtrlBreak(int signalNumber);
/// True when the stream is a terminal.
bool isCharacterDevice(std::FILE* stream);
/// Installs the terminal console and the handlers that put the terminal back
/// on every way out of the program.
void installTerminalConsole();
