#pragma once
// The run's console: the SIGINT handler that sets the user-break bit, whether
// output goes to a terminal, the keyboard polled for Esc, and the terminal
// put back on every way out of the program.

class Console;

/// Installs the SIGINT handler and sets CONSOLE_OUT when standard output is
/// the console's screen. Returns the screen height to count lines by.
int setupConsole(Console& console);
/// Puts the console's attributes and the keyboard mode back.
void restoreConsole(Console& console);
/// The SIGINT handler: sets USER_BREAK and returns.
void onCtrlBreak(int signalNumber);
/// Reads the keys waiting at the keyboard; Esc sets USER_BREAK. True when a
/// walk is to stop (USER_BREAK set, now or before).
bool userBreakOrEsc(Console& console);
/// Installs the handlers that put the terminal back on every way out of the
/// program (exit, SIGTERM, SIGHUP, SIGQUIT).
void installTerminalRestore();
