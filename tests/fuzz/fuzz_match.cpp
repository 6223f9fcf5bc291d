// libFuzzer entry: a pattern and a text, matched by the production matcher,
// by its table alone, and (while pattern and text are small, as it is
// exponential) by the reference backtracker. Any disagreement traps.
//
// Input: one byte giving the pattern's length, the pattern, then the text.
// NUL bytes become the deep mark: both sides are NUL-terminated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pattern/match_table.h"
#include "pattern/wildcard_match.h"
#include "reference_match.h"

namespace {

std::string textOf(const std::uint8_t* data, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    for (char& c : s) {
        if (c == 0) c = DEEP_MARK;
    }
    return s;
}

int wildcards(const std::string& pattern) {
    int n = 0;
    for (const char c : pattern) n += c == '*' || c == '?' || c == DEEP_MARK;
    return n;
}

void agree(bool a, bool b) {
    if (a != b) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t split = data[0] < size - 1 ? data[0] : size - 1;
    const std::string pattern = textOf(data + 1, split);
    const std::string text = textOf(data + 1 + split, size - 1 - split);
    const std::string prefix = directoryPrefixPattern(pattern);

    const bool match = matchPath(pattern.c_str(), text.c_str());
    agree(match, tableMatchPath(pattern.c_str(), text.c_str()));
    const bool begins = matchPathPrefix(prefix.c_str(), text.c_str());
    agree(begins, tableMatchPathPrefix(prefix.c_str(), text.c_str()));
    agree(matchPathPrefix(pattern.c_str(), text.c_str()), tableMatchPathPrefix(pattern.c_str(), text.c_str()));
    // The reference takes time exponential in the wildcards: text^wildcards.
    if (wildcards(pattern) <= 4 && text.size() <= 40) {
        agree(match, reference::matchPath(pattern.c_str(), text.c_str()));
        agree(begins, reference::matchPathPrefix(prefix.c_str(), text.c_str()));
    }
    return 0;
}
