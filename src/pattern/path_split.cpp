#include "pattern/path_split.h"

#include <cstring>

#include "pattern/dot_runs.h"

std::int16_t splitPathArgument(const SharedString& argument, PathParts& parts) {
    const char* s = argument.text();
    const char* rest = s;
    const char* colon = std::strchr(s, ':');
    if (colon != nullptr) {
        char letter = s[0];
        if (letter >= 'a' && letter <= 'z') {
            letter = static_cast<char>(letter - 'a' + 'A');
        }
        if (colon != s + 1 || letter < 'A' || letter > 'Z') {
            return -1;
        }
        parts.drive = SharedString(s, 1);
        rest = colon + 1;
    }
    if (std::strchr(rest, ':') != nullptr) {
        return -1;
    }

    const char* lastSep = std::strrchr(rest, '\\');
    if (lastSep != nullptr && countDotRun(lastSep + 1, 0xFFFF) > 0) {
        // "A\.." keeps its climb in the directory, to be resolved later.
        parts.directory = SharedString(rest);
        parts.name = SharedString("");
    } else if (lastSep != nullptr) {
        parts.name = SharedString(lastSep + 1);
        parts.directory = lastSep == rest
                              ? SharedString("\\")
                              : SharedString(rest, static_cast<std::size_t>(lastSep - rest));
    } else if (countDotRun(rest, 0xFFFF) > 0) {
        parts.directory = SharedString(rest);
        parts.name = SharedString("");
    } else {
        parts.name = SharedString(rest);
        parts.directory = SharedString("");
    }

    char* d = parts.drive.data();
    if (d != nullptr && d[0] >= 'a' && d[0] <= 'z') {
        d[0] = static_cast<char>(d[0] - 'a' + 'A');
    }
    return 0;
}
