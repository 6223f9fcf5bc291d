#pragma once
// Partition tables: the primary and logical partitions of an MBR, and the
// entries of a GPT (its headers and entry array checked by CRC32, the backup
// header used when the primary one is bad). Damaged tables are ordinary
// input: every chain and array is bounded, and nothing is read outside the
// disk.

#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_backing.h"

enum class PartitionScheme { mbrPrimary, mbrLogical, gpt };

struct Partition {
    unsigned number = 0;  ///< 1-4 primary, 5.. logical (MBR); entry index + 1 (GPT)
    PartitionScheme scheme = PartitionScheme::mbrPrimary;
    std::string type;     ///< "0Ch", or the GPT type's name or GUID
    std::uint64_t firstSector = 0;  ///< in 512-byte units from the disk's start
    std::uint64_t sectorCount = 0;  ///< in 512-byte units, as the table says
    unsigned sectorSize = 512;      ///< of the sectors the table counts in: the disk's own
};

/// The table of a disk of diskSectors 512-byte sectors. logicalSectorSize is
/// the disk's own sector size when known (a block device), 0 for an image
/// file (then a GPT header is looked for at byte 512 and at byte 4096).
/// Empty when sector 0 holds no plausible MBR. sector0: the disk's first 512
/// bytes when read already, or null.
std::vector<Partition> readPartitionTable(DiskBacking& disk, std::uint64_t diskSectors,
                                          unsigned logicalSectorSize, const std::uint8_t* sector0 = nullptr);

/// "MBR primary", "MBR logical" or "GPT".
const char* schemeName(PartitionScheme scheme);

/// The CRC-32 of IEEE 802.3 (as GPT uses it) of n bytes.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t n);
