#pragma once
// SharedString: a reference-counted, NUL-terminated 8-bit text.
//
// A value is one pointer to the first text byte of a heap block laid out as
//   [count:16][length:16][text...][NUL]
// so copies share the block and cost one increment. A null pointer is the
// empty string. There is no copy-on-write: a holder may change the text in
// place and every sharer sees it; after a change that shortens the text the
// holder builds a new string from it before the length is used again.

#include <cstddef>
#include <cstdint>

class SharedString {
public:
    /// Longest text a block can hold: length + 5 must fit 16 bits.
    static constexpr std::size_t kMaxLength = 65530;

    SharedString() noexcept = default;
    /// A null text gives the null value; otherwise a new block with count 1.
    /// Texts longer than kMaxLength are cut to kMaxLength bytes.
    SharedString(const char* text);  // NOLINT: implicit by design, like a text literal
    /// A new block holding the n bytes at first and a NUL.
    SharedString(const char* first, std::size_t n);
    SharedString(const SharedString& other) noexcept;
    SharedString(SharedString&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    SharedString& operator=(const SharedString& other) noexcept;
    SharedString& operator=(SharedString&& other) noexcept;
    ~SharedString() { release(); }

    /// The text; never null (the null value gives a static empty text).
    const char* text() const noexcept { return p_ ? p_ : ""; }
    /// The writable text of the block, or null for the null value.
    char* data() noexcept { return p_; }
    /// The stored length; 0 for the null value.
    std::uint16_t length() const noexcept;
    /// True when the first text byte is NUL (both empty representations).
    bool empty() const noexcept { return p_ == nullptr || p_[0] == 0; }
    bool isNull() const noexcept { return p_ == nullptr; }

    /// Number of values sharing this block (0 for null); for tests.
    std::uint16_t refCount() const noexcept;
    /// Identity of the block (null for the null value); for tests.
    const void* block() const noexcept { return p_; }

    /// left + right: shares left when right is empty, copies right when left
    /// is empty, otherwise a new block of both (lengths from the headers).
    friend SharedString operator+(const SharedString& left, const SharedString& right);
    SharedString& operator+=(const SharedString& right);

private:
    static char* allocateBlock(std::size_t length);
    void retain() noexcept;
    void release() noexcept;

    char* p_ = nullptr;
};
