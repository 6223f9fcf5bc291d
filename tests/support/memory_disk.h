#pragma once
// A disk of bytes in memory that counts its transfers and can be told to
// fail, so that "three reads of sector 0 cost one transfer" is an assertion.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "disk/disk_backing.h"

/// The counters and failures of a MemoryDisk, kept apart from it so that a
/// test can read them after the disk itself was handed to a volume.
struct DiskProbe {
    unsigned transfers = 0;  ///< sectors asked for
    unsigned requests = 0;   ///< requests (a range is one)
    std::vector<std::uint64_t> failingSectors;  ///< reads of these fail with 1Fh
    bool failAll = false;
    bool countEachSector = false;
    std::map<std::uint64_t, unsigned> readsOf;  ///< when counting: reads of each sector
};

class MemoryDisk final : public DiskBacking {
public:
    explicit MemoryDisk(std::vector<std::uint8_t> bytes,
                        std::shared_ptr<DiskProbe> probe = std::make_shared<DiskProbe>())
        : bytes_(std::move(bytes)), probe_(std::move(probe)) {}
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override {
        ++probe_->requests;
        return DiskBacking::readSectors(first, count, dst, code);
    }
    const std::shared_ptr<DiskProbe>& probe() const { return probe_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::shared_ptr<DiskProbe> probe_;
};
