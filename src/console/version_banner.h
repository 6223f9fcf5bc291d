#pragma once
/// Writes " Version 1.01   " and the two notice lines to standard output.
void printVersionBanner();
