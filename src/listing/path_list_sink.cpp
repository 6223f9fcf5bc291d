/*
 * Writes each entry as the directory prefix set by beginDirectory, its name and a NUL; begin must
 * supply the drive before the first prefix is built.
 */
#include "listing/path_list_sink.h"

void PathListSink::begin(const ListingStart& start) { drive_ = start.drive.empty() ? 'C' : start.drive[0]; }

void PathListSink::beginDirectory(std::string_view path, std::string_view /*utf8Path*/) { directory_ = fullPathPrefix(drive_, path); }

void PathListSink::entry(const EntryRecord& e) {
    if (e.dotEntry) {
        return;
    }
    if (terminal_ != nullptr) {
        // Emptied for each entry, as both calls append to it.
        safe_.clear();
        terminal_->appendTerminalSafe(directory_, safe_);
        terminal_->appendTerminalSafe(e.name, safe_);
        out_.write(safe_);
    } else {
        out_.write(directory_);
        out_.write(e.name);
    }
    out_.put('\0');
}
