#pragma once
// The listed entries' full paths ("C:\DIR\NAME", in the run's character
// set), each ended by a NUL byte, for xargs -0; nothing else.

#include <string>

#include "base/output.h"
#include "listing/listing_sink.h"

class PathListSink final : public ScriptSink {
public:
    PathListSink(Output& out, Output& err) : ScriptSink(err), out_(out) {}
    void begin(const ListingStart& start) override;
    void beginDirectory(std::string_view path) override;
    void entry(const EntryRecord& e) override;

private:
    Output& out_;
    char drive_ = 'C';
    std::string directory_;  ///< "C:\" or "C:\A\B\"
};
