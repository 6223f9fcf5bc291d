#include "disk/partition_table.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <set>

#include "base/little_endian.h"

namespace {

constexpr std::size_t kSector = 512;
constexpr unsigned kMbrTable = 446;
constexpr unsigned kMbrEntrySize = 16;
/// Links of an extended partition's chain followed at most: more logical
/// partitions than any disk has, and a loop or a crafted chain ends here.
constexpr unsigned kMaxLogicalLinks = 256;
/// Largest GPT entry array read: 8,192 entries of 128 bytes (the usual
/// array is 16 KB); a header claiming more is damaged.
constexpr std::uint64_t kMaxGptArrayBytes = 1u << 20;

std::uint64_t load64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(load32(p)) | (static_cast<std::uint64_t>(load32(p + 4)) << 32);
}

// n bytes from byte offset at of the disk; false when any of them lies past
// its end or cannot be read.
bool readAt(DiskBacking& disk, std::uint64_t diskSectors, std::uint64_t at, std::size_t n,
            std::vector<std::uint8_t>& out) {
    if (at % kSector != 0 || at / kSector >= diskSectors || (n + kSector - 1) / kSector > diskSectors - at / kSector) {
        return false;
    }
    out.assign((n + kSector - 1) / kSector * kSector, 0);
    for (std::size_t k = 0; k * kSector < n; ++k) {
        if (disk.readSector(at / kSector + k, out.data() + k * kSector) != 0) {
            return false;
        }
    }
    out.resize(n);
    return true;
}

bool isExtended(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

std::string hexType(std::uint8_t type) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", type);
    return text;
}

// A sector that can be a partition table: the signature, boot flags that are
// 00h or 80h, and at least one entry in use.
bool plausibleMbr(const std::uint8_t* s) {
    if (s[510] != 0x55 || s[511] != 0xAA) {
        return false;
    }
    bool used = false;
    for (unsigned i = 0; i < 4; ++i) {
        const std::uint8_t* e = s + kMbrTable + i * kMbrEntrySize;
        if (e[0] != 0x00 && e[0] != 0x80) {
            return false;
        }
        used = used || e[4] != 0;
    }
    return used;
}

// The logical partitions of the extended partition at extendedStart (in
// table units), each link's sector read once; a chain that loops, leaves the
// disk or runs on past kMaxLogicalLinks ends there.
void readLogicalPartitions(DiskBacking& disk, std::uint64_t diskSectors, std::uint64_t extendedStart,
                           std::uint64_t unit, std::vector<Partition>& out) {
    std::set<std::uint64_t> seen;
    std::uint64_t link = extendedStart;
    unsigned number = 5;
    std::vector<std::uint8_t> sector;
    for (unsigned links = 0; links < kMaxLogicalLinks && seen.insert(link).second; ++links) {
        if (!readAt(disk, diskSectors, link * unit * kSector, kSector, sector) || sector[510] != 0x55 ||
            sector[511] != 0xAA) {
            return;
        }
        const std::uint8_t* own = sector.data() + kMbrTable;
        const std::uint8_t* next = own + kMbrEntrySize;
        if (own[4] != 0 && load32(own + 12) != 0) {
            out.push_back(Partition{number++, PartitionScheme::mbrLogical, hexType(own[4]),
                                    (link + load32(own + 8)) * unit, std::uint64_t{load32(own + 12)} * unit,
                                    static_cast<unsigned>(unit * kSector)});
        }
        if (!isExtended(next[4]) || load32(next + 8) == 0) {
            return;
        }
        link = extendedStart + load32(next + 8);
    }
}

struct Guid {
    std::array<std::uint8_t, 16> bytes;
    bool empty() const {
        for (std::uint8_t b : bytes) {
            if (b != 0) return false;
        }
        return true;
    }
    // The usual text: its first three fields are stored little-endian.
    std::string text() const {
        const std::uint8_t* b = bytes.data();
        char out[40];
        std::snprintf(out, sizeof out, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                      static_cast<unsigned>(load32(b)), static_cast<unsigned>(load16(b + 4)),
                      static_cast<unsigned>(load16(b + 6)), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        return out;
    }
};

std::string gptTypeName(const Guid& type) {
    static const std::pair<const char*, const char*> kKnown[] = {
        {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI System"},
        {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Basic data"},
        {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved"},
        {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux filesystem"},
        {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
        {"21686148-6449-6E6F-744E-656564454649", "BIOS boot"},
    };
    const std::string text = type.text();
    for (const auto& known : kKnown) {
        if (text == known.first) {
            return known.second;
        }
    }
    return text;
}

// The GPT whose header is at byte headerAt, for disks of sectorSize-byte
// sectors; false when the header or its entry array is damaged.
bool readGpt(DiskBacking& disk, std::uint64_t diskSectors, unsigned sectorSize, std::uint64_t headerAt,
             std::vector<Partition>& out) {
    std::vector<std::uint8_t> header;
    if (!readAt(disk, diskSectors, headerAt, kSector, header) || std::memcmp(header.data(), "EFI PART", 8) != 0) {
        return false;
    }
    const std::uint32_t headerSize = load32(header.data() + 12);
    if (headerSize < 92 || headerSize > kSector) {
        return false;
    }
    const std::uint32_t headerCrc = load32(header.data() + 16);
    std::memset(header.data() + 16, 0, 4);
    if (crc32(header.data(), headerSize) != headerCrc) {
        return false;
    }
    const std::uint64_t entriesLba = load64(header.data() + 72);
    const std::uint32_t count = load32(header.data() + 80);
    const std::uint32_t entrySize = load32(header.data() + 84);
    const std::uint32_t arrayCrc = load32(header.data() + 88);
    const std::uint64_t unit = sectorSize / kSector;
    if (entrySize < 128 || entrySize % 8 != 0 || count == 0 ||
        std::uint64_t{count} * entrySize > kMaxGptArrayBytes || entriesLba >= diskSectors / unit) {
        return false;
    }
    std::vector<std::uint8_t> entries;
    if (!readAt(disk, diskSectors, entriesLba * sectorSize, std::size_t{count} * entrySize, entries) ||
        crc32(entries.data(), entries.size()) != arrayCrc) {
        return false;
    }
    std::vector<Partition> found;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = entries.data() + std::size_t{i} * entrySize;
        Guid type;
        std::memcpy(type.bytes.data(), e, 16);
        const std::uint64_t first = load64(e + 32);
        const std::uint64_t last = load64(e + 40);
        // Past the largest disk this can address: a damaged entry.
        if (type.empty() || last < first || last >= (UINT64_MAX / sectorSize)) {
            continue;
        }
        found.push_back(Partition{i + 1, PartitionScheme::gpt, gptTypeName(type), first * unit, (last - first + 1) * unit,
                                  sectorSize});
    }
    out = std::move(found);
    return true;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t n) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

const char* schemeName(PartitionScheme scheme) {
    switch (scheme) {
        case PartitionScheme::mbrPrimary: return "MBR primary";
        case PartitionScheme::mbrLogical: return "MBR logical";
        default: return "GPT";
    }
}

std::vector<Partition> readPartitionTable(DiskBacking& disk, std::uint64_t diskSectors, unsigned logicalSectorSize,
                                          const std::uint8_t* sector0) {
    std::vector<Partition> out;
    std::vector<std::uint8_t> mbr;
    if (sector0 != nullptr) {
        mbr.assign(sector0, sector0 + kSector);  // read already
    } else if (!readAt(disk, diskSectors, 0, kSector, mbr)) {
        return out;
    }
    if (!plausibleMbr(mbr.data())) {
        return out;
    }
    // MBR addresses count the disk's own sectors; an image file's are 512 bytes.
    const std::uint64_t unit = logicalSectorSize > kSector ? logicalSectorSize / kSector : 1;
    bool protective = false;
    std::uint64_t extended = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const std::uint8_t* e = mbr.data() + kMbrTable + i * kMbrEntrySize;
        const std::uint8_t type = e[4];
        if (type == 0) {
            continue;
        }
        if (type == 0xEE) {
            protective = true;
            continue;
        }
        if (isExtended(type)) {
            if (extended == 0) {
                extended = load32(e + 8);
            }
            continue;
        }
        out.push_back(Partition{i + 1, PartitionScheme::mbrPrimary, hexType(type), std::uint64_t{load32(e + 8)} * unit,
                                std::uint64_t{load32(e + 12)} * unit, static_cast<unsigned>(unit * kSector)});
    }
    if (protective) {
        // The GPT is at LBA 1, of 512 or 4096 bytes; its backup at the last LBA.
        std::vector<unsigned> sizes = {512, 4096};
        if (logicalSectorSize != 0) {
            sizes = {logicalSectorSize};
        }
        for (const unsigned size : sizes) {
            std::vector<Partition> gpt;
            const std::uint64_t lastLba = diskSectors * kSector / size - 1;
            if (readGpt(disk, diskSectors, size, size, gpt) ||
                (lastLba > 1 && readGpt(disk, diskSectors, size, lastLba * size, gpt))) {
                return gpt;
            }
        }
        return out;
    }
    if (extended != 0) {
        readLogicalPartitions(disk, diskSectors, extended, unit, out);
    }
    return out;
}
