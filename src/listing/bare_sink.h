#pragma once
// -b: one line an entry and nothing else: its name, or its full path
// ("C:\DIR\NAME") when the listing may reach several directories. "." and
// ".." are left out. On a terminal the names are coloured and made safe as
// in the listing.

#include <string>

#include "listing/listing_sink.h"
#include "listing/screen.h"

class BareSink final : public ScriptSink {
public:
    BareSink(Screen& screen, Output& err) : ScriptSink(err), screen_(screen) {}
    void begin(const ListingStart& start) override;
    void beginDirectory(std::string_view path, std::string_view utf8Path) override;
    void entry(const EntryRecord& e) override;

private:
    Screen& screen_;
    char drive_ = 'C';
    bool fullPaths_ = false;
    std::string directory_;  ///< "C:\" or "C:\A\B\", with full paths
};
