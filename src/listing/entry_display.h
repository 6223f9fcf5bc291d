#pragma once
// One listing line or wide cell per entry, coloured on a terminal.

#include "console/console.h"
#include "volume/entry_record.h"
#include "listing/screen.h"

/// The colour of an entry's name by its attributes.
Colour entryColour(const EntryRecord& e);
/// "NAME     EXT         SIZE  MM-DD-YY  HH:MM name" and the line end.
void printLongEntry(Screen& screen, const EntryRecord& e);
/// A cell of the five-column wide form (directories in brackets); a name
/// too long for one cell takes several, a row ends when five are used.
void printWideEntry(Screen& screen, const EntryRecord& e);
