#include "fat/directory.h"

#include <bit>
#include <cstring>
#include <vector>

#include "base/ascii_text.h"
#include "base/option_flags.h"
#include "console/console.h"
#include "fat/disk_bytes.h"
#include "pattern/wildcard_match.h"
#include "text/gbk_convert.h"

std::string matchPattern;

namespace {
// Scratch space for the texts the generic walk matches; reused, never cut.
std::string candidateBuffer;

DirectoryHandle* newHandle(Volume* volume, std::uint32_t startCluster) {
    DirectoryHandle* h = new DirectoryHandle;
    initReader(h->reader, volume, startCluster);
    h->referenceCount = 1;
    h->base = nullptr;
    h->depth = 0;
    return h;
}

}  // namespace

bool userBreakOrEsc() {
    if (optionSet(USER_BREAK)) {
        return true;
    }
    while (console().keyWaiting()) {
        if (console().readKey() == KEY_ESC) {
            setOptionFlag(USER_BREAK);
            return true;
        }
    }
    return false;
}

void setMatchPattern(const char* text) {
    matchPattern.assign(text);
    upperCaseAscii(matchPattern.data(), matchPattern.size());
}

bool isDotEntry(const std::uint8_t* e) {
    return std::memcmp(e, ".          ", 11) == 0 || std::memcmp(e, "..         ", 11) == 0;
}

std::uint8_t shortNameChecksum(const std::uint8_t* name11) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) {
        sum = static_cast<std::uint8_t>(((sum & 1) ? 0x80 : 0) + (sum >> 1) + name11[i]);
    }
    return sum;
}

void initReader(DirectoryReader& r, Volume* volume, std::uint32_t startCluster) {
    r.volume = volume;
    r.startCluster = startCluster;
    r.nextIndex = 0;
    std::memset(r.slots[0], 0, kSlotSize);
    r.slots[0][0] = SLOT_DELETED;  // the guard ends every backward walk
    r.runStart = kNoRun;
    r.runTooLong = false;
    r.sectorIndex = kNoRun;
}

DirectoryHandle* openRootDirectory(Volume* volume) {
    DirectoryHandle* h = newHandle(volume, 0);
    h->longPath = "\\";
    h->shortPath = "\\";
    return h;
}

DirectoryHandle* openBaseDirectory(Volume* volume, DirectoryHandle* start) {
    DirectoryHandle* h = newHandle(volume, start->reader.startCluster);
    h->base = start;
    return h;
}

DirectoryHandle* openSubdirectory(Volume* volume, const EntryInfo* entry) {
    DirectoryHandle* h = newHandle(volume, entry->firstCluster);
    const DirectoryHandle* parent = entry->parent;
    h->base = parent->base;
    h->depth = parent->depth + 1;
    h->shortPath.reserve(parent->shortPath.size() + 14);
    h->shortPath = parent->shortPath;
    h->shortPath += entry->name;
    h->shortPath += '\\';
    h->longPath = parent->longPath;
    appendDisplayName(h->longPath, entry);
    h->longPath += '\\';
    return h;
}

void releaseDirectory(DirectoryHandle* h) {
    if (h == nullptr) {
        return;
    }
    if (--h->referenceCount == 0) {
        delete h;
    }
}

void rewindDirectory(DirectoryHandle* h) {
    h->reader.nextIndex = 0;
    h->reader.runStart = kNoRun;
    h->reader.runTooLong = false;
}

namespace {

// Copies count slots from slot first on into dst, through the reader's
// sector; false at the end of the directory or on a failed read. The same
// chain mapping and sector cache as readBytes, read a sector at a time.
bool readSlots(DirectoryReader& r, std::uint8_t* dst, std::uint32_t first, std::uint32_t count) {
    constexpr std::uint32_t perSector = kSectorSize / kSlotSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t slot = first + i;
        const std::uint32_t index = slot / perSector;
        if (r.sectorIndex != index) {
            const std::uint32_t sector = mapOffset(r.volume, r.startCluster, index * kSectorSize);
            if (readSectors(r.volume->disk, r.sector, sector, 1) != 0) {
                r.sectorIndex = kNoRun;
                return false;
            }
            r.sectorIndex = index;
        }
        std::memcpy(dst + i * kSlotSize, r.sector + (slot % perSector) * kSlotSize, kSlotSize);
    }
    return true;
}

}  // namespace

const std::uint8_t* readRawEntry(DirectoryReader& r) {
    for (;;) {
        if (r.nextIndex >= kMaxDirectorySlots) {
            r.runStart = kNoRun;
            return nullptr;
        }
        std::uint8_t* current;
        if (r.runStart == kNoRun) {
            if (!readSlots(r, r.slots[1], r.nextIndex, 1)) {
                return nullptr;
            }
            current = r.slots[1];
        } else {
            // The run's earlier slots are still in the buffer (the disk does
            // not change under us): only the new slot is read behind them.
            const std::uint32_t n = r.nextIndex - r.runStart + 1;
            if (!readSlots(r, r.slots[n], r.nextIndex, 1)) {
                return nullptr;
            }
            current = r.slots[n];
        }
        if (current[0] == SLOT_END) {
            r.runStart = kNoRun;
            r.runTooLong = false;
            return nullptr;  // the index stays on this slot
        }
        if (current[0] == SLOT_DELETED || !isLongNameEntry(current)) {
            r.runStart = kNoRun;
            r.runTooLong = false;
            ++r.nextIndex;
            return current;
        }
        if (!r.runTooLong) {
            if (r.runStart == kNoRun) {
                r.runStart = r.nextIndex;
            } else if (r.nextIndex - r.runStart >= kMaxLongNameSlots) {
                // More long-name slots than a name can have: the run is
                // broken, and its short entry gets no long name.
                r.runStart = kNoRun;
                r.runTooLong = true;
            }
        }
        ++r.nextIndex;
    }
}

namespace {

void buildEntryInfo(EntryInfo* info, const std::uint8_t* e, const std::uint8_t* runBufferStart) {
    std::memcpy(info->entry, e, kSlotSize);

    // Long name: the matching long-name slots directly before e, walking
    // backward until the 40h mark. A slot with another checksum, a deleted
    // slot or the guard ends the run; the short entry then has no long name.
    unsigned n = 0;
    const std::uint8_t checksum = e - kSlotSize > runBufferStart ? shortNameChecksum(e) : 0;
    for (const std::uint8_t* s = e - kSlotSize; s > runBufferStart; s -= kSlotSize) {
        if (s[0] == SLOT_DELETED || !isLongNameEntry(s) || s[LDIR_Chksum] != checksum) {
            break;
        }
        ++n;
        if (s[LDIR_Ord] & LAST_LONG_ENTRY) {
            break;
        }
    }
    info->longName = nullptr;
    if (n > 0) {
        std::uint16_t* name = info->longNameUnits;
        unsigned k = 0;
        for (unsigned i = 1; i <= n; ++i) {
            const std::uint8_t* s = e - i * kSlotSize;
            if constexpr (std::endian::native == std::endian::little) {
                // The units lie on disk as this machine holds them.
                std::memcpy(name + k, s + 1, 10);
                std::memcpy(name + k + 5, s + 14, 12);
                std::memcpy(name + k + 11, s + 28, 4);
                k += 13;
            } else {
                for (unsigned off = 1; off < 11; off += 2) name[k++] = load16(s + off);
                for (unsigned off = 14; off < 26; off += 2) name[k++] = load16(s + off);
                for (unsigned off = 28; off < 32; off += 2) name[k++] = load16(s + off);
            }
        }
        name[n * 13] = 0;
        info->longName = name;
    }

    // Name and extension without their trailing blanks (and tabs, CR, LF),
    // cut at a NUL byte as a text would be.
    auto trimmed = [](const std::uint8_t* field, std::size_t width) {
        std::size_t n = 0;
        while (n < width && field[n] != 0) ++n;
        while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\t' || field[n - 1] == '\r' ||
                         field[n - 1] == '\n')) {
            --n;
        }
        return n;
    };
    const std::size_t baseLength = trimmed(e + DIR_Name, 8);
    const std::size_t extLength = trimmed(e + DIR_Name + 8, 3);
    std::memcpy(info->name, e + DIR_Name, baseLength);
    std::memcpy(info->matchName, e + DIR_Name, baseLength);
    info->name[baseLength] = '.';
    info->matchName[baseLength] = '.';
    if (extLength != 0) {
        std::memcpy(info->name + baseLength + 1, e + DIR_Name + 8, extLength);
        std::memcpy(info->matchName + baseLength + 1, e + DIR_Name + 8, extLength);
        info->name[baseLength + 1 + extLength] = 0;
        info->matchName[baseLength + 1 + extLength] = 0;
        info->extension = info->name + baseLength + 1;
    } else {
        info->name[baseLength] = 0;
        info->matchName[baseLength + 1] = 0;
        info->extension = info->name + baseLength;
    }
    info->firstCluster = (static_cast<std::uint32_t>(load16(e + DIR_FstClusHI)) << 16) |
                         load16(e + DIR_FstClusLO);
    info->parent = nullptr;
}

}  // namespace

namespace {

// Entry records are reused: a listing makes and destroys one per entry, and
// at most a few are alive at once.
struct EntryPool {
    ~EntryPool() {
        for (EntryInfo* e : free) delete e;
    }
    std::vector<EntryInfo*> free;
} entryPool;

EntryInfo* makeEntryInfo(DirectoryHandle* h, const std::uint8_t* e) {
    EntryInfo* info;
    if (entryPool.free.empty()) {
        info = new EntryInfo;
    } else {
        info = entryPool.free.back();
        entryPool.free.pop_back();
    }
    buildEntryInfo(info, e, h->reader.slots[0]);
    info->directoryCluster = h->reader.startCluster;
    info->index = h->reader.nextIndex - 1;
    info->parent = h;
    ++h->referenceCount;
    return info;
}

bool isLiveEntry(const std::uint8_t* e) {
    return e[0] != SLOT_DELETED &&
           (isLongNameEntry(e) || (e[DIR_Attr] & (ATTR_DIRECTORY | ATTR_VOLUME_ID)) != ATTR_VOLUME_ID);
}

}  // namespace

EntryInfo* nextEntry(DirectoryHandle* h) {
    for (;;) {
        const std::uint8_t* e = readRawEntry(h->reader);
        if (e == nullptr) {
            return nullptr;
        }
        if (isLiveEntry(e)) {
            return makeEntryInfo(h, e);
        }
    }
}

EntryInfo* nextSubdirectory(DirectoryHandle* h) {
    for (;;) {
        const std::uint8_t* e = readRawEntry(h->reader);
        if (e == nullptr) {
            return nullptr;
        }
        if (isDirectoryEntry(e) && !isDotEntry(e)) {
            return makeEntryInfo(h, e);
        }
    }
}

void destroyEntryInfo(EntryInfo* e) {
    if (e == nullptr) {
        return;
    }
    releaseDirectory(e->parent);
    entryPool.free.push_back(e);
}

void appendDisplayName(std::string& text, const EntryInfo* e) {
    if (e->longName == nullptr) {
        text += e->name;
        return;
    }
    const std::size_t at = text.size();
    const std::size_t room = 2 * static_cast<std::size_t>(ucs2Length(e->longName)) + 1;
    text.resize(at + room);
    const std::uint16_t written = ucs2ToGbkInto(e->longName, text.data() + at, 0xFFFF);
    text.resize(at + written);
}

WalkGuard::WalkGuard(const Volume* volume, std::uint32_t start) : volume_(volume) {
    entered_.insert(identity(start));
}

// The root is one directory however it is reached: cluster 0 or 1, or
// FAT32's root cluster.
std::uint32_t WalkGuard::identity(std::uint32_t cluster) const {
    if (cluster < 2 || (volume_->geometry.fatType == FAT32 && cluster == volume_->geometry.rootCluster)) {
        return 0;
    }
    return cluster;
}

bool WalkGuard::enter(std::uint32_t cluster) {
    const std::uint32_t id = identity(cluster);
    return id != 0 && entered_.insert(id).second;
}

namespace {

bool entryMatches(const DirectoryHandle* h, const EntryInfo* e) {
    candidateBuffer = h->longPath;
    appendDisplayName(candidateBuffer, e);
    upperCaseAscii(candidateBuffer.data(), candidateBuffer.size());
    if (matchPath(matchPattern.c_str(), candidateBuffer.c_str())) {
        return true;
    }
    candidateBuffer = h->shortPath;
    candidateBuffer += e->name;
    if (matchPath(matchPattern.c_str(), candidateBuffer.c_str())) {
        return true;
    }
    if (*e->extension == 0) {
        candidateBuffer = h->shortPath;
        candidateBuffer += e->matchName;
        return matchPath(matchPattern.c_str(), candidateBuffer.c_str()) != 0;
    }
    return false;
}

void walkLevel(DirectoryHandle* h, WalkCallbacks& cb, WalkGuard& guard) {
    for (;;) {
        if (userBreakOrEsc()) {
            return;
        }
        candidateBuffer = h->longPath;
        upperCaseAscii(candidateBuffer.data(), candidateBuffer.size());
        if (!directoryMayMatch(matchPattern.data(), candidateBuffer.c_str()) &&
            !directoryMayMatch(matchPattern.data(), h->shortPath.c_str())) {
            return;
        }
        if (cb.onEnterDirectory(h)) {
            return;
        }
        while (EntryInfo* e = nextEntry(h)) {
            if (optionSet(USER_BREAK) || cb.onEntry(e, h)) {
                destroyEntryInfo(e);
                break;
            }
            // A pattern ending in "\" names a directory: a directory entry is
            // tested without that separator, a file never matches it.
            const bool directory = isDirectoryEntry(e->entry);
            const bool cut = directory && !matchPattern.empty() && matchPattern.back() == '\\';
            if (cut) {
                matchPattern.pop_back();
            }
            const bool matched = entryMatches(h, e);
            if (cut) {
                matchPattern.push_back('\\');
            }
            if (matched && cb.onMatch(e, h)) {
                destroyEntryInfo(e);
                break;
            }
            if (directory && !isDotEntry(e->entry) && h->depth < kMaxDirectoryDepth &&
                !cb.skipSubdirectory(e, h) && guard.enter(e->firstCluster)) {
                DirectoryHandle* sub = openSubdirectory(h->reader.volume, e);
                walkLevel(sub, cb, guard);
                releaseDirectory(sub);
            }
            destroyEntryInfo(e);
        }
        if (!cb.onLeaveDirectory(h)) {
            return;
        }
    }
}

}  // namespace

void walkDirectory(DirectoryHandle* h, WalkCallbacks& cb) {
    WalkGuard guard(h->reader.volume, h->reader.startCluster);
    walkLevel(h, cb, guard);
}
