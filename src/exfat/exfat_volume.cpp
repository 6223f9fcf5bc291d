#include "exfat/exfat_volume.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/little_endian.h"
#include "exfat/exfat_directory.h"

namespace {

/// An up-case table maps 65,536 units; compressed it is shorter.
constexpr std::uint64_t kMaxUpcaseBytes = 2 * 65536;

std::uint32_t tableChecksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : bytes) {
        sum = ((sum & 1u) != 0 ? 0x80000000u : 0u) + (sum >> 1) + b;
    }
    return sum;
}

}  // namespace

std::unique_ptr<ExfatVolume> ExfatVolume::mount(std::unique_ptr<DiskBacking> disk, PendingError& errors,
                                                const NameEncoder& encoder, const std::uint8_t* sector0,
                                                VolumeNotes notes) {
    auto volume = std::make_unique<ExfatVolume>(std::move(disk), errors, encoder, std::move(notes));
    return volume->load(sector0) ? std::move(volume) : nullptr;
}

ExfatVolume::ExfatVolume(std::unique_ptr<DiskBacking> disk, PendingError& errors, const NameEncoder& encoder,
                         VolumeNotes notes)
    : disk_(std::move(disk)), errors_(errors), encoder_(encoder), notes_(std::move(notes)), cache_(*disk_, errors) {}

void ExfatVolume::note(const char* format, ...) {
    if (!notes_) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    notes_(text);
}

bool ExfatVolume::load(const std::uint8_t* sector0) {
    const BootRegionResult region = readBootRegion(cache_, sector0);
    if (!region.layout) {
        errors_.reportText("File System unknown or damaged.");
        return false;
    }
    layout_ = *region.layout;
    fatWindows_.place(layout_.fatUnit(), std::uint64_t{layout_.fatLength} << (layout_.bytesPerSectorShift - 9), 0);
    if (region.mainFailed) {
        note("exFAT: the main boot region is damaged; the backup boot region is used");
    }
    readRootMetadata();
    return true;
}

std::unique_ptr<Directory> ExfatVolume::openRoot() {
    return std::make_unique<ExfatDirectory>(*this, layout_.rootCluster, false, 0);
}

std::unique_ptr<Directory> ExfatVolume::openDirectory(const EntryRecord& e) {
    return std::make_unique<ExfatDirectory>(*this, e.firstCluster, e.contiguous, e.dataLength);
}

std::unique_ptr<WalkScope> ExfatVolume::beginWalk(std::span<const std::uint64_t> entered) {
    return std::make_unique<ExfatWalk>(*this, entered);
}

// The label, the allocation bitmap in use and the up-case table, from the
// critical entries of the root (the first of each kind counts).
void ExfatVolume::readRootMetadata() {
    ExfatSlots root(*this, layout_.rootCluster, false, 0);
    bool labelSeen = false;
    bool upcaseSeen = false;
    std::uint32_t bitmaps = 0;
    const unsigned wantedBitmap = layout_.activeFat();
    for (std::uint32_t i = 0;; ++i) {
        const std::uint8_t* e = root.at(i);
        if (e == nullptr || e[0] == XENTRY_END) {
            break;
        }
        if (e[0] == XENTRY_LABEL && !labelSeen) {
            labelSeen = true;
            std::array<std::uint16_t, 11> units{};
            const std::size_t n = std::min<std::size_t>(e[1], units.size());
            for (std::size_t k = 0; k < n; ++k) units[k] = load16(e + 2 + 2 * k);
            char32_t text[11];
            const std::size_t count = decodeUtf16(std::span(units.data(), n), text);
            encoder_.append(std::span(text, count), label_.text);
            if (encoder_.keepsUtf8()) {
                utf8Encoder().append(std::span(text, count), label_.utf8);
                while (!label_.utf8.empty() && label_.utf8.back() == ' ') label_.utf8.pop_back();
            }
            while (!label_.text.empty() && label_.text.back() == ' ') label_.text.pop_back();
            label_.fillAfter = true;
        } else if (e[0] == XENTRY_BITMAP && bitmaps < 2) {
            // BitmapFlags bit 0 says which FAT the bitmap goes with.
            if ((e[1] & 1u) == wantedBitmap || bitmapCluster_ == 0) {
                bitmapCluster_ = load32(e + 20);
                bitmapLength_ = load64(e + 24);
            }
            ++bitmaps;
        } else if (e[0] == XENTRY_UPCASE && !upcaseSeen) {
            upcaseSeen = true;
            loadUpcaseTable(load32(e + 20), load64(e + 24), load32(e + 4));
        }
        if (labelSeen && upcaseSeen && bitmaps == layout_.fatCount) {
            break;
        }
    }
    // The first run of the root, which its listing would read again.
    const SectorSpan head = root.run();
    if (head.data != nullptr) {
        rootHead_.assign(head.data, head.data + std::size_t{head.count} * kSectorSize);
        rootHeadFirst_ = head.first;
        rootHeadUnits_ = head.count;
    }
    // A volume without a usable table still folds the 128 mandatory ASCII
    // mappings, which the default fold is.
    if (!upcaseSeen) {
        note("exFAT: no up-case table; names are matched with ASCII case folding");
    }
    // A failure reading the root is the listing's to report.
    errors_.clear();
}

bool ExfatVolume::readContiguous(std::uint32_t first, std::uint64_t length, std::vector<std::uint8_t>& out) {
    const std::uint64_t clusterBytes = layout_.clusterBytes();
    const std::uint64_t clusters = (length + clusterBytes - 1) / clusterBytes;
    if (length == 0 || !layout_.validCluster(first) || clusters > layout_.clusterCount - (first - 2)) {
        return false;
    }
    const auto units = static_cast<std::uint32_t>((length + kSectorSize - 1) / kSectorSize);
    out.resize(std::size_t{units} * kSectorSize);
    if (cache_.readSome(out.data(), layout_.clusterUnit(first), units) != units) {
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

void ExfatVolume::loadUpcaseTable(std::uint32_t firstCluster, std::uint64_t length, std::uint32_t checksum) {
    std::vector<std::uint8_t> bytes;
    if (length > kMaxUpcaseBytes || length % 2 != 0 || !readContiguous(firstCluster, length, bytes) ||
        tableChecksum(bytes) != checksum) {
        note("exFAT: the up-case table is damaged; names are matched with ASCII case folding");
        return;
    }
    // Compressed runs: FFFFh then a count of characters that map to themselves.
    std::vector<std::uint16_t> table(65536);
    std::size_t c = 0;
    for (std::size_t i = 0; i + 1 < bytes.size() && c < table.size(); i += 2) {
        const std::uint16_t unit = load16(bytes.data() + i);
        if (unit == 0xFFFF && i + 3 < bytes.size()) {
            i += 2;
            for (std::size_t n = load16(bytes.data() + i); n > 0 && c < table.size(); --n, ++c) {
                table[c] = static_cast<std::uint16_t>(c);
            }
            continue;
        }
        table[c] = unit;
        ++c;
    }
    for (; c < table.size(); ++c) {
        table[c] = static_cast<std::uint16_t>(c);
    }
    // Every table must map a-z to A-Z and every other code point below 80h
    // to itself: one that does not (a checksum proves only that it was
    // written so) is damaged, and could fold a pattern's syntax.
    for (std::uint16_t a = 0; a < 0x80; ++a) {
        if (table[a] != (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a)) {
            note("exFAT: the up-case table breaks the ASCII mappings; names are matched with ASCII case folding");
            return;
        }
    }
    fold_ = CaseFold(table, encoder_);
}

std::uint32_t ExfatVolume::fatEntry(std::uint32_t n) {
    const std::uint8_t* p = fatWindows_.read(std::uint64_t{n} * 4, 4);
    return p != nullptr ? load32(p) : 0xFFFFFFFFu;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
std::uint64_t countSetBits(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        count += static_cast<std::uint64_t>(std::popcount(v));
    }
    for (; i < bytes; ++i) {
        count += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(p[i])));
    }
    return count;
}

}  // namespace

// The clear bits of the bitmap for clusters 2 to N + 1, read from its start
// in large requests straight from the disk; bits past the last cluster do
// not count. A bitmap that is missing, too short or outside the heap counts
// nothing.
bool ExfatVolume::bitmapUsable() const {
    const ExfatLayout& l = layout_;
    const std::uint64_t needBytes = (std::uint64_t{l.clusterCount} + 7) / 8;
    const std::uint64_t clusterBytes = l.clusterBytes();
    const std::uint64_t spanClusters = (needBytes + clusterBytes - 1) / clusterBytes;
    return bitmapCluster_ != 0 && bitmapLength_ >= needBytes && l.validCluster(bitmapCluster_) &&
           spanClusters <= l.clusterCount - (bitmapCluster_ - 2);
}

FreeSpace ExfatVolume::freeSpace() {
    const ExfatLayout& l = layout_;
    const std::uint64_t needBytes = (std::uint64_t{l.clusterCount} + 7) / 8;
    if (!bitmapUsable()) {
        return FreeSpace{0, FreeSpace::Source::noBitmap, 0};
    }
    const std::uint64_t first = l.clusterUnit(bitmapCluster_);
    const auto units = static_cast<std::uint32_t>((needBytes + kSectorSize - 1) / kSectorSize);
    std::vector<std::uint8_t> buffer(std::size_t{std::min(units, kScanUnits)} * kSectorSize);
    std::uint64_t used = 0;
    std::uint64_t done = 0;  // units counted
    while (done < units) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(units - done, kScanUnits));
        std::uint16_t code = 0;
        std::uint32_t got = disk_->readSectors(first + done, want, buffer.data(), code);
        bool failed = false;
        if (got < want) {
            // Once more through the cache, which reports the failure.
            failed = !cache_.read(buffer.data() + std::size_t{got} * kSectorSize, first + done + got, 1);
            got += failed ? 0 : 1;
        }
        const std::uint64_t bytes = std::min<std::uint64_t>(std::uint64_t{got} * kSectorSize, needBytes - done * kSectorSize);
        std::uint64_t whole = bytes;
        if (done * kSectorSize + bytes == needBytes && l.clusterCount % 8 != 0) {
            // The last byte's bits past the last cluster are not counted.
            --whole;
            const unsigned bits = l.clusterCount % 8;
            used += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(buffer[whole] & ((1u << bits) - 1))));
        }
        used += countSetBits(buffer.data(), static_cast<std::size_t>(whole));
        done += got;
        if (failed) {
            // What could not be read counts as used.
            used += l.clusterCount - std::min<std::uint64_t>(l.clusterCount, done * kSectorSize * 8);
            break;
        }
    }
    const std::uint64_t freeClusters = l.clusterCount - std::min<std::uint64_t>(used, l.clusterCount);
    return FreeSpace{freeClusters * l.clusterBytes(), FreeSpace::Source::bitmap, static_cast<std::uint32_t>(freeClusters)};
}

std::uint32_t ExfatVolume::freeUntil(std::uint32_t first, std::uint32_t end) {
    const ExfatLayout& l = layout_;
    if (!l.validCluster(first) || !bitmapUsable()) {
        return first;
    }
    end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, std::uint64_t{l.clusterCount} + 2));
    const std::uint64_t bitmapUnit = l.clusterUnit(bitmapCluster_);
    std::uint8_t unit[kSectorSize];
    std::uint32_t c = first;
    while (c < end) {
        const std::uint64_t bit = std::uint64_t{c} - 2;
        // Without a pending error: what cannot be read is not known to be free.
        if (readSomeUnits(unit, bitmapUnit + bit / 8 / kSectorSize, 1) != 1) {
            return c;
        }
        // The bits of this unit from c on, up to end.
        const std::uint64_t unitEnd = std::min<std::uint64_t>((bit / 8 / kSectorSize + 1) * kSectorSize * 8, std::uint64_t{end} - 2);
        for (std::uint64_t b = bit; b < unitEnd; ++b) {
            const std::uint8_t byte = unit[b / 8 % kSectorSize];
            if (b % 8 == 0 && byte == 0 && b + 8 <= unitEnd) {
                b += 7;  // eight free clusters at once
                continue;
            }
            if (((byte >> (b % 8)) & 1u) != 0) {
                return static_cast<std::uint32_t>(b + 2);
            }
        }
        c = static_cast<std::uint32_t>(unitEnd + 2);
    }
    return end;
}
