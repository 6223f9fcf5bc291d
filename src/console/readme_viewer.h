#pragma once
/// Shows the built-in readme (full screen on a terminal, as plain lines on
/// standard output otherwise). Returns -1: the run ends after it.
int showReadme();
