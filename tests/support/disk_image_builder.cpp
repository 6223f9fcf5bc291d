/*
 * Places partition volumes on a zeroed disk and writes an MBR or a GPT around them. The offsets
 * come from layout, which the disk's size, partitionOffset and both builders share, so that tables
 * and data agree. The MBR builder copies volumes and links the logical partitions in one pass,
 * then adds the extended partition to the first sector. The GPT builder fills one entry array and
 * writes it twice, each time with a header that points to the other. A malformed GUID or a fifth
 * primary entry throws std::runtime_error.
 */
#include "disk_image_builder.h"

#include <cstring>
#include <stdexcept>

#include "disk/partition_table.h"
#include "fat_image_builder.h"

namespace {

constexpr std::uint64_t kAlign = 1 << 20;  // partitions on 1 MiB boundaries, as tools place them

std::uint64_t alignUp(std::uint64_t v) { return (v + kAlign - 1) / kAlign * kAlign; }

void put64(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t v) {
    put32(b, at, static_cast<std::uint32_t>(v));
    put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

void mbrEntry(std::vector<std::uint8_t>& b, std::uint64_t sector, unsigned index, std::uint8_t type,
              std::uint64_t first, std::uint64_t count) {
    // The table starts at byte 446 of the sector, for the MBR and for an EBR alike; entry 1 of
    // sector 0 is at 462.
    const std::uint64_t at = sector * 512 + 446 + index * 16;
    b[at] = 0x00;
    b[at + 1] = 0xFE;  // CHS fields as tools write them for large disks
    b[at + 2] = 0xFF;
    b[at + 3] = 0xFF;
    b[at + 4] = type;
    b[at + 5] = 0xFE;
    b[at + 6] = 0xFF;
    b[at + 7] = 0xFF;
    put32(b, at + 8, static_cast<std::uint32_t>(first));
    put32(b, at + 12, static_cast<std::uint32_t>(count));
}

void signature(std::vector<std::uint8_t>& b, std::uint64_t sector) {
    b[sector * 512 + 510] = 0x55;
    b[sector * 512 + 511] = 0xAA;
}

std::uint64_t volumeBytes(const DiskPartition& p, unsigned sectorSize) {
    // An explicit sectorCount overrides the volume's size, so a partition can be larger than its
    // contents, with zeros after them.
    return p.sectorCount != 0 ? p.sectorCount * sectorSize : p.volume.size();
}

// Where each partition's volume goes; for MBR logicals, their EBR is the
// 1 MiB before it.
std::vector<std::uint64_t> layout(const std::vector<DiskPartition>& partitions, unsigned sectorSize) {
    std::vector<std::uint64_t> at;
    // The first MiB is kept free for the tables.
    std::uint64_t next = kAlign;
    for (const DiskPartition& p : partitions) {
        if (p.logical) {
            next += kAlign;  // room for its EBR
        }
        at.push_back(next);
        // Counting at least one byte gives an empty partition its own MiB, so that no two share an
        // offset. A volume of 1.5 MiB at 1 MiB ends at 2.5, and the next starts at 3 MiB.
        next = alignUp(next + std::max<std::uint64_t>(volumeBytes(p, sectorSize), 1));
    }
    return at;
}

std::uint64_t diskBytes(const std::vector<DiskPartition>& partitions, unsigned sectorSize) {
    const std::vector<std::uint64_t> at = layout(partitions, sectorSize);
    const std::uint64_t end = at.empty() ? kAlign : alignUp(at.back() + volumeBytes(partitions.back(), sectorSize));
    return end + kAlign;  // room for a backup GPT
}

// GUID text to its on-disk bytes (the first three fields little-endian).
void putGuid(std::vector<std::uint8_t>& b, std::uint64_t at, const std::string& text) {
    unsigned v[16];
    // The eleven conversions are the three leading fields and the last eight bytes, which are
    // stored in the order of the text.
    if (std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &v[8], &v[9], &v[10]) != 11) {
        throw std::runtime_error("bad GUID " + text);
    }
    put32(b, at, v[0]);
    put16(b, at + 4, static_cast<std::uint16_t>(v[1]));
    put16(b, at + 6, static_cast<std::uint16_t>(v[2]));
    for (int i = 0; i < 8; ++i) b[at + 8 + i] = static_cast<std::uint8_t>(v[3 + i]);
}

}  // namespace

std::uint64_t partitionOffset(const std::vector<DiskPartition>& partitions, std::size_t index) {
    // Any sectorCount is taken in 512-byte sectors here. An index out of range throws
    // std::out_of_range.
    return layout(partitions, 512).at(index);
}

std::vector<std::uint8_t> buildMbrDisk(const std::vector<DiskPartition>& partitions) {
    const std::vector<std::uint64_t> at = layout(partitions, 512);
    std::vector<std::uint8_t> disk(diskBytes(partitions, 512), 0);
    unsigned primary = 0;
    std::uint64_t extendedStart = 0;  // in sectors
    std::uint64_t previousEbr = 0;
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        const DiskPartition& p = partitions[i];
        std::memcpy(disk.data() + at[i], p.volume.data(), std::min<std::uint64_t>(p.volume.size(), disk.size() - at[i]));
        const std::uint64_t first = at[i] / 512;
        const std::uint64_t count = volumeBytes(p, 512) / 512;
        if (!p.logical) {
            mbrEntry(disk, 0, primary++, p.mbrType, first, count);
            continue;
        }
        // The EBR is 2,048 sectors before its volume, in the room layout left: a volume at sector
        // 6144 has its EBR at 4096.
        const std::uint64_t ebr = first - kAlign / 512;
        // Zero can stand for "no logical partition yet", as layout puts no EBR below sector 2048.
        if (extendedStart == 0) {
            extendedStart = ebr;
        } else {
            // The previous EBR links to this one, relative to the extended start.
            mbrEntry(disk, previousEbr, 1, 0x05, ebr - extendedStart, first + count - ebr);
        }
        // An EBR's own partition counts from that EBR, while the link to the next one counts from
        // the start of the extended partition.
        mbrEntry(disk, ebr, 0, p.mbrType, first - ebr, count);
        signature(disk, ebr);
        previousEbr = ebr;
    }
    if (extendedStart != 0) {
        // The extended partition takes a primary slot, so at most three primaries fit beside it.
        // It covers everything placed after the first EBR, so primaries have to be listed before
        // the logicals to stay outside it.
        mbrEntry(disk, 0, primary++, 0x0F, extendedStart, disk.size() / 512 - kAlign / 512 - extendedStart);
    }
    if (primary > 4) throw std::runtime_error("more than four primary entries");
    signature(disk, 0);
    return disk;
}

std::vector<std::uint8_t> buildGptDisk(const std::vector<DiskPartition>& partitions, unsigned sectorSize) {
    const std::vector<std::uint64_t> at = layout(partitions, sectorSize);
    std::vector<std::uint8_t> disk(diskBytes(partitions, sectorSize), 0);
    const std::uint64_t lbas = disk.size() / sectorSize;
    constexpr unsigned kEntries = 128;
    constexpr unsigned kEntrySize = 128;
    // 32 sectors of 512 bytes, or 4 of 4,096.
    const std::uint64_t arrayLbas = kEntries * kEntrySize / sectorSize;
    // The protective MBR.
    mbrEntry(disk, 0, 0, 0xEE, 1, std::min<std::uint64_t>(lbas - 1, 0xFFFFFFFFu));
    signature(disk, 0);

    std::vector<std::uint8_t> entries(kEntries * kEntrySize, 0);
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        const DiskPartition& p = partitions[i];
        std::memcpy(disk.data() + at[i], p.volume.data(), p.volume.size());
        const std::uint64_t e = i * kEntrySize;
        putGuid(entries, e, p.gptType.empty() ? "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7" : p.gptType);
        putGuid(entries, e + 16, "12345678-0000-4000-8000-00000000000" + std::to_string(i % 10));
        const std::uint64_t first = at[i] / sectorSize;
        // Rounded up, so that a partly filled last sector still belongs to the partition.
        const std::uint64_t count = (volumeBytes(p, sectorSize) + sectorSize - 1) / sectorSize;
        put64(entries, e + 32, first);
        // The last LBA is inclusive: 2,048 sectors from 2048 end at 4095.
        put64(entries, e + 40, first + count - 1);
        const std::string name = "part" + std::to_string(i + 1);
        // Names are UTF-16 little-endian; for ASCII the high bytes stay zero.
        for (std::size_t k = 0; k < name.size(); ++k) entries[e + 56 + 2 * k] = static_cast<std::uint8_t>(name[k]);
    }
    // Taken once all entries are filled in; both headers carry this same value.
    const std::uint32_t entriesCrc = crc32(entries.data(), entries.size());
    auto writeHeader = [&](std::uint64_t self, std::uint64_t alternate, std::uint64_t entriesLba) {
        std::memcpy(disk.data() + entriesLba * sectorSize, entries.data(), entries.size());
        std::vector<std::uint8_t> h(512, 0);
        std::memcpy(h.data(), "EFI PART", 8);
        put32(h, 8, 0x00010000);
        put32(h, 12, 92);
        put64(h, 24, self);
        put64(h, 32, alternate);
        put64(h, 40, 2 + arrayLbas);
        // The last usable LBA is just before the backup array. On 8,192 sectors of 512 bytes that
        // is 8158, with the array at 8159 to 8190 and the backup header at 8191.
        put64(h, 48, lbas - 2 - arrayLbas);
        putGuid(h, 56, "0A0B0C0D-0E0F-4010-8011-121314151617");
        put64(h, 72, entriesLba);
        put32(h, 80, kEntries);
        put32(h, 84, kEntrySize);
        put32(h, 88, entriesCrc);
        // The header's CRC covers its 92 bytes with the CRC field still zero, so it has to be the
        // last field written.
        put32(h, 16, crc32(h.data(), 92));
        std::memcpy(disk.data() + self * sectorSize, h.data(), h.size());
    };
    writeHeader(1, lbas - 1, 2);
    writeHeader(lbas - 1, 1, lbas - 1 - arrayLbas);
    return disk;
}
