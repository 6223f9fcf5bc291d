#pragma once
// The frame of a listing: the volume header and the closing totals.

/// Label and serial number of the run's volume.
void printVolumeHeader();
/// Grand totals (recursive listings), directory count and free space, or
/// "File not found" when nothing was listed.
void printClosingTotals();
