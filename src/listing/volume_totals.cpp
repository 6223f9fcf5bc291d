/*
 * Prints what surrounds the entries of a listing: the volume header, the file count line and the
 * closing totals with the free space. Text goes straight to the screen's Output, while line ends
 * go through the screen itself. writeFileCount leaves its line open for the caller to end, and the
 * closing totals reuse it for the grand total.
 */
#include "listing/volume_totals.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "text/number_format.h"

std::string megabyteFigure(std::uint64_t freeBytes) {
    // Whole sectors of 512 bytes, then megabytes of 2,048 sectors.
    const std::uint64_t units = freeBytes / 512;
    std::uint64_t whole = units / 2048;
    // Adding 1024, half the divisor, rounds halves up. 5,000,000,000 bytes are 9,765,625 sectors:
    // 4768 whole megabytes and 761 sectors over, and (76,100 + 1024) / 2048 gives 37, so
    // "4,768.37".
    std::uint32_t hundredths = static_cast<std::uint32_t>(((units % 2048) * 100 + 1024) / 2048);
    // A rest of 2038 sectors or more rounds to 100 hundredths, which must carry or it would print
    // as ".100".
    if (hundredths == 100) {
        ++whole;
        hundredths = 0;
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%02u", static_cast<unsigned>(hundredths));
    return groupThousands(whole) + tail;
}

void printVolumeHeader(Screen& screen, const VolumeLabel& label, std::uint32_t serial, std::string_view drive) {
    Output& out = screen.out();
    out.put('\n');
    out.write(" Volume in drive ");
    out.write(drive);
    if (label.text.empty()) {
        out.write(" has no label");
    } else {
        // Eleven cells, never cut: a FAT field right-aligned up to its first
        // NUL with its own blanks after it, as it always printed; exFAT's
        // characters first, then blanks, as a FAT label reads.
        out.write(" is ");
        // The min keeps the unsigned subtraction from wrapping when a label is wider than 11
        // cells. A label of 6 cells with 2 blanks of its own gets a fill of 3.
        const std::size_t fill = 11 - std::min<std::size_t>(11, screen.diskTextCells(label.text) + label.blanksAfter);
        if (!label.fillAfter) out.blanks(fill);
        screen.writeDiskText(label.text);
        out.blanks(label.blanksAfter);
        if (label.fillAfter) out.blanks(fill);
    }
    screen.endLine();
    out.printf(" Volume Serial Number is %04X-%04X", serial >> 16, serial & 0xFFFF);
    screen.endLine();
}

void writeFileCount(Output& out, std::uint32_t files, std::uint64_t bytes) {
    // By hand: a recursive listing writes one for every directory.
    char line[64];
    // The line buffer holds the longest case: 10 digits of count, 9 characters, 26 for a grouped
    // 64-bit figure and 6 more make 51.
    char digits[kMaxGroupedDigits];
    const std::string count = std::to_string(files);
    char* p = line;
    for (std::size_t i = count.size(); i < 10; ++i) *p++ = ' ';
    p = std::copy(count.begin(), count.end(), p);
    p = std::copy_n(" file(s) ", 9, p);
    const std::size_t n = groupThousands(bytes, digits);
    // The width is a minimum: from 100,000,000,000 bytes on, the figure has 15 characters and
    // pushes the line out.
    for (std::size_t i = n; i < 14; ++i) *p++ = ' ';
    p = std::copy_n(digits, n, p);
    p = std::copy_n(" bytes", 6, p);
    // No NUL is put after the text, so the length has to go with it.
    out.write(line, static_cast<std::size_t>(p - line));
}

void printClosingTotals(Screen& screen, const FreeSpace& space, const ListingTotals& totals, bool severalDirectories,
                        bool verbose) {
    Output& out = screen.out();
    if (verbose) {
        switch (space.source) {
            case FreeSpace::Source::classicCount: break;
            case FreeSpace::Source::infoSector:
            case FreeSpace::Source::fatScan:
                writeDiagnostic(out, "DOS free space counting ... ");
                // Both figures are constants, not the result of a call made here.
                writeDiagnostic(out, "[ rc=%d  FreeCluster: %lu ]\n", -1, 0ul);
                if (space.source == FreeSpace::Source::fatScan) {
                    writeDiagnostic(out, "Direct scan disk for free space counting ... ");
                    writeDiagnostic(out, "[ FreeCluster: %lu ]\n", static_cast<unsigned long>(space.clusters));
                }
                break;
            case FreeSpace::Source::bitmap:
                writeDiagnostic(out, "Allocation bitmap scan for free space counting ... ");
                writeDiagnostic(out, "[ FreeCluster: %lu ]\n", static_cast<unsigned long>(space.clusters));
                break;
            case FreeSpace::Source::noBitmap:
                writeDiagnostic(out, "No usable allocation bitmap: free space not counted\n");
                break;
        }
    }
    const std::uint64_t freeBytes = space.bytes;
    if (totals.listedNothing()) {
        out.write("File not found");
        screen.endLine();
        // As wide as the directory count it replaces (10 digits and 9 characters), so the free
        // space stays in its column.
        out.blanks(19);
    } else {
        if (severalDirectories) {
            screen.endLine();
            out.write("Total files listed:");
            screen.endLine();
            writeFileCount(out, totals.files, totals.bytes);
            screen.endLine();
        }
        out.printf("%10lu dir(s)  ", static_cast<unsigned long>(totals.directories));
    }
    out.printf("%14s bytes free", groupThousands(freeBytes).c_str());
    // From 4 GiB on, the figure in megabytes too; the classic count of
    // FAT12/16 (a 16-bit figure of clusters) never had that line.
    if (space.source != FreeSpace::Source::classicCount && (freeBytes >> 32) != 0) {
        out.printf("   (%s MB)", megabyteFigure(freeBytes).c_str());
    }
    screen.endLine();
}
