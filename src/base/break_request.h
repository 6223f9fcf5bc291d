#pragma once
// The break request: the one process-wide state of a run. The SIGINT
// handler sets it (so it must be a lock-free atomic), and so do Esc at the
// keyboard and a failed write of the listing; the walks read it between
// entries. A run starts with none.

#include <atomic>

namespace break_request_detail {
extern std::atomic<bool> requested;
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace break_request_detail

/// Asks the run to stop at the next entry; safe in a signal handler.
inline void requestBreak() { break_request_detail::requested.store(true); }
inline bool breakRequested() { return break_request_detail::requested.load(); }
/// A new run starts with no request.
inline void clearBreakRequest() { break_request_detail::requested.store(false); }
