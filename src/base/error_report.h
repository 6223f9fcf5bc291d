#pragma once
// The one pending error: failures the user must see are recorded here, passed
// up as -1 or null, and printed once by the entry point as "Error: %s".
// A new report replaces the previous one (the last report wins).

#include <cstdint>

#include "base/shared_string.h"

/// Formats the message printf-style (cut at 1,023 bytes) and makes it pending.
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Makes the text pending unchanged (no formatting, '%' stays as it is).
void reportErrorText(const char* text);
/// Records a failed disk-service call: " " + format + ", code=%02x \"text\"".
void reportDosError(std::uint16_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/// The fixed text of a DOS error code; never null.
const char* dosErrorText(std::uint16_t code);
/// True while an error is pending.
bool errorPending();
/// The pending message (empty when none is pending).
SharedString pendingErrorMessage();
/// Discards the pending error; does nothing when none is pending.
void clearError();
