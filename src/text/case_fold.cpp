#include "text/case_fold.h"

#include "base/ascii_text.h"

CaseFold::CaseFold(const std::vector<std::uint16_t>& table, const NameEncoder& encoder) : encoder_(&encoder) {
    auto t = std::make_shared<std::array<char16_t, 65536>>();
    for (std::size_t c = 0; c < t->size(); ++c) {
        (*t)[c] = c < table.size() ? static_cast<char16_t>(table[c]) : static_cast<char16_t>(c);
    }
    asciiClosed_ = true;
    for (std::size_t c = 0; c < ascii_.size(); ++c) {
        const char16_t u = (*t)[c];
        asciiClosed_ = asciiClosed_ && u < 0x80;
        ascii_[c] = static_cast<char>(u);
        asciiPlain_ = asciiPlain_ && u == (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    // Nothing is upper-cased into a pattern's syntax: a character that a
    // table maps to one keeps its own form, so that a typed character never
    // becomes a wildcard or a separator.
    const auto syntax = [](char16_t c) {
        return c == 0x01 || c == u'\\' || c == u'/' || c == u'*' || c == u'?' || c == u'.' || c == u':';
    };
    for (std::size_t c = 0x80; c < t->size(); ++c) {
        if (syntax((*t)[c])) {
            (*t)[c] = static_cast<char16_t>(c);
        }
    }
    for (std::size_t c = 0; c < t->size(); ++c) {
        const char16_t u = (*t)[c];
        if ((syntax(static_cast<char16_t>(c)) || syntax(u)) && u != c) {
            keepsSyntax_ = false;
        }
    }
    table_ = std::move(t);
}

void CaseFold::upper(std::string& text) const {
    if (table_ == nullptr) {
        upperCaseAscii(text);
        return;
    }
    if (asciiClosed_) {
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b >= 0x80) {
                break;
            }
            text[i] = ascii_[b];
        }
        if (i == text.size()) {
            return;
        }
    }
    upperSlow(text);
}

// Character by character in the run's set; a character the set cannot
// decode, or whose upper case it cannot write, stays as it is.
void CaseFold::upperSlow(std::string& text) const {
    std::string out;
    out.reserve(text.size());
    const std::string_view in(text);
    if (encoder_->nativeCodePage()) {
        for (std::size_t i = 0; i < in.size();) {
            const auto lead = static_cast<unsigned char>(in[i]);
            if (lead < 0x80) {
                out += static_cast<char>((*table_)[lead] < 0x80 ? (*table_)[lead] : lead);
                ++i;
                continue;
            }
            if (i + 1 < in.size()) {
                const auto trail = static_cast<unsigned char>(in[i + 1]);
                const char32_t c = gbkPairCodePoint(lead, trail);
                if (c != 0) {
                    char bytes[2];
                    const char16_t u = (*table_)[c];
                    const int n = gbkBytes(u, bytes);
                    if (n == 2 || u < 0x80) {  // one byte otherwise: no GBK form
                        out.append(bytes, static_cast<std::size_t>(n));
                    } else {
                        out.append(in.substr(i, 2));
                    }
                    i += 2;
                    continue;
                }
            }
            out += static_cast<char>(lead);
            ++i;
        }
    } else {
        for (std::size_t i = 0; i < in.size();) {
            const auto [c, length] = decodeUtf8(in.substr(i));
            if (c == 0xFFFD && length == 1 && static_cast<unsigned char>(in[i]) >= 0x80) {
                out += in[i];  // not UTF-8: kept as it is
            } else {
                appendUtf8(upper(c), out);
            }
            i += length;
        }
    }
    text = std::move(out);
}
