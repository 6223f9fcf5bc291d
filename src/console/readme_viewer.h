#pragma once
// The built-in readme: a full-screen viewer on a terminal, plain lines on
// standard output otherwise.

#include <string>

class Console;
class Output;

/// Shows the readme on the console, or writes it to out when the console has
/// no keyboard. Returns -1: the run ends after it.
int showReadme(Console& console, Output& out);

/// The window's top line after one key on a screen of rows rows. key is the
/// key read; for an extended key (key 0), scan is its scan code. Esc requests
/// a break and leaves top as it is.
int readmeKey(int top, int rows, int key, int scan);

/// What one document line draws in a window width columns wide: its last
/// column is never written, a tab is eight blanks wherever it stands (and is
/// written whole), the end of the line is filled with blanks.
std::string readmeRow(const char* line, int width);
