#include "listing/path_list_sink.h"

void PathListSink::begin(const ListingStart& start) { drive_ = start.drive.empty() ? 'C' : start.drive[0]; }

void PathListSink::beginDirectory(std::string_view path) { directory_ = fullPathPrefix(drive_, path); }

void PathListSink::entry(const EntryRecord& e) {
    if (e.dotEntry) {
        return;
    }
    out_.write(directory_);
    out_.write(e.name);
    out_.put('\0');
}
