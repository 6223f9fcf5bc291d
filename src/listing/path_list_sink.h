#pragma once
// The listed entries' full paths ("C:\DIR\NAME", in the run's character
// set), each ended by a NUL byte, for xargs -0; nothing else.

#include <string>

#include "base/output.h"
#include "listing/listing_sink.h"
#include "text/name_encoding.h"

class PathListSink final : public ScriptSink {
public:
    /// terminal: the run's character set when standard output is a
    /// terminal, which is then written no control character from the disk
    /// (as -b writes it); null: the paths byte for byte.
    PathListSink(Output& out, Output& err, const NameEncoder* terminal)
        : ScriptSink(err), out_(out), terminal_(terminal) {}
    void begin(const ListingStart& start) override;
    void beginDirectory(std::string_view path, std::string_view utf8Path) override;
    void entry(const EntryRecord& e) override;

private:
    Output& out_;
    const NameEncoder* terminal_;
    std::string safe_;
    char drive_ = 'C';
    std::string directory_;  ///< "C:\" or "C:\A\B\"
};
