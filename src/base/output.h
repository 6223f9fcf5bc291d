#pragma once
// Standard output of a run, buffered in one place so that plain writes and
// console writes reach the terminal in the order they were made. It writes to
// a file descriptor, or collects into a string, or drops everything.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class Output {
public:
    /// Writes to file descriptor fd (standard output by default).
    explicit Output(int fd = 1);
    /// Collects into *sink; a null sink drops everything.
    explicit Output(std::string* sink);
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(const char* bytes, std::size_t n) {
        // Inline for the usual case: a piece that fits the buffer.
        if (n - 1 < kBufferSize - used_) {  // unsigned: n == 0 goes the long way
            std::memcpy(buffer_.get() + used_, bytes, n);
            used_ += n;
            atLineStart_ = bytes[n - 1] == '\n';
            return;
        }
        writeLong(bytes, n);
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    void put(char c) {
        if (used_ == kBufferSize) {
            flush();
        }
        buffer_[used_++] = c;
        atLineStart_ = c == '\n';
    }
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Writes n blanks.
    void blanks(std::size_t n);
    void flush();
    /// True when nothing was written yet or the last byte written was a line feed.
    bool atLineStart() const { return atLineStart_; }
    /// The errno of the first write that failed, 0 when none did. After a
    /// failure nothing more is written, and the run is asked to stop.
    int writeError() const { return writeError_; }

private:
    void writeLong(const char* bytes, std::size_t n);
    void writeAll(const char* p, std::size_t n);

    int fd_ = -1;
    std::string* sink_ = nullptr;
    bool discard_ = false;
    static constexpr std::size_t kBufferSize = 1 << 16;
    std::unique_ptr<char[]> buffer_;  ///< not cleared: only what was written is read
    std::size_t used_ = 0;
    bool atLineStart_ = true;
    int writeError_ = 0;
};

/// A diagnostic line: "## " at the start of a line (or "\n## " in the middle
/// of one), the text, flushed at once.
void writeDiagnostic(Output& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
