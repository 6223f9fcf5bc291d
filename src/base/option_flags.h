#pragma once
// OptionFlags: the run's option and state bits. Global because the SIGINT
// handler sets USER_BREAK; set by the option parser, the console setup and
// the handler, read afresh at every test. Bits are only set during a run;
// a new run starts with none.

#include <atomic>
#include <cstdint>

constexpr std::uint16_t RECURSE = 0x0001;
constexpr std::uint16_t DUMP = 0x0002;
constexpr std::uint16_t WIDE = 0x0004;
constexpr std::uint16_t PAUSE = 0x0008;
constexpr std::uint16_t USER_BREAK = 0x0100;
constexpr std::uint16_t CONSOLE_OUT = 0x0200;
constexpr std::uint16_t VERBOSE = 0x1000;

// One indivisible update per set, so the signal handler never loses a bit.
extern std::atomic<std::uint16_t> OptionFlags;
static_assert(std::atomic<std::uint16_t>::is_always_lock_free);

inline void setOptionFlag(std::uint16_t bits) { OptionFlags.fetch_or(bits); }
inline bool optionSet(std::uint16_t bits) { return (OptionFlags.load() & bits) != 0; }
/// Clears every bit: a run starts from none.
inline void clearOptionFlags() { OptionFlags.store(0); }
