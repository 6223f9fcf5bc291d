#include "listing/held_entries.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

void HeldEntries::add(const EntryRecord& e, const CaseFold& fold, bool byName) {
    Held h;
    h.size = e.size;
    // Offsets of 32 bits: a directory's texts stay far below 4 GB (an exFAT
    // directory is at most 256 MB), but a wrap would mix names up.
    if (text_.size() > std::numeric_limits<std::uint32_t>::max() - 4096) {
        throw std::bad_alloc();
    }
    h.text = static_cast<std::uint32_t>(text_.size());
    h.firstCluster = e.firstCluster;
    h.modified = e.modified;
    h.created = e.created;
    h.accessed = e.accessed;
    h.shortRaw = e.shortRaw;
    h.shortNameLength = e.shortNameLength;
    h.shortBaseLength = e.shortBaseLength;
    h.shortExtOffset = e.shortExtOffset;
    h.shortExtLength = e.shortExtLength;
    h.attributes = e.attributes;
    const std::string_view shortName(e.shortName, e.shortNameLength);
    const bool nameIsShort = !e.hasLongName && !shortName.empty() && e.name == shortName;
    const bool fieldsAreRaw =
        e.shortExtOffset == 8 && e.shortExtLength <= 3 && std::memcmp(e.shortFields, e.shortRaw.data(), 11) == 0;
    h.flags = static_cast<std::uint8_t>((e.dotEntry ? kDot : 0) | (e.deleted ? kDeleted : 0) |
                                        (e.hasLongName ? kLongName : 0) | (e.hasShortName ? kShortName : 0) |
                                        (e.hasExtension ? kExtension : 0) | (e.accessedTime ? kAccessedTime : 0) |
                                        (nameIsShort ? kNameIsShortName : 0) | (fieldsAreRaw ? kFieldsAreRaw : 0));
    h.nameLength = static_cast<std::uint16_t>(nameIsShort ? 0 : e.name.size());
    h.utf8Length = static_cast<std::uint16_t>(e.utf8Name.size());
    h.unitCount = static_cast<std::uint8_t>(std::min<std::size_t>(e.nameUnits.size(), 255));
    if (!nameIsShort) {
        text_.append(e.name);
    }
    text_.append(e.utf8Name);
    // The 8.3 display form is its fields without their trailing blanks,
    // joined by a dot: made again from them, not held.
    text_.append(e.shortFields, fieldsLength(h));
    for (std::size_t i = 0; i < h.unitCount; ++i) {
        text_ += static_cast<char>(e.nameUnits[i]);
        text_ += static_cast<char>(e.nameUnits[i] >> 8);
    }
    h.foldedLength = 0;
    if (byName) {
        scratch_.assign(e.name);
        fold.upper(scratch_);
        h.foldedLength = static_cast<std::uint16_t>(scratch_.size());
        text_.append(scratch_);
    }
    held_.push_back(h);
}

std::string_view HeldEntries::folded(const Held& h) const {
    const std::size_t at = h.text + h.nameLength + h.utf8Length + fieldsLength(h) + 2 * std::size_t{h.unitCount};
    return std::string_view(text_).substr(at, h.foldedLength);
}

const std::vector<std::uint32_t>& HeldEntries::sorted(const EntryOrder& order) {
    index_.resize(held_.size());
    std::iota(index_.begin(), index_.end(), 0u);
    const auto facts = [](const Held& h) {
        return orderFacts((h.flags & kDot) != 0, h.attributes, h.size, h.modified);
    };
    std::stable_sort(index_.begin(), index_.end(), [&](std::uint32_t x, std::uint32_t y) {
        const Held& a = held_[x];
        const Held& b = held_[y];
        return orderedBefore(order, facts(a), facts(b), [&](char letter) {
            const int c = letter == 'N' ? folded(a).compare(folded(b))
                                        : extensionOf(folded(a)).compare(extensionOf(folded(b)));
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        });
    });
    return index_;
}

void HeldEntries::restore(std::uint32_t i, EntryRecord& out) const {
    const Held& h = held_[i];
    const char* p = text_.data() + h.text;
    const char* name = p;
    p += h.nameLength;
    out.utf8Name.assign(p, h.utf8Length);
    p += h.utf8Length;
    if ((h.flags & kFieldsAreRaw) != 0) {
        std::memcpy(out.shortFields, h.shortRaw.data(), 11);
    } else {
        std::memcpy(out.shortFields, p, fieldsLength(h));
    }
    p += fieldsLength(h);
    out.shortBaseLength = h.shortBaseLength;
    out.shortExtOffset = h.shortExtOffset;
    out.shortExtLength = h.shortExtLength;
    // The 8.3 forms from the fields, with NUL bytes after them up to the
    // 16th, as the reader makes them.
    std::memset(out.shortName, 0, 16);
    std::memset(out.matchName, 0, 16);
    const bool extension = (h.flags & kExtension) != 0;
    if (h.shortNameLength != 0) {
        std::string_view base = out.shortBase();
        std::string_view ext = out.shortExt();
        while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
        while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
        char* s = std::copy(base.begin(), base.end(), out.shortName);
        char* m = std::copy(base.begin(), base.end(), out.matchName);
        *m++ = '.';
        if (extension) {
            *s++ = '.';
            s = std::copy(ext.begin(), ext.end(), s);
            m = std::copy(ext.begin(), ext.end(), m);
        }
        *s = 0;
        *m = 0;
    }
    out.shortNameLength = h.shortNameLength;
    if ((h.flags & kNameIsShortName) != 0) {
        out.name.assign(out.shortName, h.shortNameLength);
    } else {
        out.name.assign(name, h.nameLength);
    }
    out.nameUnits.resize(h.unitCount);
    for (std::size_t k = 0; k < h.unitCount; ++k) {
        out.nameUnits[k] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[2 * k]) |
                                                      (static_cast<std::uint8_t>(p[2 * k + 1]) << 8));
    }
    out.hasExtension = extension;
    out.hasLongName = (h.flags & kLongName) != 0;
    out.hasShortName = (h.flags & kShortName) != 0;
    out.shortRaw = h.shortRaw;
    out.attributes = h.attributes;
    out.dotEntry = (h.flags & kDot) != 0;
    out.size = h.size;
    out.modified = h.modified;
    out.created = h.created;
    out.accessed = h.accessed;
    out.accessedTime = (h.flags & kAccessedTime) != 0;
    out.firstCluster = h.firstCluster;
    out.dataLength = 0;  // what opening a directory needs: no sink opens one
    out.contiguous = false;
    out.deleted = (h.flags & kDeleted) != 0;
}

void HeldEntries::clear() {
    held_.clear();
    text_.clear();
}
