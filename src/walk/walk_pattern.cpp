#include "walk/walk_pattern.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/ascii_text.h"
#include "base/byte_words.h"
#include "pattern/wildcard_match.h"

WalkPattern::WalkPattern(std::string_view text, const MatchInterrupt* stop, bool multiByteCharacters,
                         const CaseFold* fold)
    : text_(text), stop_(stop), fold_(fold) {
    static const CaseFold ascii;
    if (fold_ == nullptr) {
        fold_ = &ascii;
    }
    fold_->upper(text_);
    withoutFinalSeparator_ = text_;
    if (!withoutFinalSeparator_.empty() && withoutFinalSeparator_.back() == '\\') {
        withoutFinalSeparator_.pop_back();
    }
    directoryPrefix_ = directoryPrefixPattern(text_);
    textShape_ = shapeOf(text_);
    withoutFinalSeparatorShape_ = shapeOf(withoutFinalSeparator_);
    // Without a '?', bytes match exactly as characters would: a star that
    // stops inside a character leaves a continuation byte, which nothing
    // else in a UTF-8 pattern can match.
    byCharacter_ = multiByteCharacters && text_.find('?') != std::string::npos;
    if (byCharacter_) {
        appendCodePoints(text_, wideText_);
        appendCodePoints(withoutFinalSeparator_, wideWithoutFinalSeparator_);
        appendCodePoints(directoryPrefix_, wideDirectoryPrefix_);
        wide_ = std::make_unique<Automata<char32_t>>(wideText_, wideWithoutFinalSeparator_, wideDirectoryPrefix_);
    } else {
        bytes_ = std::make_unique<Automata<char>>(text_, withoutFinalSeparator_, directoryPrefix_);
    }
}

WalkPattern::Shape WalkPattern::shapeOf(const std::string& pattern) {
    const std::size_t mark = pattern.find(DEEP_MARK);
    if (mark == std::string::npos || mark + 2 >= pattern.size() || pattern[mark + 1] != '\\') {
        return Shape{};
    }
    const std::string_view literal(pattern.data(), mark);
    const std::string_view tail(pattern.data() + mark + 2);
    if (literal.find_first_of("*?") != std::string_view::npos ||
        tail.find_first_of(std::string_view("\\\x01", 2)) != std::string_view::npos) {
        return Shape{};
    }
    Shape shape{true, mark};
    if (tail == "*") {
        shape.tail = Shape::Tail::any;
    } else if (tail == "*.*") {
        shape.tail = Shape::Tail::dotted;
    } else if (tail.size() > 1 && tail[0] == '*' && tail.find_first_of("*?", 1) == std::string_view::npos) {
        shape.tail = Shape::Tail::suffix;
        shape.suffixLength = tail.size() - 1;
    }
    return shape;
}

namespace {
// What scanName looks for, by byte.
constexpr std::uint8_t kDeep = 1, kSeparator = 2, kWildcard = 4, kDot = 8;
constexpr std::array<std::uint8_t, 256> kNameClass = [] {
    std::array<std::uint8_t, 256> c{};
    c[static_cast<std::uint8_t>(DEEP_MARK)] = kDeep;
    c['\\'] = kSeparator;
    c['*'] = kWildcard;
    c['?'] = kWildcard;
    c['.'] = kDot;
    return c;
}();
}  // namespace

WalkPattern::NameScan WalkPattern::scanName(const char* name) {
    const char* component = name;
    std::uint8_t seen = 0;  // of the component, and kDeep of the whole name
    const char* p = name;
    for (; *p != 0; ++p) {
        const std::uint8_t k = kNameClass[static_cast<std::uint8_t>(*p)];
        if (k == kSeparator) {
            component = p + 1;
            seen &= kDeep;
        }
        seen |= k;
    }
    return NameScan{component,
                    static_cast<std::size_t>(p - component),
                    static_cast<std::size_t>(p - name),
                    (seen & kDeep) != 0,
                    (seen & kWildcard) != 0,
                    (seen & kDot) != 0};
}

bool WalkPattern::tailMatches(const Shape& shape, const char* pattern, const NameScan& name) const {
    const char* tail = pattern + shape.literalLength + 2;
    // The matcher takes a wildcard byte in the text as that literal first;
    // without one, its answers are these.
    if (shape.tail != Shape::Tail::general && !name.wildcard) {
        switch (shape.tail) {
            case Shape::Tail::any: return true;
            case Shape::Tail::dotted: return name.dot;
            default:
                return name.length >= shape.suffixLength &&
                       std::memcmp(name.component + name.length - shape.suffixLength, tail + 1, shape.suffixLength) == 0;
        }
    }
    return matchPath(tail, name.component, stop_);
}

const char* WalkPattern::lastComponent(const Shape& shape, const char* pattern, const char* path) {
    const std::size_t length = std::strlen(path);
    if (length <= shape.literalLength) {
        return nullptr;
    }
    const char* rest = path + shape.literalLength;
    const std::size_t restLength = length - shape.literalLength;
    if (std::memcmp(path, pattern, shape.literalLength) != 0 || std::memchr(rest, DEEP_MARK, restLength) != nullptr) {
        return nullptr;
    }
    const void* separator = memrchr(rest, '\\', restLength);
    return separator != nullptr ? static_cast<const char*>(separator) + 1 : rest;
}

bool WalkPattern::entersEverySubdirectory(const DirectoryHandle& h) const {
    // The prefix test of "L**\\" passes every path that begins with L: the
    // deep mark takes the rest.
    const std::size_t literal = textShape_.literalLength;
    return textShape_.deepTail && directoryPrefix_.size() == literal + 2 &&
           h.shortPath.size() >= literal && std::memcmp(h.shortPath.data(), text_.data(), literal) == 0;
}

WalkPattern::DirectoryTest::DirectoryTest(const WalkPattern& pattern, const DirectoryHandle& h, Progress* progress,
                                          std::size_t depth)
    : pattern_(pattern) {
    retarget(h, progress, depth);
}

void WalkPattern::DirectoryTest::retarget(const DirectoryHandle& h, Progress* progress, std::size_t depth) {
    h_ = &h;
    progress_ = progress;
    depth_ = depth;
    upperDone_ = false;
    quickShort_ = false;
    quickLong_ = false;
    quickEvery_ = false;
    quickEveryLong_ = false;
    const WalkPattern& pattern = pattern_;
    const Shape& shape = pattern.textShape_;
    if (!shape.deepTail || pattern.byCharacter_) {
        return;
    }
    if (progress != nullptr) {
        quickShort_ = progress->quickShort(depth);
        quickLong_ = progress->quickLong(depth);
    } else {
        const auto begins = [&](const std::string& path) {
            return path.size() >= shape.literalLength &&
                   std::memcmp(path.data(), pattern.text_.data(), shape.literalLength) == 0 &&
                   std::memchr(path.data() + shape.literalLength, DEEP_MARK, path.size() - shape.literalLength) == nullptr;
        };
        quickShort_ = begins(h.shortPath);
        // Without an L there is no case to compare: the long path is
        // upper-cased only if an entry needs the whole path matched.
        quickLong_ = begins(shape.literalLength == 0 ? h.longPath : upperLongPath());
    }
    // Under "L**\\*" and "L**\\*.*" every 8.3 name matches (one without a
    // dot in its form with the final dot) unless it holds a byte the
    // matcher takes otherwise.
    quickEvery_ = quickShort_ && (shape.tail == Shape::Tail::any || shape.tail == Shape::Tail::dotted);
    // Upper-casing changes no answer of "*" where it makes no byte a
    // separator, wildcard or deep mark, or one of those something else.
    quickEveryLong_ = quickLong_ && shape.tail == Shape::Tail::any && pattern.fold_->keepsSyntax();
}

// directory + name against the pattern. Where the directory passed, the
// path's last component is the name's own (a directory path ends with a
// separator), unless the name brings a deep-mark byte or the path would end
// within L; otherwise the whole path is matched: from the progress's state
// of the directory's path when there is one, else from its text.
bool WalkPattern::DirectoryTest::matchesIn(Path path, bool quick, const char* name, std::string& scratch) const {
    const std::size_t directoryLength = path == Path::shortForm ? h_->shortPath.size() : h_->longPath.size();
    if (quick) {
        const NameScan scan = scanName(name);
        if (directoryLength + scan.nameLength > pattern_.textShape_.literalLength && !scan.deepMark) {
            return pattern_.tailMatches(pattern_.textShape_, pattern_.text_.c_str(), scan);
        }
    }
    if (progress_ != nullptr) {
        const Progress::Form form = path == Path::shortForm ? Progress::shortWhole : Progress::longWhole;
        if (const MatchState* state = progress_->state(depth_, form, *h_)) {
            return progress_->accepts(*state, form, name, false);  // a long name comes upper-cased
        }
    }
    scratch = path == Path::shortForm ? h_->shortPath : upperLongPath();
    scratch += name;
    pattern_.bytesMatched_ += scratch.size();
    return pattern_.matches(scratch.c_str());
}



bool WalkPattern::DirectoryTest::matchesByPaths(const EntryRecord& e, std::string& scratch) const {
    if (e.hasShortName) {  // none on a volume without 8.3 names
        if (matchesIn(Path::shortForm, quickShort_, e.shortName, scratch)) {
            return true;
        }
        if (!e.hasExtension && matchesIn(Path::shortForm, quickShort_, e.matchName, scratch)) {
            return true;
        }
    }
    std::string& name = upperName_;
    name = e.name;
    pattern_.fold_->upper(name);
    return matchesIn(Path::longForm, quickLong_, name.c_str(), scratch);
}

const std::string& WalkPattern::DirectoryTest::upperLongPath() const {
    if (!upperDone_) {
        upperLongPath_ = h_->longPath;
        pattern_.fold_->upper(upperLongPath_);
        upperDone_ = true;
    }
    return upperLongPath_;
}

const char32_t* WalkPattern::widen(const char* text) const {
    widePath_.clear();
    appendCodePoints(text, widePath_);
    return widePath_.c_str();
}

bool WalkPattern::mayEnter(const char* path) const {
    if (!byCharacter_ || isAscii(path)) {
        return matchPathPrefix(directoryPrefix_.c_str(), path, stop_);
    }
    return matchPathPrefix(wideDirectoryPrefix_.c_str(), widen(path), stop_);
}

bool WalkPattern::mayEnter(const DirectoryHandle& h, std::string& scratch) const {
    bytesMatched_ += h.shortPath.size();
    if (mayEnter(h.shortPath.c_str())) {
        return true;
    }
    bytesMatched_ += h.longPath.size();
    scratch = h.longPath;
    fold_->upper(scratch);
    return mayEnter(scratch.c_str());
}

namespace {

// Whether path (of a directory, ending with a separator, or empty) begins
// with the literal L and holds no deep-mark byte after it.
bool beginsWithLiteral(std::string_view path, std::string_view literal) {
    return path.size() >= literal.size() && path.compare(0, literal.size(), literal) == 0 &&
           path.find(DEEP_MARK, literal.size()) == std::string_view::npos;
}

}  // namespace

void WalkPattern::Progress::open(std::size_t depth, const DirectoryHandle& h) {
    if (levels_.size() <= depth) {
        levels_.resize(depth + 1);
    }
    Level& level = levels_[depth];
    level.shortEnd = h.shortPath.size();
    level.longEnd = h.longPath.size();
    level.known = 0;
    // What the quick answers of "L**\\T" need, from the level above where
    // it reaches past L: then only the new name can bring a deep mark.
    const Shape& shape = pattern_.textShape_;
    if (!shape.deepTail || pattern_.byCharacter_) {
        return;
    }
    const std::string_view literal(pattern_.text_.data(), shape.literalLength);
    if (depth > 0 && levels_[depth - 1].shortEnd >= literal.size()) {
        const Level& above = levels_[depth - 1];
        level.quickShort = above.quickShort &&
                           std::string_view(h.shortPath).find(DEEP_MARK, above.shortEnd) == std::string_view::npos;
    } else {
        level.quickShort = beginsWithLiteral(h.shortPath, literal);
    }
    if (depth > 0 && levels_[depth - 1].longEnd >= literal.size()) {
        const Level& above = levels_[depth - 1];
        level.quickLong = above.quickLong &&
                          std::string_view(h.longPath).find(DEEP_MARK, above.longEnd) == std::string_view::npos;
    } else {
        std::string upper = h.longPath;  // shorter than L and one name
        pattern_.fold_->upper(upper);
        level.quickLong = beginsWithLiteral(upper, literal);
    }
}

namespace {

// Feeds text to a byte automaton (upper-cased for a long path), through a
// buffer on the stack.
template <bool prefix>
void feedText(const PathAutomaton<char, prefix>& a, MatchState& state, std::string_view text, bool upper,
              const CaseFold& fold) {
    if (!upper) {
        a.feed(state, text);
        return;
    }
    if (!fold.asciiOnly()) {
        std::string folded(text);  // a volume's table: characters, not bytes
        fold.upper(folded);
        a.feed(state, folded);
        return;
    }
    constexpr std::size_t kPiece = 128;
    char buffer[kPiece];
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        upperCaseAscii(buffer, n);
        a.feed(state, std::string_view(buffer, n));
    }
}

// The same for a code-point automaton: the UTF-8 text decoded on the way.
template <bool prefix>
void feedText(const PathAutomaton<char32_t, prefix>& a, MatchState& state, std::string_view text, bool upper,
              const CaseFold& fold) {
    constexpr std::size_t kPiece = 128;
    char32_t buffer[kPiece];
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto [c, length] = decodeUtf8(text.substr(i));
        if (upper) {
            c = fold.upper(c);
        }
        buffer[n++] = c;
        i += length;
        if (n == kPiece) {
            a.feed(state, std::u32string_view(buffer, n));
            n = 0;
        }
    }
    a.feed(state, std::u32string_view(buffer, n));
}

}  // namespace

// The automaton of form (whole, directory or prefix; over bytes or code
// points), handed to use.
template <typename Use>
decltype(auto) WalkPattern::Progress::withAutomaton(Form form, Use use) const {
    const auto pick = [form, &use](const auto& a) -> decltype(auto) {
        switch (form % 3) {
            case shortWhole: return use(a.whole());
            case shortDirectory: return use(a.directory());
            default: return use(a.prefix());
        }
    };
    return pattern_.bytes_ != nullptr ? pick(*pattern_.bytes_) : pick(*pattern_.wide_);
}

void WalkPattern::Progress::feed(MatchState& state, Form form, std::string_view text, bool upper) const {
    pattern_.bytesMatched_ += text.size();
    withAutomaton(form, [&](const auto& a) { feedText(a, state, text, upper, *pattern_.fold_); });
}

const MatchState* WalkPattern::Progress::state(std::size_t depth, Form form, const DirectoryHandle& h) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << form);
    const bool longForm = form >= longWhole;
    // The nearest level up whose state is known; from there down, each
    // level's state is the one above fed with the level's own name (which
    // the deepest open directory's paths hold, as they hold every name of
    // the path).
    std::size_t from = depth + 1;
    while (from > 0 && (levels_[from - 1].known & bit) == 0) {
        --from;
    }
    const std::string& path = longForm ? h.longPath : h.shortPath;
    for (std::size_t d = from; d <= depth; ++d) {
        Level& level = levels_[d];
        MatchState& s = level.states[form];
        std::size_t begin = 0;
        if (d == 0) {
            s = withAutomaton(form, [](const auto& a) { return a.start(); });
        } else {
            s = levels_[d - 1].states[form];
            begin = longForm ? levels_[d - 1].longEnd : levels_[d - 1].shortEnd;
        }
        const std::size_t end = longForm ? level.longEnd : level.shortEnd;
        feed(s, form, std::string_view(path).substr(begin, end - begin), longForm);
        level.known |= bit;
    }
    const MatchState& s = levels_[depth].states[form];
    return s.overflowed() ? nullptr : &s;
}

bool WalkPattern::Progress::accepts(const MatchState& state, Form form, std::string_view text, bool upper) {
    scratch_ = state;
    feed(scratch_, form, text, upper);
    return accepts(scratch_, form);
}

bool WalkPattern::Progress::accepts(const MatchState& state, Form form) const {
    return withAutomaton(form, [&state](const auto& a) { return a.accepts(state); });
}

bool WalkPattern::Progress::matchesEntry(std::size_t depth, const DirectoryHandle& h, const EntryRecord& e,
                                         bool asDirectory, std::string& scratch) {
    const Form shortForm = asDirectory ? shortDirectory : shortWhole;
    const Form longForm = asDirectory ? longDirectory : longWhole;
    const MatchState* shortState = state(depth, shortForm, h);
    const MatchState* longState = state(depth, longForm, h);
    if (shortState == nullptr || longState == nullptr) {
        return pattern_.matchesEntry(h, e, asDirectory, scratch);
    }
    return accepts(*shortState, shortForm, e.shortName, false) ||
           (!e.hasExtension && accepts(*shortState, shortForm, e.matchName, false)) ||
           accepts(*longState, longForm, e.name, true);
}

bool WalkPattern::Progress::mayEnter(std::size_t depth, const DirectoryHandle& h, std::string& scratch) {
    const MatchState* shortState = state(depth, shortPrefix, h);
    if (shortState == nullptr) {
        return pattern_.mayEnter(h, scratch);
    }
    if (accepts(*shortState, shortPrefix)) {
        return true;
    }
    const MatchState* longState = state(depth, longPrefix, h);
    if (longState == nullptr) {
        return pattern_.mayEnter(h, scratch);
    }
    return accepts(*longState, longPrefix);
}
