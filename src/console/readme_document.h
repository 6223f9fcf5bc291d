#pragma once
// The built-in readme document: one pointer a line.

constexpr int kReadmeLineCount = 289;
extern const char* const readmeLines[kReadmeLineCount];
