#pragma once
// Names from the disk into the user's character set. A long name is decoded
// once from UTF-16 into code points and encoded once by the run's encoder;
// listing, matching and paths all use that one encoded text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

/// Decodes UTF-16 units into code points up to the first 0000h unit (a long
/// name's terminator): surrogate pairs are joined, a lone surrogate becomes
/// U+FFFD. out must have room for units.size() code points; returns how many
/// were written.
std::size_t decodeUtf16(std::span<const std::uint16_t> units, char32_t* out);

/// Turns code points into the bytes the run writes and matches.
class NameEncoder {
public:
    virtual ~NameEncoder() = default;
    /// The most bytes one code point can take; buffers are sized by it.
    virtual std::size_t maxBytesPerCodePoint() const = 0;
    /// Appends the encoding of text to out.
    virtual void append(std::span<const char32_t> text, std::string& out) const = 0;
};

/// GBK (code page 936) through the built-in table: code points below 80h are
/// ASCII, those without a mapping become '_', and one above FFFFh becomes
/// "__" (one '_' for each of the two units it took on the disk).
class GbkEncoder final : public NameEncoder {
public:
    std::size_t maxBytesPerCodePoint() const override { return 2; }
    void append(std::span<const char32_t> text, std::string& out) const override;
};

/// One or two GBK bytes for a code point at or below FFFFh; returns how many.
int gbkBytes(char32_t codePoint, char* out);

/// The encoder of GBK mode.
const NameEncoder& gbkEncoder();
