#include "listing/volume_totals.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "text/number_format.h"

std::string megabyteFigure(std::uint64_t freeBytes) {
    // Whole sectors of 512 bytes, then megabytes of 2,048 sectors.
    const std::uint64_t units = freeBytes / 512;
    std::uint64_t whole = units / 2048;
    std::uint32_t hundredths = static_cast<std::uint32_t>(((units % 2048) * 100 + 1024) / 2048);
    if (hundredths == 100) {
        ++whole;
        hundredths = 0;
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%02u", static_cast<unsigned>(hundredths));
    return groupThousands(whole) + tail;
}

void printVolumeHeader(Screen& screen, std::string_view labelField, std::string_view labelText, std::uint32_t serial,
                       std::string_view drive) {
    Output& out = screen.out();
    char label[12] = {};
    if (!labelField.empty()) {
        std::memcpy(label, labelField.data(), std::min<std::size_t>(labelField.size(), 11));
    }
    if (strncasecmp(label, "NO NAME    ", 11) == 0) {
        std::memset(label, ' ', 11);
    }
    out.put('\n');
    out.write(" Volume in drive ");
    out.write(drive);
    if (!labelText.empty()) {
        // Characters (exFAT), right-aligned in eleven cells and never cut.
        out.write(" is ");
        out.blanks(11 - std::min<std::size_t>(11, screen.diskTextCells(labelText)));
        screen.writeDiskText(labelText);
    } else if (labelField.empty() || std::memcmp(label, "           ", 11) == 0) {
        out.write(" has no label");
    } else {
        out.write(" is ");
        // "%11.11s": the label up to its first NUL, right-aligned in 11
        // cells (a GBK byte is a cell, whatever the run writes it as).
        const std::size_t n = std::strlen(label);
        out.blanks(11 - n);
        std::string text;
        screen.encoder().appendShortName(std::string_view(label, n), text);
        screen.writeDiskText(text);
    }
    screen.endLine();
    out.printf(" Volume Serial Number is %04X-%04X", serial >> 16, serial & 0xFFFF);
    screen.endLine();
}

void writeFileCount(Output& out, std::uint32_t files, std::uint64_t bytes) {
    // By hand: a recursive listing writes one for every directory.
    char line[64];
    char digits[kMaxGroupedDigits];
    const std::string count = std::to_string(files);
    char* p = line;
    for (std::size_t i = count.size(); i < 10; ++i) *p++ = ' ';
    p = std::copy(count.begin(), count.end(), p);
    p = std::copy_n(" file(s) ", 9, p);
    const std::size_t n = groupThousands(bytes, digits);
    for (std::size_t i = n; i < 14; ++i) *p++ = ' ';
    p = std::copy_n(digits, n, p);
    p = std::copy_n(" bytes", 6, p);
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
