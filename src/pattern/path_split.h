#pragma once
// Splitting of the path argument into drive, directory and name.

#include <cstdint>

#include "base/shared_string.h"

struct PathParts {
    SharedString drive;      ///< one upper-case letter, or empty
    SharedString directory;  ///< empty, "\" alone, or a path; may end in a dot run
    SharedString name;       ///< the last component; empty after a separator or dot run
};

/// Splits argument into parts. Returns 0, or -1 when a colon is misplaced (a
/// colon anywhere but behind a leading letter, or a second colon); on -1 the
/// drive may already be set and the caller uses none of the fields. The drive
/// is left untouched when the argument names none.
std::int16_t splitPathArgument(const SharedString& argument, PathParts& parts);
