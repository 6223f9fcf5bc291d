#pragma once
// The generic pattern walk over a directory tree: depth first, in directory
// order, entering only the directories whose paths can begin the pattern.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/ascii_text.h"
#include "fat/directory.h"
#include "pattern/wildcard_match.h"
#include "text/name_encoding.h"

/// The upper-case pattern of a walk, with the forms its tests need; const
/// while the walk runs.
class WalkPattern {
public:
    /// stop, when given, is asked now and then during a long match, and
    /// must outlive the pattern.
    /// With multiByteCharacters (UTF-8), '?' takes one character of a
    /// path, not one byte.
    explicit WalkPattern(std::string_view text, const MatchInterrupt* stop = nullptr,
                         bool multiByteCharacters = false);
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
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

    /// The same test for every entry of one directory, with what depends on
    /// the directory alone worked out once.
    class DirectoryTest {
    public:
        DirectoryTest(const WalkPattern& pattern, const DirectoryHandle& h);
        /// matchesEntry(h, e, false, scratch).
        bool matches(const EntryRecord& e, std::string& scratch) const;

    private:
        template <typename Directory>
        bool matchesIn(std::size_t directoryLength, bool quick, const char* name, Directory directory,
                       std::string& scratch) const;
        const WalkPattern& pattern_;
        const DirectoryHandle& h_;
        const std::string& upperLongPath() const;
        mutable std::string upperLongPath_;
        mutable bool upperDone_ = false;
        mutable std::string upperName_;  // reused for every long name
        // The directory's path begins with L and holds no deep-mark byte
        // after it: an entry's answer is its name's last component's.
        bool quickShort_ = false;
        bool quickLong_ = false;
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
    // In UTF-8 with a '?': the forms as code points, matched against a path
    // that is not ASCII (elsewhere bytes match as characters would).
    bool byCharacter_ = false;
    std::u32string wideText_;
    std::u32string wideWithoutFinalSeparator_;
    std::u32string wideDirectoryPrefix_;
    mutable std::u32string widePath_;  // reused for every path widened
    static bool isAscii(const char* text) {
        unsigned char all = 0;
        for (; *text != 0; ++text) all |= static_cast<unsigned char>(*text);
        return all < 0x80;
    }
    const char32_t* widen(const char* text) const;
};

// Inline: it runs once per entry, in both walks.
inline bool WalkPattern::matchesEntry(const DirectoryHandle& h, const EntryRecord& e, bool directory,
                               std::string& scratch) const {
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
    scratch = h.longPath;
    scratch += e.name;
    upperCaseAscii(scratch);
    return matches(scratch.c_str(), directory);
}

/// The directories a walk has entered and the clusters its directories have
/// read. A walk never enters the root, nor a directory it entered before: a
/// damaged volume may link a directory from below itself (a loop) or from
/// several places (which could multiply the walk without end). A directory
/// counts as entered when the walk reads it, not when it is first seen.
class WalkGuard {
public:
    /// start: the cluster of the directory the walk starts in; above: those
    /// of the directories above it. All count as entered.
    WalkGuard(const Volume& volume, std::uint32_t start, std::span<const std::uint32_t> above = {});
    /// True when the directory at cluster was not entered yet.
    bool mayEnter(std::uint32_t cluster) const { return !entered_.contains(identity(cluster)); }
    void enter(std::uint32_t cluster) { entered_.insert(identity(cluster)); }
    /// What the readers of the walk's directories share.
    ClusterClaims& claims() { return claims_; }

private:
    std::uint32_t identity(std::uint32_t cluster) const;
    const Volume& volume_;
    std::unordered_set<std::uint32_t> entered_;
    ClusterClaims claims_;
};

/// Hands a guard's claims to the walk's start handle for as long as the walk
/// runs: the handle may outlive the guard.
class ClaimsLoan {
public:
    ClaimsLoan(DirectoryHandle& h, WalkGuard& guard) : h_(h), before_(h.reader.claims()) {
        h.reader.setClaims(&guard.claims());
    }
    ~ClaimsLoan() { h_.reader.setClaims(before_); }
    ClaimsLoan(const ClaimsLoan&) = delete;
    ClaimsLoan& operator=(const ClaimsLoan&) = delete;

private:
    DirectoryHandle& h_;
    ClusterClaims* before_;
};

/// True when the walk is to stop (Ctrl-C, or Esc typed at the keyboard).
using StopRequested = MatchInterrupt;

/// Five hooks of the generic walk; each answers false by default.
class WalkCallbacks {
public:
    virtual ~WalkCallbacks() = default;
    /// True keeps the walk out of this subdirectory.
    virtual bool skipSubdirectory(const EntryRecord&, const DirectoryHandle&) { return false; }
    /// True ends the reading of the current directory.
    virtual bool onMatch(const EntryRecord&, const DirectoryHandle&) { return false; }
    /// Called for every entry before it is matched; true ends the directory.
    virtual bool onEntry(const EntryRecord&, const DirectoryHandle&) { return false; }
    /// True leaves the directory at once.
    virtual bool onEnterDirectory(const DirectoryHandle&) { return false; }
    /// True walks the same directory again.
    virtual bool onLeaveDirectory(const DirectoryHandle&) { return false; }

protected:
    /// During a callback: the clusters of the directories open from the
    /// walk's start down to the current one.
    std::span<const std::uint32_t> openDirectories() const { return *open_; }

private:
    friend void walkDirectory(DirectoryHandle&, const WalkPattern&, WalkCallbacks&, const StopRequested&);
    const std::vector<std::uint32_t>* open_ = nullptr;
};

/// Walks from h, matching entries against pattern (long path first, then the
/// 8.3 forms) and calling back. Depth is bounded by the volume alone: the
/// walk keeps its open directories on a stack of its own, each path once.
void walkDirectory(DirectoryHandle& h, const WalkPattern& pattern, WalkCallbacks& callbacks,
                   const StopRequested& stop);
