/*
 * Gathers output in a 64 KB buffer and hands it to a descriptor, a string or nobody. Pieces that
 * do not fit take the path through writeLong; it and flush both end in writeAll, which alone picks
 * the target and records a failure. After a failed write later bytes are dropped, while callers
 * may go on writing as before.
 */
#include "base/output.h"

#include "base/break_request.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

Output::Output(int fd) : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

Output::Output(std::string* sink)
    : sink_(sink), discard_(sink == nullptr), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

void Output::writeAll(const char* p, std::size_t n) {
    if (discard_ || writeError_ != 0) {
        return;
    }
    if (sink_ != nullptr) {
        sink_->append(p, n);
        return;
    }
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;  // SIGINT only sets a flag; the write goes on
            }
            // A full disk or a vanished terminal: the rest of the listing
            // could not be seen either, so the walk is stopped as a break
            // would stop it, and the entry point reports the error.
            writeError_ = errno;
            requestBreak();
            return;
        }
        // write may take fewer bytes than asked for, so the loop goes on with the rest.
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void Output::flush() {
    if (used_ != 0) {
        writeAll(buffer_.get(), used_);
        used_ = 0;
    }
}

void Output::writeLong(const char* bytes, std::size_t n) {
    // An empty piece lands here because n - 1 wraps around in write(); it has no last byte to look
    // at below.
    if (n == 0) {
        return;
    }
    atLineStart_ = bytes[n - 1] == '\n';
    if (n > kBufferSize - used_) {
        // Older bytes must leave first to keep the order. A piece of 65,536 bytes or more then
        // bypasses the buffer.
        flush();
        if (n >= kBufferSize) {
            writeAll(bytes, n);
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, bytes, n);
    used_ += n;
}

void Output::blanks(std::size_t n) {
    static constexpr char kBlanks[] = "                                                                ";
    constexpr std::size_t kRun = sizeof kBlanks - 1;
    while (n > 0) {
        const std::size_t k = n < kRun ? n : kRun;
        write(kBlanks, k);
        n -= k;
    }
}

void Output::printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        write(small, static_cast<std::size_t>(n));
        return;
    }
    // n leaves out the NUL: a text of 512 bytes no longer fits small and needs 513 here.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    // The first pass used up the argument list, so it is started again.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    write(big.data(), static_cast<std::size_t>(n));
}

void writeDiagnostic(Output& out, const char* format, ...) {
    out.write(out.atLineStart() ? "## " : "\n## ");
    char text[512];
    va_list args;
    va_start(args, format);
    // Cut at 511 bytes if longer; the text is always terminated for the write below.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out.write(text);
    out.flush();
}
