#pragma once
// Standard output of the program, buffered in one place so that plain writes
// and console writes reach the terminal in the order they were made. Tests and
// the fuzzer point it at a string instead of file descriptor 1.

#include <cstddef>
#include <string>

void outWrite(const char* bytes, std::size_t n);
void outText(const char* text);
void outChar(char c);
void outPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes n blanks.
void outBlanks(std::size_t n);
void outFlush();
/// True when nothing was written yet or the last byte written was a line feed.
bool outAtLineStart();
/// Writes "Error: Out of memory." and ends the program with status 255.
[[noreturn]] void outOfMemory();

/// Drops everything written to standard output while alive (the fuzzer).
class OutputDiscard {
public:
    OutputDiscard();
    ~OutputDiscard();
    OutputDiscard(const OutputDiscard&) = delete;
    OutputDiscard& operator=(const OutputDiscard&) = delete;
};

/// Collects everything written to standard output into a string while alive.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    /// What was written so far (flushes first).
    const std::string& text();
    void clear();

private:
    std::string captured_;
    std::string* previous_;
};
