/*
 * Prints each entry's name on its own line, skipping dot entries. begin must come first: it
 * decides whether beginDirectory stores the path that entry then writes before the name.
 */
#include "listing/bare_sink.h"

#include "listing/entry_display.h"

void BareSink::begin(const ListingStart& start) {
    drive_ = start.drive.empty() ? 'C' : start.drive[0];
    fullPaths_ = start.severalDirectories;
}

void BareSink::beginDirectory(std::string_view path, std::string_view /*utf8Path*/) {
    if (!fullPaths_) {
        return;
    }
    directory_ = fullPathPrefix(drive_, path);
}

void BareSink::entry(const EntryRecord& e) {
    if (e.dotEntry) {
        return;
    }
    if (fullPaths_) {
        screen_.writeDiskText(directory_);
    }
    screen_.writeName(entryColour(e), e.name, false);
    screen_.endLine();
}
