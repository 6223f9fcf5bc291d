/*
 * Defines the one process-wide stop flag, which starts out false.
 */
#include "base/break_request.h"

std::atomic<bool> break_request_detail::requested{false};
