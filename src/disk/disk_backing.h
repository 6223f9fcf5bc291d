#pragma once
// The disk seam: what stands behind a drive letter serves whole 512-byte
// sectors, read-only. Implementations: an image file or block device
// (file_disk.h), the disk of a drive without an image (below), and bytes in
// memory in the tests.

#include <cstdint>

#include "base/pending_error.h"

class DiskBacking {
public:
    virtual ~DiskBacking() = default;
    /// Reads sector (counted in 512-byte units from the disk's start) into
    /// dst. Returns 0, or the DOS code of the failure: DOS_SECTOR_NOT_FOUND
    /// past the end of the disk, DOS_GENERAL_FAILURE for an I/O error.
    virtual std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) = 0;
};

/// A drive letter without an image: every read fails as an invalid drive, so
/// mounting it ends with "Drive is not ready.", as DOS would.
class NoDisk final : public DiskBacking {
public:
    std::uint16_t readSector(std::uint64_t, std::uint8_t*) override { return DOS_INVALID_DRIVE; }
};
