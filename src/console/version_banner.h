#pragma once
// The version banner of the help screen.

class Output;

/// Writes " Version 1.01   " and the two notice lines.
void printVersionBanner(Output& out);
