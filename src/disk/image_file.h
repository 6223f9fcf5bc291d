#pragma once
// An image as users hold it, opened read-only and recognised by its
// content, never its name: a raw disk, a raw disk split into pieces, or a
// container (virtual-machine, forensic, compressed) named for what it is.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "disk/disk_backing.h"

struct ImageFile {
    /// The disk the image holds; null when it cannot be read (unreadable).
    std::shared_ptr<DiskBacking> disk;
    std::uint64_t sectors = 0;        ///< the disk's size in 512-byte sectors
    unsigned logicalSectorSize = 0;   ///< a block device's own; 0 for a file
    /// What holds the disk, for -verbose: empty for a raw image.
    std::string container;
    /// Its format, as the JSON volume record names it ("VHD", "VDI",
    /// "split raw"); empty for a raw image.
    std::string format;
    /// Why the disk cannot be read from the image ("qcow2 image: support
    /// not built in"); said when its drive is listed.
    std::string unreadable;
    /// The disk's first sector, where it was read to recognise it.
    std::optional<std::array<std::uint8_t, kSectorSize>> firstSector;
};

/// Opens path. False, with reason set to the system's text or why it is no
/// disk, when it cannot be opened at all.
bool openImageFile(const std::string& path, ImageFile& image, std::string& reason);

/// The container format whose signature sector0 begins with ("qcow2",
/// "VHD", "VHDX", "VMDK", "VDI", "E01", "gzip", "xz", "zstd", "bzip2"), or
/// null for a raw disk.
const char* containerFormat(const std::uint8_t* sector0);
