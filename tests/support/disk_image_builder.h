#pragma once
// Builds whole disks around built volumes, deterministically: an MBR with
// primary partitions and logical ones chained in an extended partition, or a
// GPT with its protective MBR, entry array and backup, for disks of 512- or
// 4,096-byte sectors.

#include <cstdint>
#include <string>
#include <vector>

/// A partition of a built disk: a type and a volume (or raw bytes).
struct DiskPartition {
    std::uint8_t mbrType = 0x0C;  ///< MBR type code
    std::string gptType;          ///< GPT type GUID text; empty: Basic data
    std::vector<std::uint8_t> volume;
    std::uint64_t sectorCount = 0;  ///< in the disk's sectors; 0: the volume's size
    bool logical = false;           ///< MBR: inside the extended partition
};

/// Builds a whole disk: an MBR (primary partitions, and logical ones chained
/// in one extended partition) or a GPT with its backup, the volumes placed
/// on 1 MiB boundaries. sectorSize is the disk's own sector size (512 or
/// 4,096), in which the tables count.
std::vector<std::uint8_t> buildMbrDisk(const std::vector<DiskPartition>& partitions);
std::vector<std::uint8_t> buildGptDisk(const std::vector<DiskPartition>& partitions, unsigned sectorSize = 512);
/// The byte offset of partition index's volume on a disk built as above.
std::uint64_t partitionOffset(const std::vector<DiskPartition>& partitions, std::size_t index);

