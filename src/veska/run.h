#pragma once
// The start and end of a run.

#include "veska/veskasub/run_globals.h"

/// Console setup, then the volume of the argument's drive. 0, or -1 when an
/// error is pending.
int startRun();
/// Releases the volume and restores the console.
void endRun();
/// The whole program after its exit-time registration: parse, run, print a
/// pending error. Returns the exit status.
int runProgram(int argc, char** argv);
