#pragma once
// The version banner of the help screen, and the version line of --version.

class Output;

/// Writes " Version 1.01   " and the two notice lines.
void printVersionBanner(Output& out);
/// Writes "veska 1.01" and a line feed.
void printVersionLine(Output& out);
