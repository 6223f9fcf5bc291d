#pragma once
// Splitting of the path argument into drive, directory and name.

#include <string>
#include <string_view>

struct PathParts {
    std::string drive;      ///< one upper-case letter, or empty
    std::string directory;  ///< empty, "\" alone, or a path; may end in a dot run
    std::string name;       ///< the last component; empty after a separator or dot run
};

/// Splits argument into parts. False when a colon is misplaced (a colon
/// anywhere but behind a leading letter, or a second colon); then the drive
/// may already be set and the caller uses none of the fields. The drive is
/// left untouched when the argument names none.
bool splitPathArgument(std::string_view argument, PathParts& parts);
