#include "pattern/path_automaton.h"

#include <algorithm>

#include "pattern/wildcard_match.h"

namespace {
constexpr std::uint32_t kEntry = 0;  // at position i, about to match the character
constexpr std::uint32_t kStar = 1;   // inside the star at i, which has taken a character
constexpr std::uint32_t kDeep = 2;   // inside the deep mark at i
constexpr std::uint32_t place(std::size_t i, std::uint32_t kind) { return static_cast<std::uint32_t>(i) * 3 + kind; }
}  // namespace

template <typename C, bool prefix>
PathAutomaton<C, prefix>::PathAutomaton(std::basic_string_view<C> pattern) : pattern_(pattern) {
    onlyStars_.assign(pattern_.size() + 1, 1);
    for (std::size_t i = pattern_.size(); i-- > 0;) {
        onlyStars_[i] = (pattern_[i] == C('*') || pattern_[i] == C(DEEP_MARK)) && onlyStars_[i + 1];
    }
}

template <typename C, bool prefix>
MatchState PathAutomaton<C, prefix>::start() const {
    MatchState s;
    s.places_.push_back(place(0, kEntry));
    return s;
}

template <typename C, bool prefix>
void PathAutomaton<C, prefix>::feed(MatchState& state, std::basic_string_view<C> text) const {
    for (const C c : text) {
        if (state.overflow_ || state.acceptAll_ || state.places_.empty()) {
            return;  // nothing more to learn
        }
        step(state, c);
    }
}

// One place p of the whole-path automaton at character c: the places it
// reaches without taking c (later in the pattern) and with it (next).
template <typename C, bool prefix>
template <typename Reach>
void PathAutomaton<C, prefix>::wholeStep(MatchState& state, std::uint32_t p, C c, Reach reach,
                                         std::vector<std::uint32_t>& next) const {
    constexpr C kSep = C('\\');
    const std::size_t i = p / 3;
    const C pc = at(i);
    const C following = at(i + 1);
    switch (p % 3) {
        case kEntry:
            if (i == pattern_.size()) {
                return;  // the pattern is used up, the text is not
            }
            if (pc == c) {  // literal equality wins over any wildcard meaning
                next.push_back(place(i + 1, kEntry));
            } else if (c == kSep && pc == C('*')) {
                reach(place(i + 1, kEntry));  // the star ends before the separator
            } else if (c == kSep && pc == C('?')) {
                // '?' takes no separator
            } else if (pc == C('?')) {
                next.push_back(place(i + 1, kEntry));
            } else if (pc == C(DEEP_MARK)) {
                if (following == 0) {
                    state.acceptAll_ = true;  // it takes the rest, whatever it is
                }
                reach(place(i, kDeep));
                if (following == kSep) {
                    reach(place(i + 2, kEntry));  // "DEEP_MARK\" as no directory
                }
            } else if (pc == C('*')) {
                if (following != 0) {
                    reach(place(i + 1, kEntry));
                }
                next.push_back(place(i, kStar));
            }
            return;
        case kStar:
            // A final star takes the rest of a component; another may hand
            // over before any character, the separator that ends its
            // component included.
            if (following != 0) {
                reach(place(i + 1, kEntry));
            }
            if (c != kSep) {
                next.push_back(place(i, kStar));
            }
            return;
        default:  // kDeep
            reach(place(i + 1, kEntry));
            next.push_back(place(i, kDeep));
            return;
    }
}

// The same for the prefix automaton, whose places are all entries.
template <typename C, bool prefix>
template <typename Reach>
void PathAutomaton<C, prefix>::prefixStep(MatchState& state, std::uint32_t p, C c, Reach reach,
                                          std::vector<std::uint32_t>& next) const {
    const std::size_t i = p / 3;
    if (i == pattern_.size()) {
        return;  // the pattern is used up, the text is not
    }
    const C pc = pattern_[i];
    if (pc == c || pc == C('?')) {  // here '?' takes a separator too
        next.push_back(place(i + 1, kEntry));
    } else if (pc == C(DEEP_MARK)) {
        state.acceptAll_ = true;
    } else if (pc == C('*')) {
        reach(place(i + 1, kEntry));
        if (c != C('\\')) {
            next.push_back(place(i, kEntry));
        }
    }
}

// One character. The places reached without taking it (a star or deep mark
// that takes nothing, "DEEP_MARK\" that stands for no directory) lie further
// on in the pattern, so the places are worked through in order, each once.
template <typename C, bool prefix>
void PathAutomaton<C, prefix>::step(MatchState& state, C c) const {
    std::vector<std::uint32_t>& now = now_;
    now = state.places_;
    std::vector<std::uint32_t>& next = state.places_;
    next.clear();
    const auto reach = [&now](std::uint32_t p) {  // a later place, at this character
        const auto it = std::lower_bound(now.begin(), now.end(), p);
        if (it == now.end() || *it != p) {
            now.insert(it, p);
        }
    };
    for (std::size_t k = 0; k < now.size(); ++k) {
        if constexpr (prefix) {
            prefixStep(state, now[k], c, reach, next);
        } else {
            wholeStep(state, now[k], c, reach, next);
        }
        if (now.size() > kMaxPlaces) {
            state.overflow_ = true;
            return;
        }
    }
    if (state.acceptAll_) {
        next.clear();  // settled: no place matters any more
        return;
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    if (next.size() > kMaxPlaces) {
        state.overflow_ = true;
    }
}

template <typename C, bool prefix>
bool PathAutomaton<C, prefix>::accepts(const MatchState& state) const {
    if (state.overflow_) {
        return false;
    }
    if (state.acceptAll_) {
        return true;
    }
    if constexpr (prefix) {
        return !state.places_.empty();  // the text ended inside the pattern
    } else {
        for (const std::uint32_t p : state.places_) {
            const std::size_t i = p / 3;
            if ((p % 3 == kEntry && onlyStars_[i]) ||
                (p % 3 == kStar && i + 1 == pattern_.size())) {  // a final star took the rest
                return true;
            }
        }
        return false;
    }
}

template class PathAutomaton<char, false>;
template class PathAutomaton<char, true>;
template class PathAutomaton<char32_t, false>;
template class PathAutomaton<char32_t, true>;
