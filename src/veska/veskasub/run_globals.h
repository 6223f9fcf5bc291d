#pragma once
// What the front end prepares and the listing reads: the run's volume, the
// prepared argument and the start directory.

#include "fat/directory.h"
#include "fat/volume.h"
#include "pattern/path_split.h"

/// The volume of the run.
extern Volume* theVolume;
/// The prepared argument of the run.
extern PathParts pathParts;
/// Where the walk starts; the program holds one reference until exit.
extern DirectoryHandle* startDirectory;
