/*
 * Keeps at most one pending error in a heap record; a null pointer means there is none. The
 * reporting functions format into a temporary buffer, copy the text into a SharedString and pass
 * it to replacePending, which swaps the records. The query functions only read that pointer, which
 * has no lock, so callers must not use it from several threads at once.
 */
#include "base/error_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

struct PendingError {
    SharedString message;
};

PendingError* thePendingError = nullptr;

constexpr std::size_t kWorkBuffer = 1024;

// Indexed by the error code itself, so the order of the entries matters.
const char* const kDosErrorTexts[19] = {
    "no error",
    "function number invalid",
    "file not found",
    "path not found",
    "to many open files(no handles available)",
    "access denied",
    "invalid handle",
    "memory control block destroyed",
    "insufficient memory",
    "memory block addrss invalid",
    "environment invalid(usually >332K in lenght)",
    "format invalid",
    "access code invalid",
    "data invalid",
    "reserved",
    "invalid drive",
    "attempted to remove current directory",
    "not same device",
    "no more files",
};

// The new record is complete before the old one goes, so a half-built record
// is never pending. A record that cannot be allocated leaves nothing pending.
void replacePending(const SharedString& message) {
    PendingError* record = new (std::nothrow) PendingError{message};
    if (thePendingError != nullptr) {
        delete thePendingError;
    }
    thePendingError = record;
}

// Appends formatted text at buf[used], never past the buffer; returns the new
// used count. Text that does not fit is cut.
std::size_t appendFormatted(char* buf, std::size_t used, const char* format, va_list args) {
    // One byte stays free for the NUL, so used never passes 1,023.
    if (used >= kWorkBuffer - 1) {
        return used;
    }
    int n = std::vsnprintf(buf + used, kWorkBuffer - used, format, args);
    if (n < 0) {
        // Ends the text again where it ended before the failed call, so the earlier part stays
        // usable.
        buf[used] = 0;
        return used;
    }
    // vsnprintf returns the length the uncut text would have had, so the sum needs a limit: used
    // 1,000 and n 50 make 1,050, and 1,023 is returned.
    std::size_t end = used + static_cast<std::size_t>(n);
    return end < kWorkBuffer - 1 ? end : kWorkBuffer - 1;
}

std::size_t appendf(char* buf, std::size_t used, const char* format, ...) {
    va_list args;
    va_start(args, format);
    used = appendFormatted(buf, used, format, args);
    va_end(args);
    return used;
}

}  // namespace

void reportError(const char* format, ...) {
    char* buf = static_cast<char*>(std::malloc(kWorkBuffer));
    if (buf == nullptr) {
        // Without a buffer the failure is still recorded, but with an empty message.
        replacePending(SharedString());
        return;
    }
    buf[0] = 0;
    va_list args;
    va_start(args, format);
    appendFormatted(buf, 0, format, args);
    va_end(args);
    replacePending(SharedString(buf));
    std::free(buf);
}

void reportErrorText(const char* text) { replacePending(SharedString(text)); }

void reportDosError(std::uint16_t code, const char* format, ...) {
    char* buf = static_cast<char*>(std::malloc(kWorkBuffer));
    if (buf == nullptr) {
        replacePending(SharedString());
        return;
    }
    buf[0] = 0;
    std::size_t used = appendf(buf, 0, " ");
    va_list args;
    va_start(args, format);
    used = appendFormatted(buf, used, format, args);
    va_end(args);
    // Code 5 after the text " read" gives " read, code=05 "access denied"". A text that already
    // fills the buffer leaves no room for this part.
    appendf(buf, used, ", code=%02x \"%s\"", static_cast<unsigned>(code), dosErrorText(code));
    replacePending(SharedString(buf));
    std::free(buf);
}

const char* dosErrorText(std::uint16_t code) {
    // Tested apart because this code lies far beyond the table, which covers 0 to 18.
    if (code == 0x7100) {
        return "unsupport function";
    }
    if (code >= 19) {
        return "(Sorry, unknown error code)";
    }
    return kDosErrorTexts[code];
}

bool errorPending() { return thePendingError != nullptr; }

SharedString pendingErrorMessage() {
    // The returned copy holds its own share of the text, so it outlives clearError.
    return thePendingError != nullptr ? thePendingError->message : SharedString();
}

void clearError() {
    delete thePendingError;
    thePendingError = nullptr;
}
