/*
 * Holds the pending error of one object as an optional message, plus the sector and code when a
 * read failed. Each report builds its whole text first and then replaces the old one, and it drops
 * the old read failure so that the two parts always describe the same error. Texts that are
 * formatted go through appendFormatted, which keeps the length limit.
 */
#include "base/pending_error.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr std::size_t kMaxMessage = 1023;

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

// Appends formatted text to message, which never grows past kMaxMessage.
void appendFormatted(std::string& message, const char* format, va_list args) {
    if (message.size() >= kMaxMessage) {
        return;
    }
    char buffer[kMaxMessage + 1];
    // The limit shrinks with what message already holds: after 1 byte it is 1,023, which leaves
    // 1,022 characters and the NUL.
    const int n = std::vsnprintf(buffer, sizeof buffer - message.size(), format, args);
    if (n < 0) {
        return;
    }
    // n is the uncut length and may exceed what buffer holds, so only the room left is appended.
    const std::size_t room = kMaxMessage - message.size();
    message.append(buffer, static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room);
}

void appendf(std::string& message, const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatted(message, format, args);
    va_end(args);
}

}  // namespace

void PendingError::report(const char* format, ...) {
    std::string message;
    va_list args;
    va_start(args, format);
    appendFormatted(message, format, args);
    va_end(args);
    // Replaced only after formatting, so an argument may point into the message still pending.
    message_ = std::move(message);
    readFailure_.reset();
}

void PendingError::reportText(std::string_view text) {
    message_ = std::string(text);
    readFailure_.reset();
}

void PendingError::reportReadFailure(std::uint64_t sector, std::uint16_t code) {
    reportDos(code, "INT21/7305 nsects=%u  sector=%llu", 1u, static_cast<unsigned long long>(sector));
    // Must follow reportDos, which clears this field. For code 0x1B the message ends in ", code=1b
    // "(Sorry, unknown error code)"", since 27 is beyond the table.
    readFailure_ = ReadFailure{sector, code};
}

void PendingError::reportDos(std::uint16_t code, const char* format, ...) {
    std::string message = " ";
    va_list args;
    va_start(args, format);
    appendFormatted(message, format, args);
    va_end(args);
    appendf(message, ", code=%02x \"%s\"", static_cast<unsigned>(code), dosErrorText(code));
    message_ = std::move(message);
    readFailure_.reset();
}

const std::string& PendingError::message() const {
    // Static, so that the reference returned stays valid when nothing is pending. A reference to a
    // pending message lasts only until the next report or clear.
    static const std::string none;
    return message_ ? *message_ : none;
}

const char* dosErrorText(std::uint16_t code) {
    if (code == DOS_UNSUPPORTED) {
        return "unsupport function";
    }
    // The table ends at code 18; this test keeps the index inside it.
    if (code >= 19) {
        return "(Sorry, unknown error code)";
    }
    return kDosErrorTexts[code];
}
