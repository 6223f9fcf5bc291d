/*
 * Packs entries into records of varying length inside blocks of a MB, sorts small pairs of key and
 * place instead of the records, and rebuilds a whole entry on demand. add appends a record; sorted
 * walks the blocks, gives each record a packed key, sorts by it and settles ties by the full
 * comparison; restore unpacks the record at a place sorted gave. add, recordLength and restore
 * share one byte layout and must change together. The span sorted returns lies in placed_, so it
 * lasts only until the next sorted or clear.
 */
#include "listing/held_entries.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

// Copied out rather than read through a cast pointer: the texts have odd lengths, so a record can
// begin at an address not aligned for Held.
HeldEntries::Held HeldEntries::fixedPart(const char* record) {
    Held h;
    std::memcpy(&h, record, sizeof h);
    return h;
}

void HeldEntries::add(const EntryRecord& e) {
    Held h;
    h.size = e.size;
    h.firstCluster = e.firstCluster;
    h.modified = e.modified;
    h.created = e.created;
    h.accessed = e.accessed;
    h.attributes = e.attributes;
    static constexpr std::array<std::uint8_t, 11> kNoRaw = {};
    // False when the 8.3 values tested here are those restore sets by itself for a record without
    // the part, so nothing needs to be stored for them.
    const bool shortPart = e.shortNameLength != 0 || e.shortBaseLength != 0 || e.shortExtLength != 0 ||
                           e.shortExtOffset != 8 || e.shortRaw != kNoRaw;
    const bool fieldsAreRaw =
        e.shortExtOffset == 8 && e.shortExtLength <= 3 && std::memcmp(e.shortFields, e.shortRaw.data(), 11) == 0;
    // 0 tells restore to copy the fields from the raw bytes; otherwise this is how many field
    // bytes follow, such as 8 + 3 = 11. It counts towards the record's length only when kShortPart
    // is set.
    h.shortFieldsLength = static_cast<std::uint8_t>(fieldsAreRaw ? 0 : std::size_t{e.shortExtOffset} + e.shortExtLength);
    h.flags = static_cast<std::uint8_t>((e.dotEntry ? kDot : 0) | (e.deleted ? kDeleted : 0) |
                                        (e.hasLongName ? kLongName : 0) | (e.hasShortName ? kShortName : 0) |
                                        (e.hasExtension ? kExtension : 0) | (e.accessedTime ? kAccessedTime : 0) |
                                        (shortPart ? kShortPart : 0));
    // Lengths are cut to what their fields can hold, and the copies below use the cut lengths, so
    // an overlong name is shortened and the record stays consistent.
    h.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(e.name.size(), 65535));
    h.utf8Length = static_cast<std::uint16_t>(std::min<std::size_t>(e.utf8Name.size(), 65535));
    h.unitCount = static_cast<std::uint8_t>(std::min<std::size_t>(e.nameUnits.size(), 255));
    // Needs the flags and all four lengths set above, since the length is worked out from them.
    const std::size_t length = recordLength(h);
    // Places of 32 bits: a directory's records stay far below 4 GB (an
    // exFAT directory is at most 256 MB), but a wrap would mix them up.
    if (blocks_.empty() || kBlock - blockUsed_.back() < length) {
        // A place has 20 bits for the offset and so 12 for the block: 4096 blocks at most.
        if (blocks_.size() >= (std::size_t{1} << (32 - kBlockShift))) {
            throw std::bad_alloc();
        }
        // A record never spans two blocks: the largest possible, about 132,000 bytes, fits an
        // empty one. What is left at the end of the previous block stays unused.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        blockUsed_.push_back(0);
    }
    char* p = blocks_.back().get() + blockUsed_.back();
    blockUsed_.back() += length;
    std::memcpy(p, &h, sizeof h);
    p += sizeof h;
    p = std::copy_n(e.name.data(), h.nameLength, p);
    p = std::copy_n(e.utf8Name.data(), h.utf8Length, p);
    if (shortPart) {
        p = std::copy_n(reinterpret_cast<const char*>(e.shortRaw.data()), 11, p);
        *p++ = static_cast<char>(e.shortNameLength);
        *p++ = static_cast<char>(e.shortBaseLength);
        *p++ = static_cast<char>(e.shortExtOffset);
        *p++ = static_cast<char>(e.shortExtLength);
        // The 8.3 display forms are made again from the fields, not held.
        p = std::copy_n(e.shortFields, h.shortFieldsLength, p);
    }
    // Low byte first, as restore joins them: 0x0142 is held as 42 01.
    for (std::size_t i = 0; i < h.unitCount; ++i) {
        *p++ = static_cast<char>(e.nameUnits[i]);
        *p++ = static_cast<char>(e.nameUnits[i] >> 8);
    }
    ++count_;
    dots_ += e.dotEntry ? 1 : 0;
}

// By key, stably (they are in the disk's order), eleven bits of the key at
// a time from the lowest: six passes over the entries where a comparison
// sort would take twenty, and none for digits every key shares (the high
// bits of sizes, most of dates).
void HeldEntries::sortByKey(std::span<Placed> placed) {
    if (placed.size() < 2) {
        return;
    }
    constexpr unsigned kBits = 11;
    // Rounded up: (64 + 10) / 11 = 6 digits, the highest of them only 9 bits wide.
    constexpr unsigned kDigits = (64 + kBits - 1) / kBits;
    constexpr std::size_t kValues = std::size_t{1} << kBits;
    const auto digit = [](std::uint64_t key, unsigned d) { return (key >> (kBits * d)) & (kValues - 1); };
    // One reading of the entries counts all six digits, because moving entries about does not
    // change how often a digit occurs.
    std::vector<std::array<std::uint32_t, kValues>> counts(kDigits);
    for (const Placed& p : placed) {
        for (unsigned d = 0; d < kDigits; ++d) {
            ++counts[d][digit(p.key, d)];
        }
    }
    std::span<Placed> from = placed;
    bool inBuffer = false;
    for (unsigned d = 0; d < kDigits; ++d) {
        std::array<std::uint32_t, kValues>& count = counts[d];
        // Any key serves for this test, and placed holds every entry even while the newest order
        // is in the buffer.
        if (count[digit(placed.front().key, d)] == placed.size()) {
            continue;  // every key has this digit
        }
        // Only the first pass that moves entries can grow the buffer. from is still placed then,
        // so the resize leaves no span in use dangling.
        if (buffer_.size() < placed.size()) {
            buffer_.resize(placed.size());
        }
        const std::span<Placed> to = inBuffer ? placed : std::span<Placed>(buffer_.data(), placed.size());
        std::uint32_t sum = 0;
        // Counts become starting positions: 2, 0, 3 turn into 0, 2, 2.
        for (std::uint32_t& c : count) {
            const std::uint32_t n = c;
            c = sum;  // now where the digit's entries begin
            sum += n;
        }
        // Entries of the same digit are placed in the order they are read, which keeps the work of
        // the lower digits and makes the whole sort stable.
        for (const Placed& p : from) {
            to[count[digit(p.key, d)]++] = p;
        }
        from = to;
        inBuffer = !inBuffer;
    }
    // After an odd number of passes the result is in the buffer and has to come back, since the
    // caller looks at placed.
    if (inBuffer) {
        std::copy(from.begin(), from.end(), placed.begin());
    }
}

std::span<const HeldEntries::Placed> HeldEntries::sorted(const EntryOrder& order, const CaseFold& fold) {
    bool byName = false;
    bool byExtension = false;
    // Folding names is needed only for a key N or E; without one, words stays zero for every
    // entry.
    for (const EntryOrder::Key& key : order.keys) {
        byName = byName || key.letter == 'N' || key.letter == 'E';
        byExtension = byExtension || key.letter == 'E';
    }
    // Exactly the room needed, once: "." and ".." first in the disk's
    // order, then the rest by their packed keys.
    placed_.resize(count_);
    // dot and other fill their two parts from the front, so dots_ must be exactly the number of
    // records flagged kDot.
    const std::size_t dots = dots_;
    std::size_t dot = 0;
    std::size_t other = dots;
    NameKeyWords words{};
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const char* block = blocks_[b].get();
        for (std::size_t at = 0; at < blockUsed_[b];) {
            const Held h = fixedPart(block + at);
            // Block number above, offset below: block 2, offset 40 gives 2097192. recordAt takes
            // it apart again.
            const auto place = static_cast<std::uint32_t>((b << kBlockShift) | at);
            if ((h.flags & kDot) != 0) {
                placed_[dot++] = Placed{0, place};
            } else {
                if (byName) {
                    words = upperNameWords(std::string_view(block + at + sizeof h, h.nameLength), fold, scratchA_,
                                           byExtension);
                }
                placed_[other++] = Placed{packedOrderKey(order, factsOf(h), words), place};
            }
            at += recordLength(h);
        }
    }
    const auto rest = placed_.begin() + static_cast<std::ptrdiff_t>(dots);
    sortByKey(std::span<Placed>(rest, placed_.end()));
    if (packedKeyIsWhole(order)) {
        return placed_;  // equal keys are equal entries: they keep the disk's order
    }
    // Entries of equal keys, in the disk's order, by the whole order: names
    // past their first eight bytes, keys the packed one had no room for.
    const auto before = [&](const Placed& x, const Placed& y) {
        const char* recordA = recordAt(x.at);
        const char* recordB = recordAt(y.at);
        const Held a = fixedPart(recordA);
        const Held b = fixedPart(recordB);
        return orderedBefore(order, factsOf(a), factsOf(b), [&](char letter) {
            return compareUpperNames(std::string_view(recordA + sizeof a, a.nameLength),
                                     std::string_view(recordB + sizeof b, b.nameLength), letter == 'E', fold,
                                     scratchA_, scratchB_);
        });
    };
    // Only runs of equal keys are sorted again: of the keys 3, 5, 5, 9 just the two 5s are
    // compared in full.
    for (auto run = rest; run != placed_.end();) {
        auto end = run + 1;
        while (end != placed_.end() && end->key == run->key) {
            ++end;
        }
        if (end - run > 1) {
            std::stable_sort(run, end, before);
        }
        run = end;
    }
    return placed_;
}

// Reads the parts in the order add wrote them, moving p past each one. at must be a place from
// sorted, with no clear since.
void HeldEntries::restore(std::uint32_t at, EntryRecord& out) const {
    const char* p = recordAt(at);
    const Held h = fixedPart(p);
    p += sizeof h;
    out.name.assign(p, h.nameLength);
    p += h.nameLength;
    out.utf8Name.assign(p, h.utf8Length);
    p += h.utf8Length;
    std::memset(out.shortName, 0, 16);
    std::memset(out.matchName, 0, 16);
    const bool extension = (h.flags & kExtension) != 0;
    if ((h.flags & kShortPart) != 0) {
        std::memcpy(out.shortRaw.data(), p, 11);
        out.shortNameLength = static_cast<std::uint8_t>(p[11]);
        out.shortBaseLength = static_cast<std::uint8_t>(p[12]);
        out.shortExtOffset = static_cast<std::uint8_t>(p[13]);
        out.shortExtLength = static_cast<std::uint8_t>(p[14]);
        p += kShortHeader;
        if (h.shortFieldsLength == 0) {
            std::memcpy(out.shortFields, out.shortRaw.data(), 11);
        } else {
            std::memcpy(out.shortFields, p, h.shortFieldsLength);
            p += h.shortFieldsLength;
        }
        // The 8.3 forms from the fields, with NUL bytes after them up to the
        // 16th, as the reader makes them.
        if (out.shortNameLength != 0) {
            std::string_view base = out.shortBase();
            std::string_view ext = out.shortExt();
            while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
            while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
            // The two forms differ when there is no extension: base README gives shortName
            // "README" but matchName "README.", as matchName gets its dot regardless.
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
    } else {
        // These are the values for which add leaves the 8.3 part out.
        out.shortRaw = {};
        out.shortNameLength = 0;
        out.shortBaseLength = 0;
        out.shortExtOffset = 8;
        out.shortExtLength = 0;
    }
    out.nameUnits.resize(h.unitCount);
    for (std::size_t k = 0; k < h.unitCount; ++k) {
        // Through uint8_t first, because char may be signed: a low byte of 0xE9 would otherwise
        // extend its sign over the high byte.
        out.nameUnits[k] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[2 * k]) |
                                                      (static_cast<std::uint8_t>(p[2 * k + 1]) << 8));
    }
    out.hasExtension = extension;
    out.hasLongName = (h.flags & kLongName) != 0;
    out.hasShortName = (h.flags & kShortName) != 0;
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
    blocks_.clear();
    blockUsed_.clear();
    count_ = 0;
    dots_ = 0;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<Placed>().swap(placed_);
    std::vector<Placed>().swap(buffer_);
}

std::size_t HeldEntries::bytesHeld() const {
    // Blocks count in full however little of them is used; the list of blocks and the scratch
    // strings are not counted.
    return blocks_.size() * kBlock + (placed_.capacity() + buffer_.capacity()) * sizeof(Placed);
}
