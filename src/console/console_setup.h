#pragma once
// The run's console: the SIGINT handler that sets the user-break bit, whether
// output goes to a terminal, the keyboard polled for Esc, and the terminal
// put back on every way out of the program.

class Console;

/// What the console setup found.
struct ConsoleSetup {
    int rows = 25;          ///< the screen height the pause counts lines by
    int columns = 80;       ///< the screen width long lines wrap at
    bool terminal = false;  ///< standard output is the console's screen
};

/// Installs the SIGINT handler and looks at the console.
ConsoleSetup setupConsole(Console& console);
/// Puts the console's attributes and the keyboard mode back.
void restoreConsole(Console& console);
/// The SIGINT handler: requests a break and returns.
void onCtrlBreak(int signalNumber);
/// True once after the terminal's window changed size (SIGWINCH).
bool windowResized();
/// Reads the keys waiting at the keyboard; Esc requests a break. True when a
/// walk is to stop (a break requested, now or before).
bool userBreakOrEsc(Console& console);
/// Installs the handlers that put the terminal back on every way out of the
/// program (exit, SIGTERM, SIGHUP, SIGQUIT).
void installTerminalRestore();
