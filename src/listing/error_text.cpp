#include "listing/error_text.h"

#include <cstdio>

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

std::string plainErrorText(const PendingError& errors, char drive) {
    if (const std::optional<PendingError::ReadFailure>& failure = errors.readFailure()) {
        char text[128];
        std::snprintf(text, sizeof text, "cannot read sector %llu of %c: (%s)",
                      static_cast<unsigned long long>(failure->sector), drive, readFailureReason(failure->code));
        return text;
    }
    return errors.message();
}
