#include "base/shared_string.h"

#include <cstdlib>
#include <cstring>

#include "base/output.h"

namespace {

constexpr std::size_t kHeader = 4;

std::uint16_t load16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void store16(char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

char* SharedString::allocateBlock(std::size_t length) {
    // No caller can handle a failed construction, so running out of memory
    // ends the program here with a plain message.
    char* block = static_cast<char*>(std::malloc(length + kHeader + 1));
    if (block == nullptr) {
        outOfMemory();
    }
    store16(block, 1);
    store16(block + 2, static_cast<std::uint16_t>(length));
    block[kHeader + length] = 0;
    return block + kHeader;
}

SharedString::SharedString(const char* text) {
    if (text == nullptr) {
        return;
    }
    std::size_t n = std::strlen(text);
    if (n > kMaxLength) {
        n = kMaxLength;
    }
    p_ = allocateBlock(n);
    std::memcpy(p_, text, n);
}

SharedString::SharedString(const char* first, std::size_t n) {
    if (n > kMaxLength) {
        n = kMaxLength;
    }
    p_ = allocateBlock(n);
    if (n != 0) {
        std::memcpy(p_, first, n);
    }
}

SharedString::SharedString(const SharedString& other) noexcept : p_(other.p_) { retain(); }

SharedString& SharedString::operator=(const SharedString& other) noexcept {
    // Take the new share before giving up the old one, so a self-assignment
    // never frees a block still in use.
    char* incoming = other.p_;
    if (incoming != nullptr) {
        SharedString keep(other);
        release();
        p_ = keep.p_;
        keep.p_ = nullptr;
        return *this;
    }
    release();
    p_ = nullptr;
    return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
    if (this != &other) {
        release();
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

std::uint16_t SharedString::length() const noexcept { return p_ ? load16(p_ - 2) : 0; }

std::uint16_t SharedString::refCount() const noexcept { return p_ ? load16(p_ - kHeader) : 0; }

void SharedString::retain() noexcept {
    if (p_ == nullptr) {
        return;
    }
    std::uint16_t count = load16(p_ - kHeader);
    if (count == 0xFFFF) {
        // The 16-bit count is full: this holder gets a private copy instead.
        std::uint16_t n = load16(p_ - 2);
        char* copy = allocateBlock(n);
        std::memcpy(copy, p_, n);
        p_ = copy;
        return;
    }
    store16(p_ - kHeader, static_cast<std::uint16_t>(count + 1));
}

void SharedString::release() noexcept {
    if (p_ == nullptr) {
        return;
    }
    std::uint16_t count = load16(p_ - kHeader);
    if (count <= 1) {
        std::free(p_ - kHeader);
    } else {
        store16(p_ - kHeader, static_cast<std::uint16_t>(count - 1));
    }
    p_ = nullptr;
}

SharedString operator+(const SharedString& left, const SharedString& right) {
    if (right.empty()) {
        return left;
    }
    if (left.empty()) {
        return SharedString(right.text(), right.length());
    }
    std::size_t ln = left.length();
    std::size_t rn = right.length();
    if (ln + rn > SharedString::kMaxLength) {
        // Over the block limit the right side is cut; no path of this
        // program comes near it.
        rn = ln >= SharedString::kMaxLength ? 0 : SharedString::kMaxLength - ln;
        ln = ln > SharedString::kMaxLength ? SharedString::kMaxLength : ln;
    }
    SharedString result;
    result.p_ = SharedString::allocateBlock(ln + rn);
    std::memcpy(result.p_, left.p_, ln);
    std::memcpy(result.p_ + ln, right.p_, rn);
    return result;
}

SharedString& SharedString::operator+=(const SharedString& right) {
    *this = *this + right;
    return *this;
}
