/*
 * Words a pending error as one plain sentence, a failed sector read taking precedence over the
 * recorded message, and writes a script listing's break, diagnostic and error lines to err_.
 */
#include "listing/error_text.h"

#include <cstdio>

#include "listing/listing_sink.h"

namespace {

// What went wrong with a sector, in plain words.
const char* readFailureReason(std::uint16_t code) {
    switch (code) {
        case DOS_SECTOR_NOT_FOUND: return "beyond the end of the image";
        case DOS_GENERAL_FAILURE: return "an input/output error";
        case DOS_INVALID_DRIVE: return "no disk";
        default: return "the disk refused it";
    }
}

}  // namespace

void ScriptSink::userBreak() { err_.write("veska: User Break, statistics may be incorrect!\n"); }

void ScriptSink::diagnostic(std::string_view text) {
    err_.write("## ");
    err_.write(text);
    err_.put('\n');
    err_.flush();
}

void ScriptSink::error(const PendingError& errors, char drive) {
    err_.printf("veska: %s\n", plainErrorText(errors, drive).c_str());
}

std::string plainErrorText(const PendingError& errors, char drive) {
    if (const std::optional<PendingError::ReadFailure>& failure = errors.readFailure()) {
        char text[128];
        // The longest text, a sector of 20 digits with the longest reason, is 75 characters, so it
        // fits and is not cut.
        std::snprintf(text, sizeof text, "cannot read sector %llu of %c: (%s)",
                      static_cast<unsigned long long>(failure->sector), drive, readFailureReason(failure->code));
        return text;
    }
    return errors.message();
}
