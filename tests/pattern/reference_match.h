#pragma once
// The backtracking matcher the walk used before matching became polynomial,
// kept as the reference whose answers the production matcher must give.
// Exponential on patterns with many stars: for tests with short inputs only.

namespace reference {
bool matchPath(const char* pattern, const char* text);
bool matchPathPrefix(const char* pattern, const char* text);
}  // namespace reference
