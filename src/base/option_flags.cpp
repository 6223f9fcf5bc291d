/*
 * Defines the shared option word, which starts with no bit set.
 */
#include "base/option_flags.h"

std::atomic<std::uint16_t> OptionFlags{0};
