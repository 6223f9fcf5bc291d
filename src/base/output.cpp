#include "base/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
char buffer[kBufferSize];
std::size_t used = 0;
bool atLineStart = true;
std::string* sink = nullptr;  // null: file descriptor 1
bool discarding = false;

void writeAll(const char* p, std::size_t n) {
    if (discarding) {
        return;
    }
    if (sink != nullptr) {
        sink->append(p, n);
        return;
    }
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;  // SIGINT only sets a flag; the write goes on
            }
            return;  // nowhere to report it: output is the only channel
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace

void outFlush() {
    if (used != 0) {
        writeAll(buffer, used);
        used = 0;
    }
}

void outWrite(const char* bytes, std::size_t n) {
    if (n == 0) {
        return;
    }
    atLineStart = bytes[n - 1] == '\n';
    if (n > kBufferSize - used) {
        outFlush();
        if (n >= kBufferSize) {
            writeAll(bytes, n);
            return;
        }
    }
    std::memcpy(buffer + used, bytes, n);
    used += n;
}

void outText(const char* text) { outWrite(text, std::strlen(text)); }

void outChar(char c) {
    if (used == kBufferSize) {
        outFlush();
    }
    buffer[used++] = c;
    atLineStart = c == '\n';
}

void outBlanks(std::size_t n) {
    static const char blanks[64] = {
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    while (n > 0) {
        std::size_t k = n < sizeof blanks ? n : sizeof blanks;
        outWrite(blanks, k);
        n -= k;
    }
}

void outPrintf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        outWrite(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    outWrite(big.data(), static_cast<std::size_t>(n));
}

bool outAtLineStart() { return atLineStart; }

void outOfMemory() {
    outText("Error: Out of memory.\n");
    outFlush();
    std::_Exit(255);
}

OutputDiscard::OutputDiscard() {
    outFlush();
    discarding = true;
}

OutputDiscard::~OutputDiscard() {
    outFlush();
    discarding = false;
}

OutputCapture::OutputCapture() : previous_(sink) {
    outFlush();
    sink = &captured_;
    atLineStart = true;
}

OutputCapture::~OutputCapture() {
    outFlush();
    sink = previous_;
}

const std::string& OutputCapture::text() {
    outFlush();
    return captured_;
}

void OutputCapture::clear() {
    outFlush();
    captured_.clear();
}
