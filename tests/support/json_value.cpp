/*
 * Parses JSON text by recursive descent into JsonValue trees and looks up their members by name. A
 * Reader moves one position, at_, through the text: value() picks the kind from the first
 * character and calls itself for members and items, while the other helpers read from where at_
 * stands. A refusal passes up as an empty optional without restoring at_ or depth_, so a Reader is
 * good for one document. parseJsonLines() gives each line a Reader of its own.
 */
#include "json_value.h"

namespace {

class Reader {
public:
    // Keeps a view, not a copy: the characters must outlive the Reader.
    explicit Reader(std::string_view text) : text_(text) {}
    std::optional<JsonValue> document() {
        std::optional<JsonValue> v = value();
        skipBlanks();
        if (!v || at_ != text_.size()) return std::nullopt;
        return v;
    }

private:
    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
    }
    // Skips blanks even when c does not follow, so a failed take() can still move at_, but never
    // past anything but blanks.
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Matches a prefix at at_ without skipping blanks. For "truex" it takes "true" and leaves the
    // x, which then fails as neither a separator nor the end of the text.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) == w) {
            at_ += w.size();
            return true;
        }
        return false;
    }
    std::optional<JsonValue> value() {
        // Bounds the recursion. Scalars count as a level too: 64 nested empty arrays pass, but a
        // number inside the innermost one would be level 65 and is refused.
        if (++depth_ > 64) return std::nullopt;
        skipBlanks();
        JsonValue v;
        if (at_ >= text_.size()) return std::nullopt;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            v.kind = JsonValue::Kind::object;
            if (!take('}')) {
                // After a comma the loop demands another member, so {"a":1,} fails: string() finds
                // '}' where a quote must be.
                do {
                    skipBlanks();
                    std::optional<std::string> key = string();
                    if (!key || !take(':')) return std::nullopt;
                    std::optional<JsonValue> member = value();
                    if (!member) return std::nullopt;
                    // names and values grow together; find() relies on equal indexes belonging to
                    // one member. Duplicate names are both kept.
                    v.names.push_back(std::move(*key));
                    v.values.push_back(std::move(*member));
                } while (take(','));
                if (!take('}')) return std::nullopt;
            }
        } else if (c == '[') {
            ++at_;
            v.kind = JsonValue::Kind::array;
            if (!take(']')) {
                do {
                    std::optional<JsonValue> item = value();
                    if (!item) return std::nullopt;
                    v.items.push_back(std::move(*item));
                } while (take(','));
                if (!take(']')) return std::nullopt;
            }
        } else if (c == '"') {
            std::optional<std::string> s = string();
            if (!s) return std::nullopt;
            v.kind = JsonValue::Kind::string;
            v.text = std::move(*s);
        } else if (c >= '0' && c <= '9') {
            v.kind = JsonValue::Kind::number;
            // A leading zero may only stand alone: 0 and 10 pass, 01 does not. A sign matches no
            // branch, and a fraction or exponent is left unread and refused by whoever reads on.
            if (c == '0' && at_ + 1 < text_.size() && text_[at_ + 1] >= '0' && text_[at_ + 1] <= '9') return std::nullopt;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                v.number = v.number * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
            }
        } else if (word("true")) {
            v.kind = JsonValue::Kind::boolean;
            v.boolean = true;
        } else if (word("false")) {
            v.kind = JsonValue::Kind::boolean;
        } else if (!word("null")) {
            return std::nullopt;
        }
        // Reached on success only; a failure ends the whole parse, so its depth no longer matters.
        --depth_;
        return v;
    }
    static void appendUtf8(std::uint32_t c, std::string& out) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::optional<std::uint32_t> hex4() {
        if (at_ + 4 > text_.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') v |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= static_cast<std::uint32_t>(h - 'A' + 10);
            else return std::nullopt;
        }
        return v;
    }
    // A UTF-8 sequence at at_, copied whole; false when it is not valid.
    bool utf8(std::string& out) {
        const auto b = static_cast<unsigned char>(text_[at_]);
        const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        if (n == 0 || at_ + n > text_.size()) return false;
        std::uint32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (std::size_t i = 1; i < n; ++i) {
            const auto t = static_cast<unsigned char>(text_[at_ + i]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        // The decoded value serves only for this check: it refuses overlong forms and encoded
        // surrogates. EDh A0h 80h decodes to D800h and fails.
        if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))) return false;
        out.append(text_.substr(at_, n));
        at_ += n;
        return true;
    }
    // Expects at_ on the opening quote, with blanks already skipped by the caller, and leaves it
    // just past the closing one. The result is the unescaped text.
    std::optional<std::string> string() {
        if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c < 0x20) return std::nullopt;
            // Bytes from 80h up belong to a multi-byte sequence, which utf8() checks and moves
            // past as a whole.
            if (c >= 0x80) {
                if (!utf8(out)) return std::nullopt;
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) return std::nullopt;
            const char e = text_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::optional<std::uint32_t> u = hex4();
                    if (!u) return std::nullopt;
                    std::uint32_t code = *u;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (!word("\\u")) return std::nullopt;
                        std::optional<std::uint32_t> low = hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        // Each half carries ten bits: D83Dh and DE00h give 10000h + (3Dh << 10) +
                        // 200h = 1F600h.
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return std::nullopt;
                    }
                    appendUtf8(code, out);
                    break;
                }
                default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

}  // namespace

// Searches in order, so the first of several equal names wins. The pointer goes into values and
// lasts only while that vector is unchanged.
const JsonValue* JsonValue::find(std::string_view key) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == key) return &values[i];
    }
    return nullptr;
}

// Returns one shared null value for a missing name, so lookups can be chained through absent
// members without a check. A member that is really null looks the same here; find() tells them
// apart.
const JsonValue& JsonValue::operator[](std::string_view key) const {
    static const JsonValue none;
    const JsonValue* v = find(key);
    return v != nullptr ? *v : none;
}

std::optional<JsonValue> parseJson(std::string_view text) { return Reader(text).document(); }

// Empty text gives an empty list, not a refusal. A blank line does refuse the whole text, since
// parseJson() finds no value in it, while a '\r' before the '\n' passes as a blank.
std::optional<std::vector<JsonValue>> parseJsonLines(std::string_view text) {
    std::vector<JsonValue> values;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return std::nullopt;  // every line ends with one
        std::optional<JsonValue> v = parseJson(text.substr(at, end - at));
        if (!v) return std::nullopt;
        values.push_back(std::move(*v));
        at = end + 1;
    }
    return values;
}
