#include "exfat/exfat_directory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/little_endian.h"

std::uint16_t entrySetChecksum(std::span<const std::uint8_t> set) {
    // Rotate right, add: a chain of two instructions a byte, every set.
    const auto step = [](std::uint16_t sum, std::uint8_t b) {
        return static_cast<std::uint16_t>(std::rotr(sum, 1) + b);
    };
    std::uint16_t sum = 0;
    if (set.size() >= 4) {
        sum = step(step(sum, set[0]), set[1]);  // bytes 2 and 3 hold the checksum itself
    }
    const std::uint8_t* p = set.data();
    std::size_t i = 4;
    // Whole entries at a time, so that the loop costs nothing per byte.
    for (; i + kExfatSlot <= set.size(); i += kExfatSlot) {
#pragma GCC unroll 32
        for (std::size_t k = 0; k < kExfatSlot; ++k) {
            sum = step(sum, p[i + k]);
        }
    }
    for (; i < set.size(); ++i) {
        sum = step(sum, p[i]);
    }
    return sum;
}

ExfatWalk::ExfatWalk(ExfatVolume& volume, std::span<const std::uint64_t> entered) : volume_(volume) {
    entered_.insert(0);  // the root: never entered by a walk
    entered_.insert(entered.begin(), entered.end());
}

bool ExfatWalk::clustersFree(std::uint32_t first, std::uint32_t count) const {
    const ExfatLayout& l = volume_.layout();
    if (count == 0 || !l.validCluster(first) || count > l.clusterCount - (first - 2)) {
        return false;
    }
    const std::uint32_t end = first + count;
    std::uint32_t c = first;
    while (c < end) {
        if (notFree_.contains(c)) {
            return false;
        }
        auto after = freeRuns_.upper_bound(c);
        if (after != freeRuns_.begin() && std::prev(after)->second > c) {
            c = std::prev(after)->second;  // known free
            continue;
        }
        // Not known: the bitmap from c up to the next run known free.
        const std::uint32_t stop = after != freeRuns_.end() ? std::min(end, after->first) : end;
        const std::uint32_t until = volume_.freeUntil(c, stop);
        if (until > c) {
            // [c, until) joins the run before it and the one after it where they touch.
            std::uint32_t runFirst = c;
            std::uint32_t runEnd = until;
            if (after != freeRuns_.begin() && std::prev(after)->second == c) {
                runFirst = std::prev(after)->first;
                freeRuns_.erase(std::prev(after));
            }
            if (after != freeRuns_.end() && after->first == until) {
                runEnd = after->second;
                freeRuns_.erase(after);
            }
            freeRuns_.emplace(runFirst, runEnd);
        }
        if (until < stop) {
            notFree_.insert(until);
            return false;
        }
        c = stop;
    }
    return true;
}

ExfatSlots::ExfatSlots(ExfatVolume& volume, std::uint32_t firstCluster, bool contiguous, std::uint64_t length)
    : volume_(volume), first_(firstCluster), contiguous_(contiguous), length_(length) {
    const ExfatLayout& l = volume.layout();
    const std::uint64_t bytes = contiguous ? std::min(length, kMaxExfatDirectoryBytes) : kMaxExfatDirectoryBytes;
    std::uint64_t clusters = (bytes + l.clusterBytes() - 1) / l.clusterBytes();
    if (!l.validCluster(firstCluster)) {
        clusters = 0;
    } else {
        // Side by side, they end at the heap's end.
        clusters = std::min<std::uint64_t>(clusters, l.clusterCount - (firstCluster - 2));
    }
    maxClusters_ = static_cast<std::uint32_t>(clusters);
}

// The k-th cluster of the directory, or 0 past its end: a chain ends at its
// end mark, outside the heap, or where it comes back to a cluster of its own.
std::uint32_t ExfatSlots::cluster(std::uint32_t k) {
    if (k >= maxClusters_) {
        return 0;
    }
    if (contiguous_) {
        return first_ + k;
    }
    if (clusters_.empty()) {
        clusters_.push_back(first_);
    }
    while (clusters_.size() <= k && !chainEnded_) {
        const std::uint32_t next = volume_.nextCluster(clusters_.back());
        if (clusters_.size() == 1) {
            seen_.insert(first_);
        }
        if (next == 0 || !seen_.insert(next).second) {
            chainEnded_ = true;
            break;
        }
        clusters_.push_back(next);
    }
    return k < clusters_.size() ? clusters_[k] : 0;
}

SectorSpan ExfatSlots::run() const {
    if (runData_ == nullptr || runUnits_ == 0) {
        return SectorSpan{};
    }
    const std::uint32_t perCluster = volume_.layout().unitsPerCluster();
    const std::uint32_t k = runUnit_ / perCluster;
    const std::uint32_t c = k < clusters_.size() ? clusters_[k] : (contiguous_ ? first_ + k : 0);
    if (c == 0) {
        return SectorSpan{};
    }
    return SectorSpan{volume_.layout().clusterUnit(c) + runUnit_ % perCluster, runUnits_, runData_};
}

void ExfatSlots::release() {
    run_.reset();
    runCapacity_ = 0;
    runUnits_ = 0;
    runData_ = nullptr;
    ahead_ = SectorSpan{};
}

std::uint32_t ExfatSlots::unitsSideBySide(std::uint32_t max) {
    const std::uint32_t perCluster = volume_.layout().unitsPerCluster();
    std::uint32_t c = cluster(0);
    if (c == 0) {
        return 0;
    }
    std::uint32_t units = perCluster;
    for (std::uint32_t k = 1; units < max; ++k) {
        const std::uint32_t next = cluster(k);
        if (next != c + 1) {
            break;
        }
        c = next;
        units += perCluster;
    }
    return std::min(units, max);
}

// Reads the directory from unit on, through the clusters that follow each
// other on the disk, in one request; the clusters taken in are claimed, and
// one another directory holds ends the directory. The first request of a
// directory is small (most fit in a few KB), the later ones larger.
bool ExfatSlots::fill(std::uint32_t unit) {
    runUnits_ = 0;
    const ExfatLayout& l = volume_.layout();
    const std::uint32_t perCluster = l.unitsPerCluster();
    std::uint32_t k = unit / perCluster;
    std::uint32_t c = cluster(k);
    if (c == 0) {
        return false;
    }
    const std::uint32_t owner = first_;
    if (claims_ != nullptr && k >= claimed_) {
        if (!claims_->claim(c, owner)) {
            return false;
        }
        claimed_ = k + 1;
    }
    std::uint32_t count = std::min(perCluster - unit % perCluster, nextRequest_);
    while (count < nextRequest_) {
        const std::uint32_t next = cluster(k + 1);
        if (next != c + 1) {
            break;
        }
        if (claims_ != nullptr && k + 1 >= claimed_) {
            if (!claims_->claim(next, owner)) {
                break;
            }
            claimed_ = k + 2;
        }
        c = next;
        ++k;
        count = std::min(count + perCluster, nextRequest_);
    }
    nextRequest_ = std::min<std::uint32_t>(nextRequest_ * 4, 128);
    const std::uint64_t sector = l.clusterUnit(cluster(unit / perCluster)) + unit % perCluster;
    if (ahead_.data != nullptr && sector >= ahead_.first && sector - ahead_.first + count <= ahead_.count) {
        runData_ = ahead_.data + (sector - ahead_.first) * kSectorSize;  // read already, with its siblings
        runUnit_ = unit;
        runUnits_ = count;
        return true;
    }
    if (runCapacity_ < std::size_t{count} * kSectorSize) {
        runCapacity_ = std::size_t{count} * kSectorSize;
        run_ = std::make_unique_for_overwrite<std::uint8_t[]>(runCapacity_);
    }
    std::uint32_t got = count > 1 ? volume_.readSomeUnits(run_.get(), sector, count) : 0;
    if (got == 0) {
        if (!volume_.readUnits(run_.get(), sector, 1)) {
            return false;
        }
        got = 1;
    }
    runData_ = run_.get();
    runUnit_ = unit;
    runUnits_ = got;
    return true;
}

const std::uint8_t* ExfatSlots::held(std::uint32_t index, std::uint32_t count) const {
    constexpr std::uint32_t perUnit = kSectorSize / kExfatSlot;
    const std::uint64_t first = index / perUnit;
    const std::uint64_t last = (std::uint64_t{index} + count - 1) / perUnit;
    if (first < runUnit_ || last >= std::uint64_t{runUnit_} + runUnits_ ||
        (contiguous_ && (std::uint64_t{index} + count) * kExfatSlot > std::min(length_, kMaxExfatDirectoryBytes))) {
        return nullptr;
    }
    return runData_ + (first - runUnit_) * kSectorSize + (index % perUnit) * kExfatSlot;
}

const std::uint8_t* ExfatSlots::at(std::uint32_t index) {
    constexpr std::uint32_t perUnit = kSectorSize / kExfatSlot;
    const std::uint32_t unit = index / perUnit;
    if (contiguous_ && std::uint64_t{index} * kExfatSlot >= std::min(length_, kMaxExfatDirectoryBytes)) {
        return nullptr;
    }
    if (unit - runUnit_ >= runUnits_ && !fill(unit)) {  // unsigned: below the run too
        return nullptr;
    }
    return runData_ + std::size_t{unit - runUnit_} * kSectorSize + (index % perUnit) * kExfatSlot;
}

namespace {

// The unit at position i of a name, in the File Name entries after the
// File and Stream Extension entries.
std::uint16_t nameUnit(const std::uint8_t* set, std::uint32_t i) {
    return load16(set + 2 * kExfatSlot + (i / 15) * kExfatSlot + 2 + (i % 15) * 2);
}

Timestamp timestamp(const std::uint8_t* at, std::uint8_t tenMs, std::uint8_t utcOffset) {
    const std::uint32_t v = load32(at);
    return Timestamp{static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF), tenMs, utcOffset};
}

// Narrows an ASCII name straight from its entries, fifteen units an entry
// (whole entries: a fixed count the compiler makes vector code of); false
// (name unspecified) when a unit of the name is not ASCII.
bool narrowAsciiName(const std::uint8_t* set, std::uint32_t length, std::string& name) {
    char narrow[255 + 16];
    std::uint64_t wide = 0;
    for (std::uint32_t done = 0; done < length; done += 15) {
        const std::uint8_t* units = set + 2 * kExfatSlot + (done / 15) * kExfatSlot + 2;
        if constexpr (std::endian::native == std::endian::little) {
            // Four units a word: their low bytes packed, every other bit kept
            // aside; the last word overlaps the one before it.
            for (const std::uint32_t at : {0u, 8u, 16u, 22u}) {
                std::uint64_t w;
                std::memcpy(&w, units + at, sizeof w);
                wide |= w & 0xFF80FF80FF80FF80u;
                std::uint64_t x = w & 0x00FF00FF00FF00FFu;
                x = (x | (x >> 8)) & 0x0000FFFF0000FFFFu;
                x = (x | (x >> 16)) & 0xFFFFFFFFu;
                const auto packed = static_cast<std::uint32_t>(x);
                std::memcpy(narrow + done + at / 2, &packed, sizeof packed);
            }
        } else {
            for (std::uint32_t k = 0; k < 15; ++k) {
                narrow[done + k] = static_cast<char>(units[2 * k]);
                wide |= static_cast<std::uint8_t>((units[2 * k] & 0x80) | units[2 * k + 1]);
            }
        }
    }
    if (wide != 0) {
        // Perhaps only in the units after the name's end.
        for (std::uint32_t i = 0; i < length; ++i) {
            if (nameUnit(set, i) >= 0x80) {
                return false;
            }
        }
    }
    // A NUL unit ends the name, as it would a long name on FAT.
    const void* nul = std::memchr(narrow, 0, length);
    name.assign(narrow, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - narrow) : length);
    return true;
}

}  // namespace

void decodeEntrySet(EntryRecord& e, const std::uint8_t* set, const NameEncoder& encoder) {
    const std::uint8_t* file = set;
    const std::uint8_t* stream = set + kExfatSlot;
    // The 8.3 forms: none on exFAT.
    e.shortName[0] = 0;
    e.matchName[0] = 0;
    e.shortNameLength = 0;
    e.hasExtension = false;
    e.shortBaseLength = 0;
    e.shortExtLength = 0;
    e.hasLongName = true;
    e.hasShortName = false;
    e.dotEntry = false;
    e.deleted = false;
    // Bit 3, the volume label's on FAT, is reserved here; the bits above 5 too.
    e.attributes = static_cast<std::uint8_t>(load16(file + 4) & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM |
                                                                 ATTR_DIRECTORY | ATTR_ARCHIVE));
    e.created = timestamp(file + 8, file[20], file[22]);
    e.modified = timestamp(file + 12, file[21], file[23]);
    // No 10 ms field for the access time: whole two-second steps.
    e.accessed = timestamp(file + 16, 0, file[24]);
    e.accessedTime = true;
    e.firstCluster = load32(stream + 20);
    e.dataLength = load64(stream + 24);
    e.contiguous = (stream[1] & XFLAG_NO_FAT_CHAIN) != 0;
    e.size = e.isDirectory() ? 0 : e.dataLength;
    const std::uint32_t length = stream[3];
    e.nameUnits.clear();
    if (narrowAsciiName(set, length, e.name)) {
        if (encoder.keepsUtf8()) [[unlikely]] {
            e.utf8Name.clear();  // ASCII: the same in UTF-8
        }
        return;
    }
    std::uint16_t units[255];
    for (std::uint32_t i = 0; i < length; ++i) units[i] = nameUnit(set, i);
    if (const std::size_t lost = unitsWithLoneSurrogate(std::span(units, length))) {
        e.nameUnits.assign(units, units + lost);  // for a form that must lose nothing
    }
    char32_t text[255];
    const std::size_t count = decodeUtf16(std::span(units, length), text);
    e.name.clear();
    encoder.append(std::span(text, count), e.name);
    if (encoder.keepsUtf8()) [[unlikely]] {
        e.utf8Name.clear();
        utf8Encoder().append(std::span(text, count), e.utf8Name);
    }
}

ExfatDirectory::ExfatDirectory(ExfatVolume& volume, std::uint32_t firstCluster, bool contiguous, std::uint64_t length)
    : volume_(volume), slots_(volume, firstCluster, contiguous, length) {
    if (firstCluster == volume.layout().rootCluster) {
        // Read when the volume was mounted.
        slots_.setReadAhead(volume.rootHead());
    }
}

void ExfatDirectory::skipSet(std::uint32_t index, bool deleted, const char* why) {
    // A deleted set that no longer holds is what deleting leaves: no note.
    if (volume_.noting() && !deleted) {
        if (volume_.directoryIdentity(slots_.firstCluster()) == 0) {
            volume_.note("exFAT: the entry set at slot %u of the root directory is not listed: %s", index, why);
        } else {
            volume_.note("exFAT: the entry set at slot %u of the directory at cluster %u is not listed: %s", index,
                         slots_.firstCluster(), why);
        }
    }
}

bool ExfatDirectory::readSet(std::uint32_t index, EntryRecord& e, std::uint32_t& count) {
    count = 1;
    const std::uint8_t* file = slots_.at(index);
    const std::uint32_t secondaries = file[1];
    const bool deleted = (file[0] & XENTRY_IN_USE) == 0;
    if (secondaries < 2) {
        skipSet(index, deleted, "fewer than two secondary entries");
        return false;
    }
    // Where the run holds the whole set it is read in place; otherwise it is
    // gathered, as a new read replaces the run. A deleted set is always
    // gathered: it is checked with its entries in use again, as it was
    // written.
    const std::uint8_t* set = deleted ? nullptr : slots_.held(index, secondaries + 1);
    if (set == nullptr) {
        std::uint8_t* gathered = volume_.setBuffer();
        std::memcpy(gathered, file, kExfatSlot);
        for (std::uint32_t k = 1; k <= secondaries; ++k) {
            const std::uint8_t* s = slots_.at(index + k);
            if (s == nullptr) {
                skipSet(index, deleted, "cut off at the end of the directory");
                return false;
            }
            std::memcpy(gathered + std::size_t{k} * kExfatSlot, s, kExfatSlot);
        }
        if (deleted) {
            for (std::uint32_t k = 0; k <= secondaries; ++k) {
                gathered[k * kExfatSlot] |= XENTRY_IN_USE;
            }
        }
        set = gathered;
    }
    for (std::uint32_t k = 1; k <= secondaries; ++k) {
        if ((set[k * kExfatSlot] & (XENTRY_IN_USE | XENTRY_SECONDARY)) != (XENTRY_IN_USE | XENTRY_SECONDARY)) {
            skipSet(index, deleted, "fewer secondary entries than it counts");
            return false;
        }
    }
    const std::size_t bytes = std::size_t{secondaries + 1} * kExfatSlot;
    if (entrySetChecksum(std::span<const std::uint8_t>(set, bytes)) != load16(set + 2)) {
        skipSet(index, deleted, "its checksum is wrong");
        return false;
    }
    const std::uint8_t* stream = set + kExfatSlot;
    const std::uint32_t nameLength = stream[3];
    if (stream[0] != XENTRY_STREAM) {
        skipSet(index, deleted, "no stream extension entry");
        return false;
    }
    const std::uint32_t nameEntries = (nameLength + 14) / 15;
    bool names = nameLength != 0 && nameEntries <= secondaries - 1;
    for (std::uint32_t k = 0; names && k < nameEntries; ++k) {
        names = set[(2 + k) * kExfatSlot] == XENTRY_NAME;
    }
    if (!names) {
        skipSet(index, deleted, "fewer name characters than its name length");
        return false;
    }
    decodeEntrySet(e, set, volume_.encoder());
    e.deleted = deleted;
    count = secondaries + 1;
    return true;
}

bool ExfatDirectory::next(EntryRecord& e) {
    if (rewound_) {
        subdirectories_.clear();
        subdirectoriesKnown_ = false;
        rewound_ = false;
    }
    while (const std::uint8_t* slot = slots_.at(index_)) {
        const std::uint8_t type = slot[0];
        if (type == XENTRY_END) {
            break;
        }
        const bool deletedFile = type == (XENTRY_FILE & ~XENTRY_IN_USE) && walk_ != nullptr && walk_->deletedEntries;
        if (type != XENTRY_FILE && !deletedFile) {
            ++index_;  // critical entries of the root, benign ones, secondaries alone, unused slots
            continue;
        }
        std::uint32_t count = 1;
        const bool listed = readSet(index_, e, count);
        index_ += count;
        if (listed) {
            e.deleted = e.deleted || deletedTree_;
            if (e.isDirectory()) {
                subdirectories_.push_back(e);
            }
            return true;
        }
    }
    readToEnd_ = true;
    slots_.release();
    return false;
}

void ExfatDirectory::rewind() {
    if (!rewound_) {
        subdirectoriesKnown_ = readToEnd_;
    }
    readToEnd_ = false;
    rewound_ = true;
    nextSubdirectory_ = 0;
    index_ = 0;
    aheadSpan_ = SectorSpan{};
    blockTried_ = false;
    opened_ = 0;
    outOfOrder_ = false;
}

bool ExfatDirectory::nextSubdirectory(EntryRecord& e) {
    if (subdirectoriesKnown_) {
        if (nextSubdirectory_ >= subdirectories_.size()) {
            return false;
        }
        e = subdirectories_[nextSubdirectory_++];
        return true;
    }
    while (next(e)) {
        if (e.isDirectory()) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<Directory> ExfatDirectory::open(const EntryRecord& e, bool siblingsFollow) {
    auto child = e.deleted ? std::make_unique<ExfatDirectory>(volume_, e.firstCluster, true, deletedLength(e))
                           : std::make_unique<ExfatDirectory>(volume_, e.firstCluster, e.contiguous, e.dataLength);
    child->walk_ = walk_;
    child->deletedTree_ = e.deleted;
    child->slots_.setClaims(slots_.claims());
    if (opened_++ == 0 && subdirectoriesKnown_ && nextSubdirectory_ > 1 && nextSubdirectory_ == subdirectories_.size()) {
        outOfOrder_ = true;
    }
    if (siblingsFollow && walk_ != nullptr && !e.deleted) {
        shareReadAhead(*child);
    }
    return child;
}

// A deleted directory's bytes, read as clusters side by side: its DataLength
// where they lay so (NoFatChain) and all are free still; otherwise its first
// cluster alone, as its chain may be anywhere by now.
std::uint64_t ExfatDirectory::deletedLength(const EntryRecord& e) const {
    const std::uint64_t clusterBytes = volume_.layout().clusterBytes();
    if (e.contiguous && walk_ != nullptr) {
        const std::uint64_t bytes = std::min(e.dataLength, kMaxExfatDirectoryBytes);
        const std::uint64_t clusters = (bytes + clusterBytes - 1) / clusterBytes;
        if (clusters > 1 && walk_->clustersFree(e.firstCluster, static_cast<std::uint32_t>(clusters))) {
            return bytes;
        }
    }
    return clusterBytes;
}

// Before child, the subdirectory the walk has just taken from this
// directory, is read: where its clusters and those of the siblings after it
// follow each other on the disk, and the walk will go into each, all are
// read in one request (up to 64 KB), which their readers then take their
// runs from. Every unit read is one the walk reads anyway; on a card many
// small requests cost more than one.
void ExfatDirectory::shareReadAhead(ExfatDirectory& child) {
    if (!subdirectoriesKnown_ || nextSubdirectory_ == 0) {
        return;
    }
    const ExfatLayout& l = volume_.layout();
    const std::uint32_t childCluster = child.slots_.firstCluster();
    if (!l.validCluster(childCluster)) {
        return;
    }
    const std::uint64_t childFirst = l.clusterUnit(childCluster);
    if (aheadSpan_.data != nullptr && childFirst >= aheadSpan_.first &&
        childFirst - aheadSpan_.first < aheadSpan_.count) {
        child.slots_.setReadAhead(aheadSpan_);
        return;
    }
    // In the disk's order the siblings after child; out of it (-o), once,
    // the block that begins with the first subdirectory, when it holds child.
    std::size_t from = nextSubdirectory_ - 1;
    const bool inDiskOrder =
        !outOfOrder_ && from < subdirectories_.size() && subdirectories_[from].firstCluster == childCluster;
    if (!inDiskOrder) {
        if (blockTried_ || subdirectories_.empty() || !l.validCluster(subdirectories_.front().firstCluster)) {
            return;
        }
        blockTried_ = true;
        from = 0;
    }
    const std::uint64_t first = l.clusterUnit(subdirectories_[from].firstCluster);
    constexpr std::uint32_t kMaxUnits = 128;
    std::uint32_t units = 0;
    std::uint32_t siblings = 0;
    for (std::size_t i = from; i < subdirectories_.size() && units < kMaxUnits; ++i) {
        const EntryRecord& s = subdirectories_[i];
        if (s.deleted || !l.validCluster(s.firstCluster) || l.clusterUnit(s.firstCluster) != first + units ||
            ((i != from || !inDiskOrder) && s.firstCluster != childCluster && !walk_->mayEnter(s))) {
            break;
        }
        ExfatSlots slots(volume_, s.firstCluster, s.contiguous, s.dataLength);
        const std::uint32_t perCluster = l.unitsPerCluster();
        const std::uint32_t own = slots.unitsSideBySide(kMaxUnits - units);
        units += own;
        ++siblings;
        // A sibling that goes on elsewhere ends the run after it.
        if (own % perCluster != 0 || (slots.contiguous() && own * std::uint64_t{kSectorSize} < s.dataLength) ||
            (!slots.contiguous() && slots.unitsSideBySide(own + perCluster) > own)) {
            break;
        }
    }
    if (siblings < 2 || childFirst < first || childFirst - first >= units) {
        return;  // the child's own run (its reader reads it), or a block without it
    }
    const std::size_t bytes = std::size_t{units} * kSectorSize;
    if (bytes > aheadCapacity_) {
        if (walk_->aheadBytes - aheadCapacity_ + bytes > ExfatWalk::kAheadBudget) {
            return;
        }
        ahead_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        walk_->aheadBytes += bytes - aheadCapacity_;
        aheadCapacity_ = bytes;
    }
    const std::uint32_t got = volume_.readSomeUnits(ahead_.get(), first, units);
    aheadSpan_ = SectorSpan{first, got, ahead_.get()};
    child.slots_.setReadAhead(aheadSpan_);
}

std::unique_ptr<Directory> ExfatDirectory::again() const {
    auto d = std::make_unique<ExfatDirectory>(volume_, slots_.firstCluster(), slots_.contiguous(), slots_.length());
    d->deletedTree_ = deletedTree_;
    return d;
}

void ExfatDirectory::releaseAhead() {
    if (walk_ != nullptr) {
        walk_->aheadBytes -= aheadCapacity_;
    }
    ahead_.reset();
    aheadCapacity_ = 0;
    aheadSpan_ = SectorSpan{};
}

void ExfatDirectory::joinWalk(WalkScope* scope) {
    releaseAhead();
    // The scope of a walk over this volume, which its beginWalk made.
    walk_ = static_cast<ExfatWalk*>(scope);
    slots_.setClaims(walk_ != nullptr ? &walk_->claims() : nullptr);
    rewind();
}

void ExfatDirectory::rawEntries(const std::function<void(std::uint32_t, std::span<const std::uint8_t>)>& block) const {
    ExfatSlots raw(volume_, slots_.firstCluster(), slots_.contiguous(), slots_.length());
    raw.setClaims(slots_.claims());
    std::uint8_t* set = volume_.setBuffer();
    for (std::uint32_t i = 0;;) {
        const std::uint8_t* slot = raw.at(i);
        if (slot == nullptr || slot[0] == XENTRY_END) {
            return;
        }
        std::memcpy(set, slot, kExfatSlot);
        std::uint32_t count = 1;
        if (slot[0] == XENTRY_FILE) {
            // The File entry with the secondaries that follow it, as many as
            // it counts and the directory holds.
            const std::uint32_t secondaries = slot[1];
            while (count <= secondaries) {
                const std::uint8_t* s = raw.at(i + count);
                if (s == nullptr || (s[0] & (XENTRY_IN_USE | XENTRY_SECONDARY)) != (XENTRY_IN_USE | XENTRY_SECONDARY)) {
                    break;
                }
                std::memcpy(set + std::size_t{count} * kExfatSlot, s, kExfatSlot);
                ++count;
            }
        }
        block(i, std::span<const std::uint8_t>(set, std::size_t{count} * kExfatSlot));
        i += count;
    }
}
