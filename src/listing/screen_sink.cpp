/*
 * Writes a listing as screen text, directory by directory. begin must come first: it prints the
 * volume header and keeps the drive letter and the several-directories flag that the headings and
 * closing totals read. Entries then go to the wide or the long printer, and endDirectory adds the
 * count line. Screen and options are held by reference, so both must outlive the sink.
 */
#include "listing/screen_sink.h"

#include "listing/entry_display.h"
#include "listing/error_text.h"
#include "listing/volume_totals.h"
#include "text/hex_dump.h"

void ScreenSink::begin(const ListingStart& start) {
    drive_[0] = start.drive.empty() ? 'C' : start.drive[0];
    severalDirectories_ = start.severalDirectories;
    printVolumeHeader(screen_, *start.label, start.serialNumber, drive_);
}

void ScreenSink::beginDirectory(std::string_view path, std::string_view /*utf8Path*/) {
    Output& out = screen_.out();
    if (severalDirectories_) {
        screen_.endLine();
    }
    if (screen_.countsRows()) {
        // At most 16 cells stand before the path: a blank, the 13 of "Directory of ", the letter
        // and the colon. The blank is left out when several directories are listed.
        screen_.fitLine(16 + screen_.encoder().cells(path));
    }
    if (!severalDirectories_) {
        out.put(' ');
    }
    out.write("Directory of ");
    out.write(drive_);
    out.put(':');
    screen_.addCells(15);
    screen_.writeDiskText(path);
    screen_.endLine();
    screen_.endLine();
    if (options_.wide) {
        screen_.wideColumn = 0;
    }
}

void ScreenSink::entry(const EntryRecord& e) {
    if (options_.wide) {
        printWideEntry(screen_, e);
    } else {
        printLongEntry(screen_, e);
    }
}

void ScreenSink::endDirectory(const ListingTotals& listed) {
    if (options_.wide) {
        screen_.endLine();
    }
    writeFileCount(screen_.out(), listed.files, listed.bytes);
    screen_.endLine();
}

// Slot 3 gets the label 3 * 65536 + 3 * 32, which is 00030060h.
void ScreenSink::rawEntries(std::uint32_t firstSlot, std::span<const std::uint8_t> bytes) {
    // The label of the classic dump: the slot number in both halves, the
    // low one counting bytes; it wraps at 32 bits.
    const std::uint32_t label = firstSlot * 65536u + firstSlot * 32u;
    // Bytes from 80h on are text only where the disk's code page is the
    // run's, and never on a terminal (C1 controls are among them).
    hexDump(screen_.out(), bytes, label, screen_.terminal() || !screen_.encoder().nativeCodePage(), screen_.terminal());
}

// The two paths are joined as they come, with no separator put between them.
void ScreenSink::nothingListed(std::string_view directoryPath, std::string_view typedPath) {
    Output& out = screen_.out();
    out.write(" Directory of ");
    out.write(drive_);
    out.put(':');
    screen_.writeDiskText(directoryPath);
    out.write(typedPath);
    out.write("\n\n");
}

void ScreenSink::closing(const ListingTotals& listed, const FreeSpace& space) {
    printClosingTotals(screen_, space, listed, severalDirectories_, options_.verbose);
}

void ScreenSink::diagnostic(std::string_view text) {
    // A string_view need not end in NUL, so the precision bounds it; passed as an argument, a
    // percent sign in it stays plain text.
    writeDiagnostic(screen_.out(), "%.*s\n", static_cast<int>(text.size()), text.data());
}

void ScreenSink::error(const PendingError& errors, char drive) {
    screen_.out().printf("Error: %s\n", screen_.encoder().classicOutput() ? errors.message().c_str()
                                                                          : plainErrorText(errors, drive).c_str());
}

void ScreenSink::userBreak() { screen_.out().write("\n!!! Note: User Break, statistics may be incorrect!\n"); }
