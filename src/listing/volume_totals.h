#pragma once
// The frame of a listing: the volume header and the closing totals.

#include <cstdint>
#include <string>
#include <string_view>

#include "volume/volume.h"
#include "listing/listing_sink.h"
#include "listing/screen.h"

/// Free space in megabytes of 1,048,576 bytes, to the nearest hundredth
/// (halves up): "4,768.37".
std::string megabyteFigure(std::uint64_t freeBytes);
/// Label and serial number of the volume in drive.
void printVolumeHeader(Screen& screen, const VolumeLabel& label, std::uint32_t serial, std::string_view drive);
/// A total line without its end: "%10lu file(s) %14s bytes".
void writeFileCount(Output& out, std::uint32_t files, std::uint64_t bytes);
/// Grand totals (when several directories may have been listed), directory
/// count and free space, or "File not found" when nothing was listed; with
/// verbose, how the free space was found ("## " lines) before them.
void printClosingTotals(Screen& screen, const FreeSpace& space, const ListingTotals& totals, bool severalDirectories,
                        bool verbose);
