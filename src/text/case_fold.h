#pragma once
// Upper-casing for matching names without regard to case, as a volume
// defines it: the ASCII letters only (FAT), or a volume's up-case table
// (exFAT), applied to text in the run's character set.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/name_encoding.h"

class CaseFold {
public:
    /// 'a' to 'z' only, byte by byte (GBK trail bytes included, as FAT
    /// matching always did).
    CaseFold() = default;
    /// Through table (a code point below 10000h to its upper case, 65,536
    /// entries), for text in encoder's character set.
    CaseFold(const std::vector<std::uint16_t>& table, const NameEncoder& encoder);

    bool asciiOnly() const { return table_ == nullptr; }
    /// True when ASCII text folds as with ASCII folding: 'a' to 'z' to 'A'
    /// to 'Z', the rest of ASCII to itself (ASCII folding, any sane table).
    bool foldsAsciiPlainly() const { return asciiPlain_; }
    /// True when no character is upper-cased to or from a path's syntax
    /// (01h, '\\', '*', '?'): any sane table.
    bool keepsSyntax() const { return keepsSyntax_; }
    /// Upper-cases text in place (its length may change in UTF-8).
    void upper(std::string& text) const;
    /// The upper case of one code point.
    char32_t upper(char32_t c) const {
        if (table_ == nullptr) {
            return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
        }
        return c <= 0xFFFF ? (*table_)[c] : c;
    }

private:
    void upperSlow(std::string& text) const;
    std::shared_ptr<const std::array<char16_t, 65536>> table_;
    const NameEncoder* encoder_ = nullptr;
    /// The table's ASCII part when it maps ASCII to ASCII (any sane table):
    /// ASCII text is then folded a byte at a time.
    std::array<char, 128> ascii_{};
    bool asciiClosed_ = false;
    bool asciiPlain_ = true;
    bool keepsSyntax_ = true;
};
