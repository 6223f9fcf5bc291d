#pragma once
// The drives of a run: which disk (an image file, a block device or bytes in
// memory, or a partition of one) stands behind each drive letter, its
// current directory, and the current drive.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "disk/disk_backing.h"
#include "disk/partition_table.h"

class DriveTable {
public:
    /// Puts a disk behind a drive letter (a partition is a DiskView), with
    /// its first sector when it was read already (512 bytes), so that it is
    /// not read again.
    void attach(char letter, std::unique_ptr<DiskBacking> disk, const std::uint8_t* firstSector = nullptr);
    /// Hands the disk of letter to its reader (a volume): a drive without an
    /// image gives a disk whose every read fails as an invalid drive.
    std::unique_ptr<DiskBacking> takeDisk(char letter);
    /// The first sector of letter's disk as read when it was attached, or
    /// null; valid while the table is.
    const std::uint8_t* firstSector(char letter) const;
    /// Notes that letter's disk is partition p of its image.
    void setPartition(char letter, const Partition& p);
    /// The partition letter's disk is, or null for a whole disk.
    const Partition* partition(char letter) const;
    /// Names letter after a partition that holds no FAT volume: what it
    /// holds ("partition 2 holds ext4"), said when the letter is listed.
    void setForeign(char letter, std::string what);
    /// What setForeign said of letter; empty for a drive of its own.
    const std::string& foreign(char letter) const;
    /// Notes why no disk can be read behind letter (a container that
    /// cannot be read), said when the letter is listed.
    void setUnreadable(char letter, std::string why);
    /// What setUnreadable said of letter; empty otherwise.
    const std::string& unreadable(char letter) const;
    /// Notes the format of the container letter's disk is in ("VHD");
    /// empty for a raw image or a device.
    void setContainer(char letter, std::string format);
    const std::string& container(char letter) const;
    /// Makes letter the current drive before any disk is attached: the
    /// drive of the first image.
    void setCurrentDrive(char letter);
    /// True when some drive has a disk (put there before the command line
    /// is read: a test's or the fuzzer's).
    bool anyAttached() const;
    /// Sets the current directory text of letter (rooted; '/' becomes '\').
    void setDirectory(char letter, std::string_view path);
    /// The current directory of letter without its leading '\' (empty for
    /// the root), as DOS reports it.
    const std::string& directory(char letter) const;
    /// The current drive letter: the drive of the first image, else 'C'.
    char currentDrive() const { return firstImageDrive_ != 0 ? firstImageDrive_ : 'C'; }

private:
    struct Drive {
        std::unique_ptr<DiskBacking> disk;
        std::string directory;  // without leading separator
        bool firstSectorKnown = false;
        bool isPartition = false;
        Partition partition;
        std::string foreign;
        std::string unreadable;
        std::string container;
        std::array<std::uint8_t, 512> firstSector;
    };
    /// The drive of letter, or null for anything but A to Z (either case).
    Drive* find(char letter);
    const Drive* find(char letter) const;

    std::array<Drive, 26> drives_;
    char firstImageDrive_ = 0;
};
