#pragma once
// The disk seam: what stands behind a drive letter serves whole 512-byte
// sectors, read-only. Implementations: an image file or block device
// (file_disk.h), the disk of a drive without an image (below), and bytes in
// memory in the tests.

#include <cstddef>
#include <cstdint>

#include "base/pending_error.h"

/// The unit of all sector arithmetic and of every read: 512 bytes. A volume
/// of larger logical sectors (1,024 to 4,096 bytes) counts in these units too.
constexpr std::uint32_t kSectorSize = 512;
/// No sector: the end of a chain, past the root area, an empty cache line.
constexpr std::uint64_t kNoSector = UINT64_MAX;

class DiskBacking {
public:
    virtual ~DiskBacking() = default;
    /// Reads sector (counted in 512-byte units from the disk's start) into
    /// dst. Returns 0, or the DOS code of the failure: DOS_SECTOR_NOT_FOUND
    /// past the end of the disk, DOS_GENERAL_FAILURE for an I/O error.
    virtual std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) = 0;
    /// Reads count sectors from first on into dst, as one transfer where the
    /// disk can. Returns how many were delivered, in order; when fewer than
    /// count, code is the failure of the first sector not delivered, exactly
    /// as readSector would give it.
    virtual std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                      std::uint16_t& code) {
        for (std::uint32_t k = 0; k < count; ++k) {
            code = readSector(first + k, dst + static_cast<std::size_t>(k) * 512);
            if (code != 0) {
                return k;
            }
        }
        code = 0;
        return count;
    }
    /// True for a disk that is read best in ascending order (one inside a
    /// compressed stream): a listing that will read much of it reads what
    /// it needs in that order first, and the disk keeps what was asked for.
    virtual bool readsForward() const { return false; }
};

/// A drive letter without an image: every read fails as an invalid drive, so
/// mounting it ends with "Drive is not ready.", as DOS would.
class NoDisk final : public DiskBacking {
public:
    std::uint16_t readSector(std::uint64_t, std::uint8_t*) override { return DOS_INVALID_DRIVE; }
};
