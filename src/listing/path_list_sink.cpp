#include "listing/path_list_sink.h"

void PathListSink::begin(const ListingStart& start) { drive_ = start.drive.empty() ? 'C' : start.drive[0]; }

void PathListSink::beginDirectory(std::string_view path) {
    directory_.assign(1, drive_);
    directory_ += ':';
    directory_ += path;
    if (directory_.back() != '\\') {
        directory_ += '\\';
    }
}

void PathListSink::entry(const EntryRecord& e) {
    if (e.dotEntry) {
        return;
    }
    out_.write(directory_);
    out_.write(e.name);
    out_.put('\0');
}
