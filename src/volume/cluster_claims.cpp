/*
 * Records cluster owners in a hash table probed place by place. claim() has grow() enlarge the
 * table before it searches, so a probe ends at the cluster or at a free place.
 */
#include "volume/cluster_claims.h"

namespace {
std::size_t claimSlot(std::uint32_t cluster, std::size_t mask) {
    std::uint32_t h = cluster * 0x9E3779B1u;
    h ^= h >> 16;  // the high bits too decide the place
    return h & mask;
}
}  // namespace

bool ClusterClaims::claim(std::uint32_t cluster, std::uint32_t owner) {
    // Keeps the table at most half full: with 64 places, the 33rd claim doubles it. An empty table
    // grows here too, before mask is taken.
    if ((used_ + 1) * 2 > table_.size()) {
        grow();
    }
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = claimSlot(cluster, mask);; i = (i + 1) & mask) {
        Claim& c = table_[i];
        if (c.cluster == cluster) {
            return c.owner == owner;
        }
        if (c.cluster == 0) {
            c = {cluster, owner};
            ++used_;
            return true;
        }
    }
}

void ClusterClaims::grow() {
    std::vector<Claim> old(table_.empty() ? 64 : table_.size() * 2);
    old.swap(table_);
    const std::size_t mask = table_.size() - 1;
    // Places depend on the mask, so each claim is placed anew.
    for (const Claim& c : old) {
        if (c.cluster != 0) {
            std::size_t i = claimSlot(c.cluster, mask);
            while (table_[i].cluster != 0) i = (i + 1) & mask;
            table_[i] = c;
        }
    }
}
