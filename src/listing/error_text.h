#pragma once
// The pending error in plain words, as the listings for people and for
// scripts write it.

#include <string>

#include "base/pending_error.h"

/// The message of the pending error: for a sector that could not be read,
/// which one, of which drive, and what happened; otherwise the message as
/// recorded.
std::string plainErrorText(const PendingError& errors, char drive);
