#pragma once
// The code page of a volume's 8.3 names and FAT labels: how their bytes
// read as characters, which bytes begin a pair, and how the page upper- and
// lower-cases them. It belongs to the volume; how characters are written
// to the user belongs to the run's encoder.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace code_page_tables {
struct SingleByteTable;
struct DoubleByteTable;
}  // namespace code_page_tables

class CodePage {
public:
    /// The code pages of 8.3 names read, in the order a choice among them
    /// follows: 437, 737, 775, 850, 852, 855, 857, 858, 860 to 866, 869,
    /// 874, 932, 936, 949, 950.
    static std::span<const unsigned> numbers();
    /// Code page number, or null when it is none of numbers().
    static const CodePage* find(unsigned number);

    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    unsigned number() const { return number_; }
    bool doubleByte() const { return number_ >= 932; }
    /// True when b begins a pair (in a double-byte code page).
    bool leadByte(std::uint8_t b) const;
    /// The character of byte b (not a lead byte), or of the pair lead,
    /// trail; 0 when the page has none.
    char32_t character(std::uint8_t b) const;
    char32_t character(std::uint8_t lead, std::uint8_t trail) const;
    /// The bytes of c in this page (one, or two for a pair) into out, and
    /// how many; 0 when the page cannot hold c.
    int bytes(char32_t c, char* out) const;
    /// 8.3 bytes upper- or lower-cased in place as this page does: a
    /// character to its other case where the page holds it. A pair stays a
    /// pair and its trail byte is never taken for a letter of its own.
    void upper(std::string& text) const { changeCase(text, true); }
    void lower(std::string& text) const { changeCase(text, false); }

private:
    explicit CodePage(unsigned number);
    void changeCase(std::string& text, bool toUpper) const;
    std::uint16_t otherCase(std::uint16_t pair, bool toUpper) const;

    unsigned number_;
    const code_page_tables::SingleByteTable* single_ = nullptr;
    const code_page_tables::DoubleByteTable* double_ = nullptr;
    /// Double-byte pages but 936 (whose table is GBK's): each code point
    /// below 10000h to its bytes (a pair as lead * 256 + trail), 0 for none.
    std::unique_ptr<std::array<std::uint16_t, 65536>> reverse_;
};
