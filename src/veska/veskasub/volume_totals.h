#pragma once
// The frame of a listing: the volume header and the closing totals.

#include "base/shared_string.h"
#include "text/number_format.h"

/// Free space in megabytes of 1,048,576 bytes, to the nearest hundredth
/// (halves up): "4,768.37".
SharedString megabyteFigure(const Uint64Halves& freeBytes);
/// Label and serial number of the run's volume.
void printVolumeHeader();
/// Grand totals (recursive listings), directory count and free space, or
/// "File not found" when nothing was listed.
void printClosingTotals();
