#include "fat/directory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/byte_words.h"
#include "base/little_endian.h"
#include "base/short_copy.h"

bool isDotEntry(const std::uint8_t* e) {
    return std::memcmp(e, ".          ", 11) == 0 || std::memcmp(e, "..         ", 11) == 0;
}

std::uint8_t shortNameChecksum(const std::uint8_t* name11) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) {
        sum = static_cast<std::uint8_t>(static_cast<std::uint8_t>((sum >> 1) | (sum << 7)) + name11[i]);  // rotate right, add
    }
    return sum;
}

DirectoryReader::DirectoryReader(FatVolume& volume, std::uint32_t startCluster)
    : volume_(&volume), startCluster_(startCluster) {}

void DirectoryReader::rewind() { seek(0); }

void DirectoryReader::seek(std::uint32_t slot) {
    nextIndex_ = slot;
    runStart_ = kNoRun;
    runTooLong_ = false;
    gatheredCopied_ = false;
}

// The slot at index in the reader's run, read when the run does not hold it;
// null at the end of the directory or on a failed read. A long-name run in
// progress is copied aside first, as a new read replaces the run.
const std::uint8_t* DirectoryReader::slotAt(std::uint32_t slot) {
    constexpr std::uint32_t perSector = kSectorSize / kSlotSize;
    const std::uint32_t index = slot / perSector;
    if (index - runIndex_ >= runSectors_) {  // unsigned: below the run too
        if (runStart_ != kNoRun && !gatheredCopied_) {
            if (slots_ == nullptr) {
                slots_ = std::make_unique<GatheredSlots>();
            }
            for (std::uint32_t i = runStart_; i < slot; ++i) {
                const std::uint32_t at = i / perSector - runIndex_;
                std::memcpy((*slots_)[i - runStart_].data(),
                            runData_ + static_cast<std::size_t>(at) * kSectorSize + (i % perSector) * kSlotSize, kSlotSize);
            }
            gatheredCopied_ = true;
        }
        if (!fillRun(index)) {
            return nullptr;
        }
    }
    return runData_ + static_cast<std::size_t>(index - runIndex_) * kSectorSize + (slot % perSector) * kSlotSize;
}

// Reads the directory from its sector index on, as far as its run of
// consecutive clusters goes (up to kMaxRunSectors) in one request. A read
// that fails part way keeps what came; one that fails at once is made again
// for the single sector, so that its failure is reported as it always was.
bool DirectoryReader::fillRun(std::uint32_t index) {
    runSectors_ = 0;
    if (claims_ != nullptr && index >= claimedSectors_ && !claimCluster(index)) {
        return false;
    }
    const std::uint64_t sector = volume_->mapOffset(startCluster_, index * kSectorSize);
    const std::uint32_t count = sector == kNoSector ? 1 : runLength(index);
    if (ahead_.data != nullptr && sector != kNoSector && sector >= ahead_.first &&
        sector - ahead_.first + count <= ahead_.count) {
        runData_ = ahead_.data + (sector - ahead_.first) * kSectorSize;  // read already, with its siblings
        runIndex_ = index;
        runSectors_ = count;
        return true;
    }
    if (runCapacity_ < static_cast<std::size_t>(count) * kSectorSize) {
        runCapacity_ = static_cast<std::size_t>(count) * kSectorSize;
        run_ = std::make_unique_for_overwrite<std::uint8_t[]>(runCapacity_);
    }
    std::uint32_t got = count > 1 ? volume_->readSomeSectors(run_.get(), sector, count) : 0;
    if (got == 0) {
        if (!volume_->readSectors(run_.get(), sector, 1)) {
            return false;
        }
        got = 1;
    }
    runData_ = run_.get();
    runIndex_ = index;
    runSectors_ = got;
    return true;
}

// Sectors from index on that lie in one run of consecutive clusters (or in
// the fixed root), at most kMaxRunSectors; the clusters taken in are
// claimed, and a cluster another directory holds ends the run.
std::uint32_t DirectoryReader::runLength(std::uint32_t index) {
    const FatGeometry& g = volume_->geometry();
    if (g.fatType != FatType::fat32 && startCluster_ < 2) {
        const std::uint32_t rootSectors = (static_cast<std::uint32_t>(g.rootEntries) * 32 + kSectorSize - 1) / kSectorSize;
        return std::min(rootSectors - index, kMaxRunSectors);
    }
    const auto units = static_cast<std::uint32_t>(g.units(g.sectorsPerCluster));
    const std::uint32_t first = startCluster_ >= 2 ? startCluster_ : g.rootCluster;
    std::uint32_t k = index / units;
    std::uint32_t cluster = volume_->chainCluster(first, k);
    std::uint32_t count = units - index % units;
    while (count < kMaxRunSectors) {
        const std::uint32_t next = volume_->chainCluster(first, k + 1);
        if (next != cluster + 1) {
            break;
        }
        if (claims_ != nullptr) {
            if (!claims_->claim(next, first)) {
                break;
            }
            claimedSectors_ = (k + 2) * units;
        }
        cluster = next;
        ++k;
        count += units;
    }
    return std::min(count, kMaxRunSectors);
}

// Claims the cluster that holds directory sector index the first time the
// reading reaches it; false when another directory of the walk holds it.
bool DirectoryReader::claimCluster(std::uint32_t index) {
    const FatGeometry& g = volume_->geometry();
    if (g.fatType != FatType::fat32 && startCluster_ < 2) {
        claimedSectors_ = kNoRun;  // the fixed root has no clusters
        return true;
    }
    const auto units = static_cast<std::uint32_t>(g.units(g.sectorsPerCluster));
    const std::uint32_t k = index / units;
    const std::uint32_t first = startCluster_ >= 2 ? startCluster_ : g.rootCluster;
    const std::uint32_t cluster = volume_->chainCluster(first, k);
    if (cluster == 0) {
        return true;  // past the chain's end: the read will say so
    }
    if (!claims_->claim(cluster, first)) {
        return false;
    }
    claimedSectors_ = (k + 1) * units;
    return true;
}

const std::uint8_t* DirectoryReader::readRawEntry() {
    const std::uint8_t* next = nullptr;  // the slot after current, while the run holds it
    const std::uint8_t* end = nullptr;
    for (;;) {
        if (nextIndex_ >= kMaxDirectorySlots) {
            runStart_ = kNoRun;
            return nullptr;
        }
        // Slots are used where the run holds them; only a long-name run that
        // a new read interrupts is gathered in slots_.
        const std::uint8_t* current = next;
        if (current == end) {
            current = slotAt(nextIndex_);
            if (current == nullptr) {
                return nullptr;
            }
            end = runData_ + static_cast<std::size_t>(runSectors_) * kSectorSize;
        }
        next = current + kSlotSize;
        if (current[0] == SLOT_END) {
            runStart_ = kNoRun;
            runTooLong_ = false;
            gatheredCopied_ = false;
            return nullptr;  // the index stays on this slot
        }
        if (current[0] == SLOT_DELETED || !isLongNameEntry(current)) {
            lastEntryStart_ = runStart_ == kNoRun ? nextIndex_ : runStart_;
            gathered_ = runStart_ == kNoRun ? 0 : nextIndex_ - runStart_;
            if (gatheredCopied_) {
                std::memcpy((*slots_)[gathered_].data(), current, kSlotSize);
                current = (*slots_)[gathered_].data();
            }
            runStart_ = kNoRun;
            runTooLong_ = false;
            gatheredCopied_ = false;
            ++nextIndex_;
            return current;
        }
        if (!runTooLong_) {
            if (runStart_ == kNoRun) {
                runStart_ = nextIndex_;
            } else if (nextIndex_ - runStart_ >= kMaxLongNameSlots) {
                // More long-name slots than a name can have: the run is
                // broken, and its short entry gets no long name.
                runStart_ = kNoRun;
                runTooLong_ = true;
                gatheredCopied_ = false;
            }
        }
        if (gatheredCopied_ && runStart_ != kNoRun) {
            std::memcpy((*slots_)[nextIndex_ - runStart_].data(), current, kSlotSize);
        }
        ++nextIndex_;
    }
}

namespace {

// The long-name slots of the short entry e: those directly before it that
// match it, walking backward until the 40h mark. A slot with another
// checksum or a deleted slot ends the run; with none, the short entry has
// no long name. Returns how many.
unsigned longNameSlots(const std::uint8_t* e, std::uint32_t gathered) {
    unsigned n = 0;
    const std::uint8_t checksum = gathered != 0 ? shortNameChecksum(e) : 0;
    for (std::uint32_t i = 1; i <= gathered; ++i) {
        const std::uint8_t* s = e - i * kSlotSize;
        if (s[0] == SLOT_DELETED || !isLongNameEntry(s) || s[LDIR_Chksum] != checksum) {
            break;
        }
        ++n;
        if (s[LDIR_Ord] & LAST_LONG_ENTRY) {
            break;
        }
    }
    return n;
}

// Where a slot holds its 13 units.
constexpr std::array<unsigned, 13> kUnitOffsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The long name of the n slots before e as bytes, when it is ASCII up to its
// terminator (most names are, and ASCII is the same in every character
// set); false at the first unit that is not.
bool asciiLongName(const std::uint8_t* e, unsigned n, std::string& name) {
    char narrow[kMaxLongNameUnits];
    std::size_t length = 0;
    for (unsigned i = 1; i <= n; ++i) {
        const std::uint8_t* s = e - i * kSlotSize;
        for (const unsigned off : kUnitOffsets) {
            const unsigned unit = load16(s + off);
            if (unit == 0) {
                name.assign(narrow, length);
                return true;
            }
            if (unit >= 0x80) {
                return false;
            }
            narrow[length++] = static_cast<char>(unit);
        }
    }
    name.assign(narrow, length);
    return true;
}

// The units of the n slots before e (the terminator and padding included).
std::size_t longNameUnits(const std::uint8_t* e, unsigned n, std::uint16_t* units) {
    std::size_t k = 0;
    for (unsigned i = 1; i <= n; ++i) {
        const std::uint8_t* s = e - i * kSlotSize;
        for (const unsigned off : kUnitOffsets) units[k++] = load16(s + off);
    }
    return k;
}

// The length of a field's text without its trailing blanks (and tabs, CR,
// LF).
std::size_t trimmedLength(const char* field, std::size_t n) {
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\t' || field[n - 1] == '\r' || field[n - 1] == '\n')) {
        --n;
    }
    return n;
}

bool hasHighByte(const std::uint8_t* p, std::size_t n) {
    std::uint8_t all = 0;
    for (std::size_t i = 0; i < n; ++i) all |= p[i];
    return all >= 0x80;
}

Timestamp entryTime(const std::uint8_t* e, unsigned dateAt, unsigned timeAt) {
    return Timestamp{load16(e + dateAt), load16(e + timeAt), 0};
}

}  // namespace

namespace {

// The 8.3 fields and forms of r from the short entry e; returns the length
// of the base in the forms.
std::size_t decodeShortName(EntryRecord& r, const std::uint8_t* e, const NameEncoder& encoder) {
    // The fields up to a NUL byte, as a text would end there; their trailing
    // blanks stay for the listing's columns and go from the names. In a
    // character set other than the disk's code page they are converted,
    // here and once (a blank, tab, CR or LF is never the trail byte of a
    // pair, so the trailing ones come through unchanged).
    const auto* base = reinterpret_cast<const char*>(e + DIR_Name);
    const auto* ext = base + 8;
    std::size_t baseField = bytesBeforeZero(e + DIR_Name, 8);
    std::size_t extField = bytesBeforeZero(e + DIR_Name + 8, 3);
    std::string converted;
    if (!encoder.nativeCodePage() && hasHighByte(e + DIR_Name, 11)) {
        encoder.appendShortName(std::string_view(base, baseField), converted);
        const std::size_t convertedBase = converted.size();
        encoder.appendShortName(std::string_view(ext, extField), converted);
        base = converted.data();
        ext = base + convertedBase;
        extField = converted.size() - convertedBase;
        baseField = convertedBase;
    }
    if (converted.empty()) {
        std::memcpy(r.shortFields, e + DIR_Name, 11);  // the fields as stored
        r.shortExtOffset = 8;
    } else {
        std::memcpy(r.shortFields, converted.data(), converted.size());
        r.shortExtOffset = static_cast<std::uint8_t>(baseField);
    }
    r.shortBaseLength = static_cast<std::uint8_t>(baseField);
    r.shortExtLength = static_cast<std::uint8_t>(extField);
    std::memset(r.shortName, 0, 16);  // the form's first 16 bytes: NUL after it
    const std::size_t baseLength = trimmedLength(base, baseField);
    const std::size_t extLength = trimmedLength(ext, extField);
    copyShort(r.shortName, base, baseLength);
    copyShort(r.matchName, base, baseLength);
    r.shortName[baseLength] = '.';
    r.matchName[baseLength] = '.';
    r.hasExtension = extLength != 0;
    if (r.hasExtension) {
        copyShort(r.shortName + baseLength + 1, ext, extLength);
        copyShort(r.matchName + baseLength + 1, ext, extLength);
        r.shortName[baseLength + 1 + extLength] = 0;
        r.matchName[baseLength + 1 + extLength] = 0;
        r.shortNameLength = static_cast<std::uint8_t>(baseLength + 1 + extLength);
    } else {
        r.shortName[baseLength] = 0;
        r.matchName[baseLength + 1] = 0;
        r.shortNameLength = static_cast<std::uint8_t>(baseLength);
    }
    return baseLength;
}

// The 8.3 name's case as its flags ask for: the base (up to baseLength)
// and the extension after it, each lower case when flagged.
void applyCaseFlags(std::string& name, std::size_t baseLength, std::uint8_t flags) {
    const auto lower = [&name](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < name.size(); ++i) {
            if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
        }
    };
    if (flags & NT_LOWER_BASE) lower(0, baseLength);
    if (flags & NT_LOWER_EXT) lower(baseLength + 1, name.size());
}

}  // namespace

namespace {

void decodeWith(EntryRecord& r, const std::uint8_t* e, unsigned slots, const NameEncoder& encoder);

// Where the run keeps names in UTF-8 too (JSON in a GBK run): r's name in
// UTF-8 where it differs from r.name, made again from the entry e (its long
// name from its slots; its 8.3 name, whose base r.name holds in baseLength
// bytes, in the case its flags ask for, as a run in UTF-8 gives it).
[[gnu::cold, gnu::noinline]] void keepUtf8Name(EntryRecord& r, const std::uint8_t* e, unsigned slots,
                                              std::size_t baseLength) {
    r.utf8Name.clear();
    std::string utf8;
    if (r.hasLongName) {
        std::uint16_t units[kMaxLongNameUnits];
        char32_t codePoints[kMaxLongNameUnits];
        const std::size_t n = decodeUtf16(std::span(units, longNameUnits(e, slots, units)), codePoints);
        utf8Encoder().append(std::span(codePoints, n), utf8);
    } else {
        utf8Encoder().appendShortName(std::string_view(r.name).substr(0, baseLength), utf8);
        const std::size_t utf8Base = utf8.size();
        utf8Encoder().appendShortName(std::string_view(r.name).substr(baseLength), utf8);
        applyCaseFlags(utf8, utf8Base, e[DIR_NTRes]);
    }
    if (utf8 != r.name) {
        r.utf8Name = std::move(utf8);
    }
}

}  // namespace

void decodeEntry(EntryRecord& r, const std::uint8_t* e, std::uint32_t gathered, const NameEncoder& encoder) {
    decodeWith(r, e, longNameSlots(e, gathered), encoder);
    r.deleted = false;
}

void decodeDeletedEntry(EntryRecord& r, const std::uint8_t* e, std::uint32_t slots, const NameEncoder& encoder) {
    decodeWith(r, e, slots, encoder);
    r.deleted = true;
}

bool holdsNameEnd(const std::uint8_t* slot) {
    for (const unsigned off : kUnitOffsets) {
        if (load16(slot + off) == 0) {
            return true;
        }
    }
    return false;
}

bool validShortNameByte(std::uint8_t c) {
    if (c == 0x05) {
        return true;
    }
    if (c <= 0x20 || c == 0x7F || c == SLOT_DELETED || (c >= 'a' && c <= 'z')) {
        return false;
    }
    return std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) == std::string_view::npos;
}

namespace {

void decodeWith(EntryRecord& r, const std::uint8_t* e, unsigned slots, const NameEncoder& encoder) {
    const std::size_t baseLength = decodeShortName(r, e, encoder);
    r.hasLongName = slots != 0;
    std::memcpy(r.shortRaw.data(), e + DIR_Name, 11);
    r.nameUnits.clear();
    if (!r.hasLongName) {
        r.name.assign(r.shortName, r.shortNameLength);
        if ((e[DIR_NTRes] & (NT_LOWER_BASE | NT_LOWER_EXT)) != 0 && !encoder.classicOutput()) {
            applyCaseFlags(r.name, baseLength, e[DIR_NTRes]);
        }
    } else if (!asciiLongName(e, slots, r.name)) {
        // Decoded once and encoded once.
        std::uint16_t units[kMaxLongNameUnits];
        const std::size_t length = longNameUnits(e, slots, units);
        if (const std::size_t lost = unitsWithLoneSurrogate(std::span(units, length))) {
            r.nameUnits.assign(units, units + lost);  // for a form that must lose nothing
        }
        char32_t codePoints[kMaxLongNameUnits];
        const std::size_t n = decodeUtf16(std::span(units, length), codePoints);
        r.name.clear();
        encoder.append(std::span(codePoints, n), r.name);
    }
    if (encoder.keepsUtf8()) [[unlikely]] {
        keepUtf8Name(r, e, slots, baseLength);
    }
    r.attributes = e[DIR_Attr];
    r.dotEntry = e[0] == '.' && isDotEntry(e);
    r.size = load32(e + DIR_FileSize);
    r.modified = entryTime(e, DIR_WrtDate, DIR_WrtTime);
    r.created = entryTime(e, DIR_CrtDate, DIR_CrtTime);
    // The tenth byte counts 10 ms units beyond the two-second time, 0-199.
    r.created.tenMs = e[DIR_CrtTimeTenth];
    r.accessed.date = load16(e + DIR_LstAccDate);  // FAT keeps a date alone: the rest stays 0
    r.firstCluster = entryFirstCluster(e);
}

}  // namespace
