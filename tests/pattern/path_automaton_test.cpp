#include "pattern/path_automaton.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "deep_mark.h"
#include "pattern/wildcard_match.h"
#include "random_text.h"

namespace {

// Feeds text to the automaton in pieces cut at random places.
template <typename Automaton, typename C>
MatchState fedInPieces(const Automaton& a, const std::basic_string<C>& text, std::mt19937& rng) {
    MatchState s = a.start();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = 1 + rng() % (text.size() - at);
        a.feed(s, std::basic_string_view<C>(text).substr(at, n));
        at += n;
    }
    return s;
}

std::u32string widened(const std::string& text) {
    std::u32string out;
    for (const char c : text) out += static_cast<char32_t>(static_cast<unsigned char>(c));
    return out;
}

}  // namespace

// The automaton gives the matchers' answers for every text, however the
// text is cut into pieces: over bytes and over code points, whole and
// prefix, for the pattern and for the directory prefix a walk tests.
TEST(PathAutomaton, AgreesWithTheMatcherOnRandomPatterns) {
    RandomText random(20261218);
    std::mt19937 rng(7);
    int matched = 0;
    int prefixes = 0;
    for (int n = 0; n < 60000; ++n) {
        const std::string p = random.make(9 + n % 6, true);
        const std::string t = random.make(12, false);
        const std::string d = directoryPrefixPattern(p);
        SCOPED_TRACE(::testing::PrintToString(p) + " / " + ::testing::PrintToString(t));
        const bool expected = matchPath(p.c_str(), t.c_str());
        const bool prefix = matchPathPrefix(d.c_str(), t.c_str());
        matched += expected;
        prefixes += prefix;
        const BytePathAutomaton whole(p);
        const MatchState s = fedInPieces(whole, t, rng);
        ASSERT_FALSE(s.overflowed());
        ASSERT_EQ(whole.accepts(s), expected);
        const BytePrefixAutomaton begins(d);
        const MatchState q = fedInPieces(begins, t, rng);
        ASSERT_EQ(begins.accepts(q), prefix);
        ASSERT_EQ(BytePrefixAutomaton(p).accepts(fedInPieces(BytePrefixAutomaton(p), t, rng)),
                  matchPathPrefix(p.c_str(), t.c_str()));
        const WidePathAutomaton wide(widened(p));
        ASSERT_EQ(wide.accepts(fedInPieces(wide, widened(t), rng)), expected);
        const WidePrefixAutomaton widePrefix(widened(d));
        ASSERT_EQ(widePrefix.accepts(fedInPieces(widePrefix, widened(t), rng)), prefix);
    }
    EXPECT_GT(matched, 1000);
    EXPECT_GT(prefixes, 1000);
}

// A state holds a bounded number of places; a pattern of many deep marks
// fills it, and the state says so instead of answering wrongly.
TEST(PathAutomaton, ManyDeepMarksOverflowTheState) {
    std::string pattern;
    for (int i = 0; i < 100; ++i) pattern += dm("**A");
    const BytePathAutomaton a(pattern);
    MatchState s = a.start();
    a.feed(s, std::string(300, 'A'));
    EXPECT_TRUE(s.overflowed());
    EXPECT_FALSE(a.accepts(s));
    // A literal path keeps one place however long it is.
    std::string path;
    for (int i = 0; i < 10000; ++i) path += "D\\";
    path += "X";
    const BytePathAutomaton literal(path);
    MatchState l = literal.start();
    for (int i = 0; i < 10000; ++i) literal.feed(l, "D\\");
    EXPECT_FALSE(literal.accepts(l));
    literal.feed(l, "X");
    EXPECT_TRUE(literal.accepts(l));
    EXPECT_FALSE(l.overflowed());
}
