#pragma once
// A qcow2 image (qemu's own format, versions 2 and 3): the disk it holds,
// read through its two-level cluster tables. A cluster never written, or
// marked as zeros, reads as zeros; a compressed cluster (deflate, or zstd
// where the header says so) is inflated to its cluster's size and no more.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "disk/block_runs.h"

class Qcow2Disk final : public BlockMapDisk {
public:
    /// The disk in file (fileBytes long), whose first sector holds the
    /// header. Null with why set ("qcow2 image with a backing file: not
    /// supported", "qcow2 image: L1 table past the end of the file") when it
    /// cannot be read.
    static std::unique_ptr<Qcow2Disk> open(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes,
                                           const std::uint8_t* sector0, std::string& why);

    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    /// What it is, for -verbose: "v3 image".
    std::string kind() const {
        std::string text = "v";  // appended, not concatenated: GCC 12 misreads the latter at -O3
        text.append(std::to_string(version_)).append(" image");
        return text;
    }
    const char* unitName() const { return "clusters"; }

private:
    Qcow2Disk() = default;
    /// The L2 table at offset in the file, read once (null when it cannot
    /// be read; code says why).
    const std::vector<std::uint64_t>* table(std::uint64_t offset, std::uint16_t& code);
    /// The cluster a compressed entry describes, inflated; false when it
    /// cannot be read or inflated whole.
    bool inflateCluster(std::uint64_t entry, std::uint16_t& code);

    unsigned version_ = 0;
    unsigned clusterBits_ = 0;
    bool zstd_ = false;
    std::uint64_t fileBytes_ = 0;
    std::vector<std::uint64_t> l1_;
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> tables_;  ///< L2 tables by offset
    std::uint64_t tableBytes_ = 0;
    std::uint64_t inflatedEntry_ = 0;  ///< the entry of the cluster in inflated_, or 0
    std::vector<std::uint8_t> inflated_;
};
