/*
 * Prints what stands before and after a listing. The header is decoded straight from the boot
 * record of theVolume, while the closing totals come from the run-wide counters, so they are right
 * only once the walk has ended. Both need theVolume set.
 */
#include "veska/veskasub/volume_totals.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/option_flags.h"
#include "base/output.h"
#include "fat/disk_bytes.h"
#include "fat/volume.h"
#include "text/number_format.h"
#include "veska/veskasub/entry_display.h"
#include "veska/veskasub/listing_driver.h"
#include "veska/veskasub/run_globals.h"

// Works in 512-byte units, 2048 to the megabyte, and drops bytes short of a unit. 5,000,000,000
// bytes are 9,765,625 units, or 4768 whole and 761 left; (76,100 + 1024) / 2048 gives 37, hence
// "4,768.37".
SharedString megabyteFigure(const Uint64Halves& freeBytes) {
    Uint64Halves units;
    std::uint32_t remainder;
    divide64(&freeBytes, 512, &units, &remainder);
    Uint64Halves whole;
    std::uint32_t rest;
    divide64(&units, 2048, &whole, &rest);
    std::uint32_t hundredths = (rest * 100 + 1024) / 2048;
    // A rest of 2038 units or more rounds up to 100 hundredths, which must carry into the whole
    // megabytes.
    if (hundredths == 100) {
        whole = toHalves(fromHalves(whole) + 1);
        hundredths = 0;
    }
    char tail[16];
    std::snprintf(tail, sizeof tail, ".%02u", static_cast<unsigned>(hundredths));
    return format64(&whole) + SharedString(tail);
}

void printVolumeHeader() {
    const bool fat32 = theVolume->geometry.fatType == FAT32;
    char label[12];
    std::memcpy(label, theVolume->bootRecord + (fat32 ? BS_VolLab32 : BS_VolLab16), 11);
    label[11] = 0;
    const std::uint32_t serial = load32(theVolume->bootRecord + (fat32 ? BS_VolID32 : BS_VolID16));
    // "NO NAME" in either case stands for a missing label; blanking it lets the next test catch
    // both forms.
    if (strncasecmp(label, "NO NAME    ", 11) == 0) {
        std::memset(label, ' ', 11);
    }
    outChar('\n');
    if (std::memcmp(label, "           ", 11) == 0) {
        outPrintf(" Volume in drive %s has no label", pathParts.drive.text());
    } else {
        outPrintf(" Volume in drive %s is ", pathParts.drive.text());
        // "%11.11s": the label up to its first NUL, right-aligned in 11.
        const std::size_t n = std::strlen(label);
        outBlanks(11 - n);
        writeDiskText(label, n);
    }
    endLine();
    outPrintf(" Volume Serial Number is %04X-%04X", serial >> 16, serial & 0xFFFF);
    endLine();
}

void printClosingTotals() {
    const Uint64Halves freeBytes = toHalves(freeSpaceBytes(theVolume));
    if (filesListed == 0 && dirsListed == 0) {
        outText("File not found");
        endLine();
        // As wide as the "%10lu dir(s)  " text of the other branch, so the free space stays in its
        // column.
        outBlanks(19);
    } else {
        if (optionSet(RECURSE)) {
            endLine();
            outText("Total files listed:");
            endLine();
            const Uint64Halves total = toHalves(bytesListed);
            outPrintf("%10lu file(s) %14s bytes", static_cast<unsigned long>(filesListed),
                      format64(&total).text());
            endLine();
        }
        outPrintf("%10lu dir(s)  ", static_cast<unsigned long>(dirsListed));
    }
    outPrintf("%14s bytes free", format64(&freeBytes).text());
    // Only FAT32 volumes reach 4 GiB of free space; the figure is in megabytes too.
    if (theVolume->geometry.fatType == FAT32 && freeBytes.high != 0) {
        outPrintf("   (%s MB)", megabyteFigure(freeBytes).text());
    }
    endLine();
}
