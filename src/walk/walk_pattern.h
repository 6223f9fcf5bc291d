#pragma once
// The pattern of a walk: the tests of its entries and of the directories it
// may enter, and how far the pattern has got along the path of each open
// directory, so that an entry costs its own name and not its whole path.

#include <cstdint>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_text.h"
#include "base/byte_words.h"
#include "volume/directory_handle.h"
#include "pattern/path_automaton.h"
#include "pattern/wildcard_match.h"
#include "text/case_fold.h"
#include "text/name_encoding.h"

/// The upper-case pattern of a walk, with the forms its tests need; const
/// while the walk runs.
class WalkPattern {
public:
    /// stop, when given, is asked now and then during a long match, and
    /// must outlive the pattern.
    /// With multiByteCharacters (UTF-8), '?' takes one character of a
    /// path, not one byte.
    /// fold: how names are upper-cased (a volume's; null: ASCII letters).
    explicit WalkPattern(std::string_view text, const MatchInterrupt* stop = nullptr,
                         bool multiByteCharacters = false, const CaseFold* fold = nullptr);
    // Its automata hold views of its texts: it stays where it is made.
    WalkPattern(const WalkPattern&) = delete;
    WalkPattern& operator=(const WalkPattern&) = delete;
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
    /// The bytes of names and paths its walks' tests have fed through a
    /// matcher (a whole-path test counts its whole path): the work of the
    /// matching, which grows with a walk's names, not with its paths.
    std::uint64_t bytesMatched() const { return bytesMatched_; }
    /// True when the whole path matches. A directory is tested without a
    /// final separator of the pattern: "X\" names directories only.
    bool matches(const char* path, bool directory = false) const {
        if (!byCharacter_ || isAscii(path)) {
            const std::string& pattern = directory ? withoutFinalSeparator_ : text_;
            const Shape& shape = directory ? withoutFinalSeparatorShape_ : textShape_;
            if (shape.deepTail) {
                if (const char* last = lastComponent(shape, pattern.c_str(), path)) {
                    return tailMatches(shape, pattern.c_str(), scanName(last));
                }
            }
            return matchPath(pattern.c_str(), path, stop_);
        }
        return matchPath(directory ? wideWithoutFinalSeparator_.c_str() : wideText_.c_str(), widen(path), stop_);
    }
    /// True when the walk should read the directory at path (upper-cased
    /// where it holds a long name).
    bool mayEnter(const char* path) const;
    /// True when the walk should read h: its 8.3 path or its long path can
    /// begin the pattern. scratch is reused for the upper-cased long path.
    bool mayEnter(const DirectoryHandle& h, std::string& scratch) const;
    /// True when every subdirectory of h passes the test of mayEnter, as
    /// under a pattern "L**\\T" when h lies below L.
    bool entersEverySubdirectory(const DirectoryHandle& h) const;
    /// True when entry e of h matches: its 8.3 path, that path with a final
    /// dot when it has no extension, or its long path (upper-cased).
    bool matchesEntry(const DirectoryHandle& h, const EntryRecord& e, bool directory, std::string& scratch) const;

    class Progress;

    /// The same test for every entry of one directory, with what depends on
    /// the directory alone worked out once. With a walk's progress, the
    /// directory open at depth there: an entry then costs its name alone.
    class DirectoryTest {
    public:
        DirectoryTest(const WalkPattern& pattern, const DirectoryHandle& h, Progress* progress = nullptr,
                      std::size_t depth = 0);
        /// The test of another directory (a walk keeps one a depth, with
        /// its buffers).
        void retarget(const DirectoryHandle& h, Progress* progress = nullptr, std::size_t depth = 0);
        /// matchesEntry(h, e, false, scratch). Inline where every plain 8.3
        /// name matches: most entries of a listing go no further.
        bool matches(const EntryRecord& e, std::string& scratch) const {
            if (quickEvery_ && e.shortName[0] != 0 && plainShortName(e)) {
                return true;
            }
            // On a volume without 8.3 names, the same for every plain name
            // under "L**\\*": whatever its case, it matches.
            if (quickEveryLong_ && !e.hasShortName && plainName(e.name)) {
                return true;
            }
            return matchesByPaths(e, scratch);
        }

    private:
        /// True when the 8.3 display form holds no deep mark, separator or
        /// wildcard byte, tested a word at a time: the form is at most 12
        /// bytes but in UTF-8.
        static bool plainShortName(const EntryRecord& e);
        /// True when name is not empty and holds no deep mark, separator or
        /// wildcard byte.
        static bool plainName(std::string_view name) {
            std::size_t i = 0;
            if (std::endian::native == std::endian::little) {
                // Eight bytes at a time: long names run to dozens of bytes.
                for (; i + 8 <= name.size(); i += 8) {
                    std::uint64_t w;
                    std::memcpy(&w, name.data() + i, sizeof w);
                    if (wordHoldsByte(w, static_cast<std::uint8_t>(DEEP_MARK)) || wordHoldsByte(w, '\\') ||
                        wordHoldsByte(w, '*') || wordHoldsByte(w, '?')) {
                        return false;
                    }
                }
            }
            for (; i < name.size(); ++i) {
                const char c = name[i];
                if (c == DEEP_MARK || c == '\\' || c == '*' || c == '?') {
                    return false;
                }
            }
            return !name.empty();
        }
        bool matchesByPaths(const EntryRecord& e, std::string& scratch) const;
        enum class Path : std::uint8_t { shortForm, longForm };
        bool matchesIn(Path path, bool quick, const char* name, std::string& scratch) const;
        const WalkPattern& pattern_;
        const DirectoryHandle* h_ = nullptr;
        Progress* progress_ = nullptr;
        std::size_t depth_ = 0;
        const std::string& upperLongPath() const;
        mutable std::string upperLongPath_;
        mutable bool upperDone_ = false;
        mutable std::string upperName_;  // reused for every long name
        // The directory's path begins with L and holds no deep-mark byte
        // after it: an entry's answer is its name's last component's.
        bool quickShort_ = false;
        bool quickLong_ = false;
        bool quickEvery_ = false;  ///< every plain 8.3 name matches
        bool quickEveryLong_ = false;  ///< every plain long name matches
    };

    /// How far the pattern has got along the paths of a walk's open
    /// directories: a level a directory, each worked out from the level
    /// above it and the directory's own name when a test first needs it
    /// (most tests under "L**\T" need none). A level whose state grows too
    /// large is answered by matching whole paths, as without a progress.
    class Progress {
    public:
        explicit Progress(const WalkPattern& pattern) : pattern_(pattern) {}
        /// The walk opened h at depth (0: its start, whose whole paths count
        /// as its name); the levels below are forgotten.
        void open(std::size_t depth, const DirectoryHandle& h);
        /// matchesEntry(h, e, asDirectory, scratch) for h, the directory open
        /// at depth.
        bool matchesEntry(std::size_t depth, const DirectoryHandle& h, const EntryRecord& e, bool asDirectory,
                          std::string& scratch);
        /// mayEnter(h, scratch) for h, the directory open at depth.
        bool mayEnter(std::size_t depth, const DirectoryHandle& h, std::string& scratch);
        /// True when the path of the directory open at depth begins with the
        /// L of a pattern "L**\\T" and holds no deep-mark byte after it (in
        /// its 8.3 form, or its upper-cased long form).
        bool quickShort(std::size_t depth) const { return levels_[depth].quickShort; }
        bool quickLong(std::size_t depth) const { return levels_[depth].quickLong; }

    private:
        friend class DirectoryTest;
        // The forms of a path the tests need: 8.3 and long (upper-cased),
        // each against the pattern, the pattern without its final
        // separator (directories), and the directory prefix (entering).
        enum Form : std::uint8_t { shortWhole, shortDirectory, shortPrefix, longWhole, longDirectory, longPrefix, kForms };
        struct Level {
            std::size_t shortEnd = 0;  ///< where the directory's paths end in the walk's path strings
            std::size_t longEnd = 0;
            std::array<MatchState, kForms> states;
            std::uint8_t known = 0;  ///< a bit a form whose state is worked out
            bool quickShort = false;
            bool quickLong = false;
        };
        /// The state of form after the path of the directory at depth; null
        /// when it overflowed (the whole path is matched instead).
        const MatchState* state(std::size_t depth, Form form, const DirectoryHandle& h);
        /// Whether text fed on from state would be accepted by form.
        bool accepts(const MatchState& state, Form form, std::string_view text, bool upper);
        bool accepts(const MatchState& state, Form form) const;
        void feed(MatchState& state, Form form, std::string_view text, bool upper) const;
        template <typename Use>
        decltype(auto) withAutomaton(Form form, Use use) const;
        const WalkPattern& pattern_;
        std::vector<Level> levels_;  // by depth, kept for reuse
        MatchState scratch_;
    };

private:
    // A pattern "L**\T", where L holds no wildcard and T no separator or deep
    // mark (what -s makes of every pattern without a directory part),
    // matches a path that begins with L exactly when T matches the path's
    // last component: the deep mark takes the directories between, or
    // stands for none. The walk tests every entry against it, so it is
    // answered that way, without the general matcher's search.
    struct Shape {
        bool deepTail = false;
        std::size_t literalLength = 0;  ///< of L; T follows the mark and separator
        // T as "*", "*.*" or "*" and literal text: against a component free
        // of wildcard bytes these mean what they say (any; holds a dot; ends
        // with the text), answered without the matcher.
        enum class Tail : std::uint8_t { general, any, dotted, suffix } tail = Tail::general;
        std::size_t suffixLength = 0;  ///< of the text after the star
    };
    /// What the quick answers need of a name, found in one pass.
    struct NameScan {
        const char* component;  ///< after the name's last separator
        std::size_t length;     ///< of the component
        std::size_t nameLength;
        bool deepMark;  ///< a deep-mark byte anywhere in the name
        bool wildcard;  ///< '*' or '?' in the component
        bool dot;       ///< '.' in the component
    };
    static NameScan scanName(const char* name);
    bool tailMatches(const Shape& shape, const char* pattern, const NameScan& name) const;
    static Shape shapeOf(const std::string& pattern);
    // The last component of path for a deepTail shape, or null where the
    // general matcher must answer: a path that does not begin with L (it
    // says no at once), ends there, or holds a deep-mark byte after it (which
    // would match the mark as a literal).
    static const char* lastComponent(const Shape& shape, const char* pattern, const char* path);
    Shape textShape_;
    Shape withoutFinalSeparatorShape_;
    std::string text_;
    std::string withoutFinalSeparator_;
    std::string directoryPrefix_;
    const MatchInterrupt* stop_;
    const CaseFold* fold_;
    // In UTF-8 with a '?': the forms as code points, matched against a path
    // that is not ASCII (elsewhere bytes match as characters would).
    bool byCharacter_ = false;
    std::u32string wideText_;
    std::u32string wideWithoutFinalSeparator_;
    std::u32string wideDirectoryPrefix_;
    mutable std::u32string widePath_;  // reused for every path widened
    mutable std::uint64_t bytesMatched_ = 0;
    // The same patterns as automata, for matching a path a piece at a time
    // (over code points where '?' takes a character); the whole and
    // directory forms made when first asked for, as under "L**\\T" most
    // walks never ask. The texts are the pattern's own.
    template <typename C>
    class Automata {
    public:
        Automata(std::basic_string_view<C> whole, std::basic_string_view<C> directory,
                 std::basic_string_view<C> prefix)
            : wholeText_(whole), directoryText_(directory), prefix_(prefix) {}
        const PathAutomaton<C, false>& whole() const {
            if (!whole_) whole_.emplace(wholeText_);
            return *whole_;
        }
        const PathAutomaton<C, false>& directory() const {
            if (!directory_) directory_.emplace(directoryText_);
            return *directory_;
        }
        const PathAutomaton<C, true>& prefix() const { return prefix_; }

    private:
        std::basic_string_view<C> wholeText_;
        std::basic_string_view<C> directoryText_;
        mutable std::optional<PathAutomaton<C, false>> whole_;
        mutable std::optional<PathAutomaton<C, false>> directory_;
        PathAutomaton<C, true> prefix_;
    };
    std::unique_ptr<Automata<char>> bytes_;
    std::unique_ptr<Automata<char32_t>> wide_;
    static bool isAscii(const char* text) {
        unsigned char all = 0;
        for (; *text != 0; ++text) all |= static_cast<unsigned char>(*text);
        return all < 0x80;
    }
    const char32_t* widen(const char* text) const;
};

inline bool WalkPattern::DirectoryTest::plainShortName(const EntryRecord& e) {
    const std::size_t n = e.shortNameLength;
    if (std::endian::native != std::endian::little || n > 16) {
        return std::string_view(e.shortName, n).find_first_of(std::string_view("\x01\\*?", 4)) == std::string_view::npos;
    }
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, e.shortName, sizeof low);
    std::memcpy(&high, e.shortName + 8, sizeof high);
    // The bytes after the form are NUL, which matches none looked for.
    for (const char c : {DEEP_MARK, '\\', '*', '?'}) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (wordHoldsByte(low, byte) || wordHoldsByte(high, byte)) {
            return false;
        }
    }
    return true;
}
static_assert(sizeof(EntryRecord::shortName) >= 16);

// The test of an entry by its whole paths, which a walk's progress stands in
// for; where the progress overflowed it answers.
inline bool WalkPattern::matchesEntry(const DirectoryHandle& h, const EntryRecord& e, bool directory,
                               std::string& scratch) const {
    if (e.hasShortName) {
        scratch = h.shortPath;
        scratch += e.shortName;
        if (matches(scratch.c_str(), directory)) {
            return true;
        }
        if (!e.hasExtension) {
            scratch = h.shortPath;
            scratch += e.matchName;
            if (matches(scratch.c_str(), directory)) {
                return true;
            }
        }
    }
    scratch = h.longPath;
    scratch += e.name;
    fold_->upper(scratch);
    return matches(scratch.c_str(), directory);
}

