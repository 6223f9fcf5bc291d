#pragma once
// The volumes of a disk given to -image=: the whole disk when its first
// sector is a FAT or exFAT boot sector, otherwise each partition of its MBR
// or GPT whose first sector is one, each with a drive letter of its own, the
// way DOS lettered partitions.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_backing.h"
#include "disk/drive_table.h"

/// A disk named by -image=, with the letter it was given.
struct ImageDisk {
    ImageDisk(char driveLetter, std::shared_ptr<DiskBacking> imageDisk, std::uint64_t sizeSectors,
              unsigned diskSectorSize = 0)
        : letter(driveLetter), disk(std::move(imageDisk)), sectors(sizeSectors), logicalSectorSize(diskSectorSize) {}

    char letter;
    std::shared_ptr<DiskBacking> disk;
    std::uint64_t sectors;           ///< size in 512-byte sectors
    unsigned logicalSectorSize = 0;  ///< the disk's own sector size; 0: an image file
    /// What holds the disk (-verbose says it); empty for a raw image.
    std::string container;
    /// Its format (the JSON volume record's "container"); empty for raw.
    std::string format;
    /// Why no disk can be read from the image (disk is then null): said
    /// when its letter is listed.
    std::string unreadable;
    /// The disk's first sector when it was read already, so that it is not
    /// read again.
    std::optional<std::array<std::uint8_t, kSectorSize>> firstSector;
};

/// Attaches the volumes of the images, in order, to drives. An image's first
/// FAT volume gets its letter; each further one the next letter that no
/// image names, up to Z:. A disk without a FAT volume is attached whole to
/// its letter, so that mounting it says what it is. Returns one line for
/// each partition looked at: its number, scheme, type, first sector, size
/// and the letter it got or why it was skipped.
std::vector<std::string> attachVolumes(DriveTable& drives, const std::vector<ImageDisk>& images);
