#pragma once
// The recursive listing walk: one "Directory of" block per directory that
// holds matches, then its reachable subdirectories, depth first.

#include "fat/directory.h"

/// Lists h (entries matching matchPattern, the total line, the dump) and
/// then every subdirectory that the pattern can reach. The caller keeps its
/// reference to h.
void listDirectory(DirectoryHandle* h);
/// Hex dump of h's raw slots, long-name runs as one block with their entry.
void dumpDirectory(DirectoryHandle* h);
