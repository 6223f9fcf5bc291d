/*
 * Takes the drive off the front, then cuts the rest at its last separator into directory and name;
 * dot runs are detected here but not resolved.
 */
#include "pattern/path_split.h"

#include "pattern/dot_runs.h"

bool splitPathArgument(std::string_view argument, PathParts& parts) {
    std::string_view rest = argument;
    const std::size_t colon = argument.find(':');
    if (colon != std::string_view::npos) {
        // A colon was found, so the argument is not empty and index 0 can be read.
        char letter = argument[0];
        if (letter >= 'a' && letter <= 'z') {
            letter = static_cast<char>(letter - 'a' + 'A');
        }
        if (colon != 1 || letter < 'A' || letter > 'Z') {
            return false;
        }
        parts.drive = std::string(1, letter);
        rest = argument.substr(2);
    }
    if (rest.find(':') != std::string_view::npos) {
        return false;
    }

    const std::size_t lastSep = rest.rfind('\\');
    if (lastSep != std::string_view::npos && isDotRun(rest.substr(lastSep + 1))) {
        // "A\.." keeps its climb in the directory, to be resolved later.
        parts.directory = std::string(rest);
        parts.name.clear();
    } else if (lastSep != std::string_view::npos) {
        parts.name = std::string(rest.substr(lastSep + 1));
        // A separator at index 0 is the root itself and is kept: "\a" gives "\" and "a", while
        // "a\b" gives "a" and "b".
        parts.directory = lastSep == 0 ? std::string("\\") : std::string(rest.substr(0, lastSep));
    } else if (isDotRun(rest)) {
        parts.directory = std::string(rest);
        parts.name.clear();
    } else {
        parts.name = std::string(rest);
        parts.directory.clear();
    }
    return true;
}
