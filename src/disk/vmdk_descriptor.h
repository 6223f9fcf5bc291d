#pragma once
// A VMDK descriptor file (monolithicFlat, twoGbMaxExtentFlat,
// twoGbMaxExtentSparse): the disk its extents make up, each extent a file
// beside it (raw bytes from an offset, or a sparse extent), or zeros.

#include <cstdint>
#include <memory>
#include <string>

#include "disk/disk_backing.h"

struct VmdkExtents {
    std::unique_ptr<DiskBacking> disk;
    std::uint64_t sectors = 0;
    unsigned extents = 0;
    std::string createType;  ///< as the descriptor names it
};

/// The disk the descriptor at path describes; false with why set ("VMDK
/// descriptor file: extent v-f002.vmdk cannot be opened (...)") when it
/// cannot be read.
bool openVmdkDescriptor(const std::string& path, VmdkExtents& out, std::string& why);
