/*
 * Holds the run's shared state; both pointers start out null.
 */
#include "veska/veskasub/run_globals.h"

Volume* theVolume = nullptr;
PathParts pathParts;
DirectoryHandle* startDirectory = nullptr;
