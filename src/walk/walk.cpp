#include "walk/walk.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/ascii_text.h"
#include "base/byte_words.h"
#include "base/break_request.h"
#include "pattern/wildcard_match.h"

WalkPattern::WalkPattern(std::string_view text, const MatchInterrupt* stop, bool multiByteCharacters)
    : text_(text), stop_(stop) {
    upperCaseAscii(text_);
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

WalkPattern::DirectoryTest::DirectoryTest(const WalkPattern& pattern, const DirectoryHandle& h)
    : pattern_(pattern), h_(h) {
    const Shape& shape = pattern.textShape_;
    if (!shape.deepTail || pattern.byCharacter_) {
        return;
    }
    const auto begins = [&](const std::string& path) {
        return path.size() >= shape.literalLength && std::memcmp(path.data(), pattern.text_.data(), shape.literalLength) == 0 &&
               std::memchr(path.data() + shape.literalLength, DEEP_MARK, path.size() - shape.literalLength) == nullptr;
    };
    quickShort_ = begins(h.shortPath);
    // Without an L there is no case to compare: the long path is upper-cased
    // only if an entry needs the whole path matched.
    quickLong_ = begins(shape.literalLength == 0 ? h.longPath : upperLongPath());
}

// directory + name against the pattern. Where the directory passed, the
// path's last component is the name's own (a directory path ends with a
// separator), unless the name brings a deep-mark byte or the path would end
// within L; otherwise the whole path is matched, directory() giving the
// directory's text.
template <typename Directory>
bool WalkPattern::DirectoryTest::matchesIn(std::size_t directoryLength, bool quick, const char* name,
                                           Directory directory, std::string& scratch) const {
    if (quick) {
        const NameScan scan = scanName(name);
        if (directoryLength + scan.nameLength > pattern_.textShape_.literalLength && !scan.deepMark) {
            return pattern_.tailMatches(pattern_.textShape_, pattern_.text_.c_str(), scan);
        }
    }
    scratch = directory();
    scratch += name;
    return pattern_.matches(scratch.c_str());
}

namespace {
// True when the 8.3 display form holds no deep mark, separator or wildcard
// byte, tested a word at a time: the form is at most 12 bytes but in UTF-8.
bool plainShortName(const EntryRecord& e) {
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
}  // namespace

bool WalkPattern::DirectoryTest::matches(const EntryRecord& e, std::string& scratch) const {
    // Under "L**\\*" and "L**\\*.*" every 8.3 name matches (one without a
    // dot in its form with the final dot) unless it holds a byte the
    // matcher takes otherwise.
    const Shape::Tail tail = pattern_.textShape_.tail;
    if (quickShort_ && (tail == Shape::Tail::any || tail == Shape::Tail::dotted) && e.shortName[0] != 0 &&
        plainShortName(e)) {
        return true;
    }
    const auto shortPath = [this]() -> const std::string& { return h_.shortPath; };
    if (matchesIn(h_.shortPath.size(), quickShort_, e.shortName, shortPath, scratch)) {
        return true;
    }
    if (!e.hasExtension && matchesIn(h_.shortPath.size(), quickShort_, e.matchName, shortPath, scratch)) {
        return true;
    }
    std::string& name = upperName_;
    name = e.name;
    upperCaseAscii(name);
    return matchesIn(h_.longPath.size(), quickLong_, name.c_str(),
                     [this]() -> const std::string& { return upperLongPath(); }, scratch);
}

const std::string& WalkPattern::DirectoryTest::upperLongPath() const {
    if (!upperDone_) {
        upperLongPath_ = h_.longPath;
        upperCaseAscii(upperLongPath_);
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
    if (mayEnter(h.shortPath.c_str())) {
        return true;
    }
    scratch = h.longPath;
    upperCaseAscii(scratch);
    return mayEnter(scratch.c_str());
}

WalkGuard::WalkGuard(const Volume& volume, std::uint32_t start, std::span<const std::uint32_t> above)
    : volume_(volume) {
    entered_.insert(identity(start));
    for (const std::uint32_t cluster : above) {
        entered_.insert(identity(cluster));
    }
}

// The root is one directory however it is reached: cluster 0 or 1, or
// FAT32's root cluster. It counts as entered from the start.
std::uint32_t WalkGuard::identity(std::uint32_t cluster) const {
    const FatGeometry& g = volume_.geometry();
    if (cluster < 2 || (g.fatType == FatType::fat32 && cluster == g.rootCluster)) {
        return 0;
    }
    return cluster;
}

namespace {

class Walk {
public:
    Walk(const WalkPattern& pattern, WalkCallbacks& callbacks, const StopRequested& stop, WalkGuard& guard,
         std::vector<std::uint32_t>& open)
        : pattern_(pattern), callbacks_(callbacks), stop_(stop), guard_(guard), open_(open) {}

    void run(DirectoryHandle& start) {
        start_ = &start;
        open_.push_back(start.startCluster());
        bool reading = begin(start, false);
        while (!open_.empty()) {
            if (reading && readOn()) {
                continue;  // a subdirectory was opened
            }
            // The top is done; its caller may want it again.
            if (reading && callbacks_.onLeaveDirectory(top())) {
                reading = begin(top(), false);
                continue;
            }
            close();
            reading = true;  // the parent goes on where it was
        }
    }

private:
    DirectoryHandle& top() { return below_.empty() ? *start_ : below_.back(); }
    DirectoryHandle& parentOfTop() { return below_.size() == 1 ? *start_ : below_[below_.size() - 2]; }

    // Closes the top directory; its parent gets its paths back.
    void close() {
        open_.pop_back();
        if (!below_.empty()) {
            parentOfTop().leave(below_.back());
            below_.pop_back();
        }
    }

    // Starts (or restarts) reading h; false when it is left at once.
    bool begin(DirectoryHandle& h, bool prefixTested) {
        if (stop_()) {
            return false;
        }
        if (!prefixTested && !pattern_.mayEnter(h, candidate_)) {
            return false;
        }
        return !callbacks_.onEnterDirectory(h);
    }

    // Reads the top directory's entries until it ends or is left (false), or
    // until one of its subdirectories is entered (true: that is the top now).
    bool readOn() {
        DirectoryHandle* h = &top();
        while (h->nextEntry(entry_)) {
            if (breakRequested() || callbacks_.onEntry(entry_, *h)) {
                return false;
            }
            const bool directory = entry_.isDirectory();
            if (pattern_.matchesEntry(*h, entry_, directory, candidate_) && callbacks_.onMatch(entry_, *h)) {
                return false;
            }
            if (directory && !entry_.dotEntry && !callbacks_.skipSubdirectory(entry_, *h) &&
                guard_.mayEnter(entry_.firstCluster)) {
                below_.push_back(h->enter(entry_));
                open_.push_back(entry_.firstCluster);
                DirectoryHandle& sub = below_.back();
                // Entered only once its prefix test lets the walk in.
                if (pattern_.mayEnter(sub, candidate_)) {
                    guard_.enter(entry_.firstCluster);
                    if (begin(sub, true)) {
                        return true;
                    }
                }
                close();  // not entered, or left at once
                h = &top();
            }
        }
        return false;
    }

    const WalkPattern& pattern_;
    WalkCallbacks& callbacks_;
    const StopRequested& stop_;
    WalkGuard& guard_;
    std::vector<std::uint32_t>& open_;     // clusters of the open directories, start first
    DirectoryHandle* start_ = nullptr;
    std::vector<DirectoryHandle> below_;  // the open directories below the start
    EntryRecord entry_;
    std::string candidate_;  // reused for every text matched, never cut
};

}  // namespace

void walkDirectory(DirectoryHandle& h, const WalkPattern& pattern, WalkCallbacks& callbacks,
                   const StopRequested& stop) {
    WalkGuard guard(h.volume(), h.startCluster(), h.above);
    const ClaimsLoan loan(h, guard);
    std::vector<std::uint32_t> open;
    callbacks.open_ = &open;
    Walk(pattern, callbacks, stop, guard, open).run(h);
    callbacks.open_ = nullptr;
}
