#pragma once
// What the directories of one walk have read of a volume's clusters, shared
// by the file systems that keep directories in clusters.

#include <cstddef>
#include <cstdint>
#include <vector>

/// The clusters that the directories of one walk have read, each with the
/// directory that read it. On a damaged volume chains may run into each
/// other; a directory's chain ends where it meets another directory's, so
/// that a walk reads no cluster twice.
class ClusterClaims {
public:
    /// True when cluster (2 or above) is unclaimed or already owner's; it is
    /// then owner's.
    bool claim(std::uint32_t cluster, std::uint32_t owner);

private:
    struct Claim {
        std::uint32_t cluster = 0;  ///< 0: a free place
        std::uint32_t owner = 0;
    };
    void grow();
    // Open addressing: one claim a cluster of every directory read, so no
    // allocation a claim.
    std::vector<Claim> table_;
    std::size_t used_ = 0;
};
