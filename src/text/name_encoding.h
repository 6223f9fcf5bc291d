#pragma once
// Names from the disk into the user's character set. A long name is decoded
// once from UTF-16 into code points and encoded once by the run's encoder;
// listing, matching and paths all use that one encoded text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

/// Decodes UTF-16 units into code points up to the first 0000h unit (a long
/// name's terminator): surrogate pairs are joined, a lone surrogate becomes
/// U+FFFD. out must have room for units.size() code points; returns how many
/// were written.
std::size_t decodeUtf16(std::span<const std::uint16_t> units, char32_t* out);
/// The units up to the first 0000h when one of them is a lone surrogate
/// (which decodeUtf16 turns into U+FFFD); 0 when none is.
std::size_t unitsWithLoneSurrogate(std::span<const std::uint16_t> units);

/// The character set of a run: turns code points into the bytes the run
/// writes and matches, and answers what the screen and the matcher need to
/// know of that set. One is chosen for a run; nothing else branches on it.
class NameEncoder {
public:
    virtual ~NameEncoder() = default;
    /// Appends the encoding of text to out.
    virtual void append(std::span<const char32_t> text, std::string& out) const = 0;
    /// Appends 8.3 name or label bytes (code page 936 on the disk) in this
    /// character set.
    virtual void appendShortName(std::string_view bytes, std::string& out) const = 0;
    /// The terminal cells that text, in this character set, takes.
    virtual std::size_t cells(std::string_view text) const = 0;
    /// True when the disk's code-page bytes (8.3 names, labels) are text in
    /// this character set as they are, and are written unconverted.
    virtual bool nativeCodePage() const = 0;
    /// Appends disk text in this character set to out, made safe for a
    /// terminal: no control character (and nothing a terminal could take
    /// for one) is appended as it is.
    virtual void appendTerminalSafe(std::string_view text, std::string& out) const = 0;
    /// True when a character may take several bytes, which '?' in a pattern
    /// must take as one.
    virtual bool multiByteCharacters() const = 0;
    /// True when a typed text (a path, a current directory) is valid in this
    /// character set.
    virtual bool validText(std::string_view text) const = 0;
    /// True for the classic output, byte for byte what the original program
    /// wrote (GBK): every 8.3 name upper case, the DOS messages. Otherwise
    /// (UTF-8) an 8.3 name without a long name comes in the case its entry's
    /// flags ask for ("notes.txt" as mtools and Windows write it), and
    /// messages are in plain words.
    virtual bool classicOutput() const = 0;
    /// True when names are kept in UTF-8 too, exactly, for a form written
    /// in UTF-8 while the run reads and matches in this set (JSON in a GBK
    /// run): EntryRecord::utf8Name and the paths' UTF-8 forms.
    bool keepsUtf8() const { return keepsUtf8_; }

protected:
    explicit NameEncoder(bool keepsUtf8 = false) : keepsUtf8_(keepsUtf8) {}

private:
    bool keepsUtf8_;
};

/// True when text is UTF-8 throughout (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);

/// GBK (code page 936) through the built-in table: code points below 80h are
/// ASCII, those without a mapping become '_', and one above FFFFh becomes
/// "__" (one '_' for each of the two units it took on the disk). 8.3 names
/// are GBK already; a byte is a cell. On a terminal, bytes below 20h are
/// dropped, and a byte from 80h on that does not begin a GBK pair (lead
/// 81h-FEh, trail 40h-FEh but 7Fh) becomes '?', so that no C1 control (9Bh
/// is CSI) reaches a terminal that would obey it; DEL never reaches it. '?'
/// takes one byte, as it always did in this set. For a terminal whose
/// locale says nothing of GBK (C, POSIX), asciiTerminal shows every byte
/// from 80h on as '?' (a pair as two: the columns stay).
class GbkEncoder final : public NameEncoder {
public:
    explicit GbkEncoder(bool asciiTerminal = false, bool keepsUtf8 = false)
        : NameEncoder(keepsUtf8), asciiTerminal_(asciiTerminal) {}
    void append(std::span<const char32_t> text, std::string& out) const override;
    void appendShortName(std::string_view bytes, std::string& out) const override { out.append(bytes); }
    std::size_t cells(std::string_view text) const override { return text.size(); }
    bool nativeCodePage() const override { return true; }
    void appendTerminalSafe(std::string_view text, std::string& out) const override;
    bool multiByteCharacters() const override { return false; }
    bool validText(std::string_view) const override { return true; }
    bool classicOutput() const override { return true; }

private:
    bool asciiTerminal_;
};

/// UTF-8: every code point as it is; 8.3 names through the GBK table run
/// backwards (a byte that begins no mapped pair becomes U+FFFD); cells by
/// cellWidth. On a terminal every C0 and C1 control, DEL, and bidirectional
/// override or isolate (202Ah-202Eh, 2066h-2069h) becomes '?'.
class Utf8Encoder final : public NameEncoder {
public:
    void append(std::span<const char32_t> text, std::string& out) const override;
    void appendShortName(std::string_view bytes, std::string& out) const override;
    std::size_t cells(std::string_view text) const override;
    bool nativeCodePage() const override { return false; }
    void appendTerminalSafe(std::string_view text, std::string& out) const override;
    bool multiByteCharacters() const override { return true; }
    bool validText(std::string_view text) const override { return isValidUtf8(text); }
    bool classicOutput() const override { return false; }
};

/// The code point of the GBK pair lead, trail, or 0 when it maps to none.
char32_t gbkPairCodePoint(std::uint8_t lead, std::uint8_t trail);
/// Appends the UTF-8 form of c (at most 10FFFFh) to out.
void appendUtf8(char32_t c, std::string& out);
/// The code point at the front of text and its length in bytes; invalid
/// UTF-8 gives U+FFFD and length 1 (never 0 while text is not empty).
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text);
/// Appends the code points of UTF-8 text to out (invalid bytes as U+FFFD).
void appendCodePoints(std::string_view text, std::u32string& out);
/// Terminal cells of a code point, from the Unicode Character Database
/// (tools/gen_cell_widths.py): 2 for East Asian wide and full-width
/// characters and emoji, 0 for combining marks, format characters and
/// joining jamo, 1 for the rest (a control too: the screen shows it as one
/// '?').
int cellWidth(char32_t c);

/// One or two GBK bytes for a code point at or below FFFFh; returns how many.
int gbkBytes(char32_t codePoint, char* out);

/// The encoders of the two modes, and GBK for a terminal of the C locale.
const NameEncoder& gbkEncoder();
const NameEncoder& gbkAsciiTerminalEncoder();
/// GBK for reading and matching, with every name kept in UTF-8 too: the run
/// of a form written in UTF-8 (JSON) where the user types GBK.
const NameEncoder& gbkKeepingUtf8Encoder();
const NameEncoder& utf8Encoder();
