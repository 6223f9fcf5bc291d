#pragma once
// Matching a path a piece at a time. A walk meets a path one component at a
// time; where each directory keeps how far its own path has got in the
// pattern, an entry costs its name alone, not its whole path, and a walk's
// time grows with its depth, not with its square.
//
// The answers are exactly those of matchPath and matchPathPrefix for the
// path fed so far (wildcard_match.h): the same wildcards, and the same rule
// that a byte of the text equal to the pattern's byte is taken as that
// literal, even where the pattern's byte is a wildcard.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Where a match stands after the text fed so far: the places in the
/// pattern it may be at. Small: a few places for most patterns.
class MatchState {
public:
    /// More places than a state keeps: the caller matches whole paths
    /// instead (patterns of dozens of deep marks, say).
    bool overflowed() const { return overflow_; }

private:
    template <typename C, bool prefix>
    friend class PathAutomaton;
    std::vector<std::uint32_t> places_;  ///< sorted: position * 3 + kind
    bool acceptAll_ = false;             ///< a final deep mark took the rest
    bool overflow_ = false;
};

/// A pattern as an automaton over characters C (bytes, or code points where
/// '?' takes one character). prefix: answers matchPathPrefix (can the text
/// begin a match), else matchPath (does the whole text match).
template <typename C, bool prefix>
class PathAutomaton {
public:
    /// The most places a state keeps before it overflows.
    static constexpr std::size_t kMaxPlaces = 64;

    explicit PathAutomaton(std::basic_string_view<C> pattern);
    /// The state before any text.
    MatchState start() const;
    /// Feeds text (no NUL) to state. An overflowed state stays so.
    void feed(MatchState& state, std::basic_string_view<C> text) const;
    /// The answer for the text fed so far (of an overflowed state: false).
    bool accepts(const MatchState& state) const;
    /// True when no further text can make the state accept.
    bool dead(const MatchState& state) const { return state.places_.empty() && !state.acceptAll_ && !state.overflow_; }

private:
    void step(MatchState& state, C c) const;
    template <typename Reach>
    void wholeStep(MatchState& state, std::uint32_t p, C c, Reach reach, std::vector<std::uint32_t>& next) const;
    template <typename Reach>
    void prefixStep(MatchState& state, std::uint32_t p, C c, Reach reach, std::vector<std::uint32_t>& next) const;
    C at(std::size_t i) const { return i < pattern_.size() ? pattern_[i] : C(0); }
    std::basic_string<C> pattern_;
    std::vector<std::uint8_t> onlyStars_;  ///< only '*' and deep marks from position i on
    mutable std::vector<std::uint32_t> now_;  // reused by step
};

using BytePathAutomaton = PathAutomaton<char, false>;
using BytePrefixAutomaton = PathAutomaton<char, true>;
using WidePathAutomaton = PathAutomaton<char32_t, false>;
using WidePrefixAutomaton = PathAutomaton<char32_t, true>;
