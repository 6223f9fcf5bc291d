/*
 * Builds an exFAT volume image from a tree of files and directories and a layout. The add and set
 * calls only record nodes; build then sizes the volume, hands out clusters, and writes the boot
 * regions, FATs, bitmaps and directories in that order. It appends to cluster lists without
 * clearing them, so it should run once per builder, after the tree is complete. It also records
 * where each entry set landed, which deleteSet needs to edit the finished image. File contents are
 * never written: their clusters read as zeros.
 */
#include "exfat_image_builder.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The size of a directory entry; a file or directory takes a set of several entries in a row.
constexpr std::uint32_t kSlot = 32;

// Rotates right by one bit, then adds the byte; the cast drops any carry. A sum of 1 and a byte of
// 2 give 0x8000 + 0 + 2 = 0x8002.
std::uint16_t rotateAdd16(std::uint16_t sum, std::uint8_t b) {
    return static_cast<std::uint16_t>(((sum & 1u) != 0 ? 0x8000u : 0u) + (sum >> 1) + b);
}
std::uint32_t rotateAdd32(std::uint32_t sum, std::uint8_t b) {
    return ((sum & 1u) != 0 ? 0x80000000u : 0u) + (sum >> 1) + b;
}

std::uint32_t packTime(const EntryTime& t) {
    // The year must be 1980 or later. 5 March 2024 packs as 44 << 9 | 3 << 5 | 5 = 0x5865.
    const std::uint32_t date = (static_cast<std::uint32_t>(t.year - 1980) << 9) | (std::uint32_t{t.month} << 5) | t.day;
    // Seconds are stored halved, so an odd second is lost here: 10:30:08 and 10:30:09 both give
    // 0x53C4.
    const std::uint32_t time = (std::uint32_t{t.hour} << 11) | (std::uint32_t{t.minute} << 5) | (t.second / 2u);
    return (date << 16) | time;
}

void put64(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t v) {
    put32(b, at, static_cast<std::uint32_t>(v));
    put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

// Maps one UTF-16 unit to its capital, or to itself if it has none here. The first test covers the
// ranges where the capital is exactly 0x20 lower; the division sign at 0xF7 has no case, and the
// final sigma at 0x3C2 shares its capital with the ordinary sigma, so both are kept out of it.
std::uint16_t ExfatImageBuilder::upcase(std::uint16_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A)) {
        return static_cast<std::uint16_t>(c - 0x20);
    }
    if (c == 0xFF) return 0x178;
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x450 && c <= 0x45F) return static_cast<std::uint16_t>(c - 0x50);
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A: pairs, the capital first (odd capitals from 139h to 148h and 179h to 17Eh).
        const bool oddCapital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // In most of this block the odd code is the small letter, as in 0x101 to 0x100; in the two
        // ranges above it is the even one, as in 0x13A to 0x139.
        const bool lower = oddCapital ? (c % 2 == 0) : (c % 2 == 1);
        return lower ? static_cast<std::uint16_t>(c - 1) : c;
    }
    return c;
}

// Puts the root in first, at index 0, ahead of any node added later, and prepares the up-case
// table at once, since build needs its size to count clusters.
ExfatImageBuilder::ExfatImageBuilder(ExfatImageLayout layout) : layout_(std::move(layout)) {
    NodeData root;
    root.directory = true;
    nodes_.push_back(root);
    // The compressed up-case table: runs of three or more characters that
    // map to themselves as FFFFh and a count.
    std::vector<std::uint16_t> units;
    const auto upcase = layout_.upcase ? layout_.upcase : ExfatImageBuilder::upcase;
    for (std::uint32_t c = 0; c < 0x10000;) {
        std::uint32_t run = 0;
        while (c + run < 0x10000 && upcase(static_cast<std::uint16_t>(c + run)) == c + run) ++run;
        // A marker and its count take two units, so shorter runs would gain nothing. With the
        // built-in mapping the first run is 0 to 0x60, written as 0xFFFF, 0x0061. The cap keeps
        // the count within 16 bits.
        if (run >= 3) {
            units.push_back(0xFFFF);
            units.push_back(static_cast<std::uint16_t>(std::min<std::uint32_t>(run, 0xFFFF)));
            c += std::min<std::uint32_t>(run, 0xFFFF);
            continue;
        }
        units.push_back(upcase(static_cast<std::uint16_t>(c)));
        ++c;
    }
    for (const std::uint16_t u : units) {
        upcaseTable_.push_back(static_cast<std::uint8_t>(u));
        upcaseTable_.push_back(static_cast<std::uint8_t>(u >> 8));
    }
}

// Returns the new node's index in nodes_, which stays valid as the tree grows. The parent must
// already exist; its item list keeps the order of the calls, which becomes the order on disk.
ExfatImageBuilder::Node ExfatImageBuilder::addDirectory(Node parent, const std::string& name, std::uint16_t attributes,
                                                        ExfatTime time) {
    NodeData n;
    n.directory = true;
    n.parent = parent;
    n.name = utf8ToUcs2(name);
    n.attributes = attributes;
    n.time = time;
    const Node id = static_cast<Node>(nodes_.size());
    nodes_.push_back(n);
    // Reached by index only after the push_back, which may have moved the nodes. The false marks a
    // node, not a raw entry.
    nodes_[parent].items.emplace_back(false, id);
    return id;
}

// Takes a size but no contents: build allocates clusters for the size and leaves them zero.
ExfatImageBuilder::Node ExfatImageBuilder::addFile(Node parent, const std::string& name, std::uint64_t size,
                                                   std::uint16_t attributes, ExfatTime time) {
    NodeData n;
    n.parent = parent;
    n.name = utf8ToUcs2(name);
    n.attributes = attributes;
    n.time = time;
    n.size = size;
    const Node id = static_cast<Node>(nodes_.size());
    nodes_.push_back(n);
    nodes_[parent].items.emplace_back(false, id);
    return id;
}

// Makes build write a FAT chain for the node and clear the "no FAT chain" flag in its entry, even
// though its clusters lie side by side.
void ExfatImageBuilder::setChained(Node node) { nodes_[node].chained = true; }
// Clusters with gaps between them can be found only through the FAT, so this implies chained.
void ExfatImageBuilder::setFragmented(Node node) {
    nodes_[node].chained = true;
    nodes_[node].fragmented = true;
}
// Only enlarges the directory's allocation. The extra slots stay zero after the real entries; with
// 4,096-byte clusters, 128 entries fill one cluster.
void ExfatImageBuilder::reserveEntries(Node directory, std::uint32_t entries) { nodes_[directory].reserved += entries; }
// The entry must hold at least 32 bytes, as writeDirectory copies a full slot from it. It goes out
// unchanged, in its turn among the directory's other items.
void ExfatImageBuilder::addRawEntry(Node directory, const std::vector<std::uint8_t>& entry) {
    raw_.push_back(entry);
    nodes_[directory].items.emplace_back(true, static_cast<Node>(raw_.size() - 1));
}
void ExfatImageBuilder::addVendorEntries(Node node, std::uint32_t count) { nodes_[node].vendorEntries += count; }

// Counts the slots a directory needs and so decides how many clusters it gets. It must match what
// writeDirectory emits, or slotOffset would index past the directory's clusters; a new kind of
// entry has to be added in both places.
std::uint32_t ExfatImageBuilder::entryCount(Node directory) const {
    const NodeData& d = nodes_[directory];
    std::uint32_t count = d.reserved;
    if (directory == kRoot) {
        count += (layout_.writeLabelEntry || !layout_.label.empty() ? 1 : 0) + layout_.fatCount +
                 (layout_.writeUpcaseTable ? 1 : 0);
    }
    for (const auto& [raw, id] : d.items) {
        count += raw ? 1 : setEntries(nodes_[id]);
    }
    return count;
}

// Takes clusters in rising order from nextCluster_ and marks them in used_, whose index 0 is
// cluster 2. A fragmented node of three clusters starting at 10 gets 10, 12 and 14. build has to
// count those gaps too. Zero bytes give no clusters and a first cluster of 0.
void ExfatImageBuilder::allocate(NodeData& n, std::uint64_t bytes) {
    const std::uint64_t count = (bytes + clusterBytes() - 1) / clusterBytes();
    for (std::uint64_t k = 0; k < count; ++k) {
        if (n.fragmented && k > 0) {
            ++nextCluster_;  // a free cluster between each two
        }
        n.clusters.push_back(nextCluster_);
        used_[nextCluster_ - 2] = true;
        ++nextCluster_;
    }
    n.firstCluster = n.clusters.empty() ? 0 : n.clusters.front();
}

// Goes through the directory's cluster list, as its clusters need not be adjacent. With 4,096-byte
// clusters, slot 130 is byte 4160, so 64 bytes into the second cluster.
std::uint64_t ExfatImageBuilder::slotOffset(Node directory, std::uint32_t index) const {
    const NodeData& d = nodes_[directory];
    const std::uint64_t byte = std::uint64_t{index} * kSlot;
    return clusterOffset(d.clusters[byte / clusterBytes()]) + byte % clusterBytes();
}

// Whatever falls past the image's end is dropped silently, since materializedBytes can make the
// image shorter than the volume.
void ExfatImageBuilder::put(std::vector<std::uint8_t>& image, std::uint64_t at, const std::uint8_t* bytes,
                            std::size_t n) const {
    for (std::size_t i = 0; i < n && at + i < image.size(); ++i) image[at + i] = bytes[i];
}

// Keeps all FAT copies alike, and skips an entry that a shortened image doesn't reach.
void ExfatImageBuilder::setFatEntry(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint32_t value) const {
    for (unsigned copy = 0; copy < layout_.fatCount; ++copy) {
        const std::uint64_t at = fatOffsetBytes(copy) + std::uint64_t{cluster} * 4;
        if (at + 4 <= image.size()) put32(image, at, value);
    }
}

void ExfatImageBuilder::writeFat(std::vector<std::uint8_t>& image, const std::vector<std::uint32_t>& chain,
                                 bool chained) const {
    if (!chained) {
        return;  // side by side: the FAT holds nothing for them
    }
    // Each cluster's entry names the next and the last holds the end mark: a chain of 5 and 7 sets
    // entry 5 to 7 and entry 7 to 0xFFFFFFFF.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        setFatEntry(image, chain[i], i + 1 < chain.size() ? chain[i + 1] : 0xFFFFFFFFu);
    }
}

// offset is that of the set's first entry, whose second byte tells how many entries follow. Bytes
// 2 and 3 hold the checksum itself and are left out. The set must lie in one piece in the buffer,
// which is why writeDirectory calls this before spreading it over slots.
void ExfatImageBuilder::fixSetChecksum(std::vector<std::uint8_t>& image, std::uint64_t offset) {
    const std::uint32_t entries = 1u + image[offset + 1];
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < entries * kSlot; ++i) {
        if (i == 2 || i == 3) continue;
        sum = rotateAdd16(sum, image[offset + i]);
    }
    put16(image, offset + 2, sum);
}

// Sums the first 11 sectors of a boot region (0 is the main one, 1 the backup) and fills the
// twelfth with the result, repeated. The bytes skipped are the volume flags and the percentage in
// use, which can therefore change without a new checksum.
void ExfatImageBuilder::fixBootChecksum(std::vector<std::uint8_t>& image, unsigned region) const {
    const std::uint64_t base = std::uint64_t{region} * 12 * sectorBytes();
    std::uint32_t sum = 0;
    for (std::uint64_t i = 0; i < 11ull * sectorBytes(); ++i) {
        if (i == 106 || i == 107 || i == 112) continue;
        sum = rotateAdd32(sum, image[base + i]);
    }
    for (std::uint32_t i = 0; i < sectorBytes(); i += 4) put32(image, base + 11ull * sectorBytes() + i, sum);
}

// Writes one directory's slots: for the root first the label, bitmap and up-case entries, then the
// items in the order added. Every node must have its clusters by now, because an entry names its
// child's first cluster.
void ExfatImageBuilder::writeDirectory(std::vector<std::uint8_t>& image, Node directory) {
    NodeData& d = nodes_[directory];
    std::uint32_t index = 0;
    const auto emit = [&](const std::uint8_t* entry) {
        put(image, slotOffset(directory, index), entry, kSlot);
        ++index;
    };
    if (directory == kRoot) {
        if (layout_.writeLabelEntry || !layout_.label.empty()) {
            std::uint8_t e[kSlot] = {0x83};
            const std::vector<std::uint16_t> units = utf8ToUcs2(layout_.label);
            // The label field has room for 11 units; longer labels are cut.
            e[1] = static_cast<std::uint8_t>(std::min<std::size_t>(units.size(), 11));
            for (std::size_t k = 0; k < e[1]; ++k) {
                e[2 + 2 * k] = static_cast<std::uint8_t>(units[k]);
                e[3 + 2 * k] = static_cast<std::uint8_t>(units[k] >> 8);
            }
            emit(e);
        }
        const std::uint64_t bitmapBytes = (clusterCount_ + 7) / 8;
        const std::uint32_t bitmapSpan = static_cast<std::uint32_t>((bitmapBytes + clusterBytes() - 1) / clusterBytes());
        for (std::uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
            std::vector<std::uint8_t> e(kSlot, 0);
            e[0] = 0x81;
            e[1] = static_cast<std::uint8_t>(copy);
            // bitmapClusters_ lists the copies one after another, so with a span of 2 the second
            // copy starts at index 2. The span worked out here has to equal the one build settled
            // on.
            put32(e, 20, bitmapClusters_[copy * bitmapSpan]);
            put64(e, 24, bitmapBytes);
            emit(e.data());
        }
        if (layout_.writeUpcaseTable) {
            std::vector<std::uint8_t> e(kSlot, 0);
            e[0] = 0x82;
            std::uint32_t sum = 0;
            // Covers the table's bytes as stored, in compressed form.
            for (const std::uint8_t b : upcaseTable_) sum = rotateAdd32(sum, b);
            put32(e, 4, sum);
            put32(e, 20, upcaseCluster_);
            put64(e, 24, upcaseTable_.size());
            emit(e.data());
        }
    }
    for (const auto& [raw, id] : d.items) {
        if (raw) {
            emit(raw_[static_cast<std::size_t>(id)].data());
            continue;
        }
        NodeData& n = nodes_[id];
        const std::uint32_t entries = setEntries(n);
        std::vector<std::uint8_t> set(std::size_t{entries} * kSlot, 0);
        set[0] = 0x85;
        // The count leaves out the first entry and is a single byte, so a set can have at most 256
        // entries.
        set[1] = static_cast<std::uint8_t>(entries - 1);
        put16(set, 4, n.attributes);
        const std::uint32_t stamp = packTime(n.time.time);
        put32(set, 8, stamp);
        put32(set, 12, stamp);
        put32(set, 16, stamp);
        set[20] = n.time.tenMs;
        set[21] = n.time.tenMs;
        set[22] = n.time.utcOffset;
        set[23] = n.time.utcOffset;
        set[24] = n.time.utcOffset;
        std::uint8_t* stream = set.data() + kSlot;
        stream[0] = 0xC0;
        // A directory's length is that of its whole clusters, while a file keeps its exact size.
        const std::uint64_t length = n.directory ? n.clusters.size() * clusterBytes() : n.size;
        // Bit 0 says that clusters can be allocated and bit 1 that they are contiguous, with the
        // FAT not to be consulted. Chained and empty nodes leave bit 1 clear.
        stream[1] = static_cast<std::uint8_t>(n.clusters.empty() ? 0x01 : (n.chained ? 0x01 : 0x03));
        stream[3] = static_cast<std::uint8_t>(n.name.size());
        std::uint16_t hash = 0;
        for (const std::uint16_t unit : n.name) {
            // Hashing the capitals, low byte first, lets names that differ only in case hash
            // alike.
            const std::uint16_t u = upcase(unit);
            hash = rotateAdd16(hash, static_cast<std::uint8_t>(u));
            hash = rotateAdd16(hash, static_cast<std::uint8_t>(u >> 8));
        }
        put16(set, kSlot + 4, hash);
        put64(set, kSlot + 8, length);
        put32(set, kSlot + 20, n.firstCluster);
        put64(set, kSlot + 24, length);
        for (std::size_t k = 0; k < n.name.size(); ++k) {
            // Each name entry holds 15 units after its first two bytes, starting at the set's
            // third slot. Unit 17 goes to slot 3, byte 6, which is offset 102 in the set.
            const std::size_t at = (2 + k / 15) * kSlot + 2 + (k % 15) * 2;
            set[(2 + k / 15) * kSlot] = 0xC1;
            put16(set, at, n.name[k]);
        }
        for (std::uint32_t v = 0; v < n.vendorEntries; ++v) {
            set[(entries - n.vendorEntries + v) * kSlot] = 0xE0;  // vendor extension: benign, skipped
        }
        // Kept for deleteSet, which finds the set again in the finished image by these two.
        n.entryOffset = slotOffset(directory, index);
        n.entryIndex = index;
        // Must follow the last change to the set, vendor entries included.
        fixSetChecksum(set, 0);
        // Emitted slot by slot, because the set may run over into a cluster that lies elsewhere.
        for (std::uint32_t k = 0; k < entries; ++k) emit(set.data() + std::size_t{k} * kSlot);
    }
}

// Marks a set as deleted by clearing the in-use bit of each entry, so 0x85 becomes 0x05 and 0xC0
// becomes 0x40. Names, sizes, first cluster and FAT chain stay as they were; the bitmap changes
// only if freeClusters is set. It relies on positions that build recorded.
void ExfatImageBuilder::deleteSet(std::vector<std::uint8_t>& image, Node node, bool freeClusters) const {
    const NodeData& n = nodes_[node];
    const std::uint32_t entries = 1u + image[n.entryOffset + 1];
    for (std::uint32_t k = 0; k < entries; ++k) {
        image[slotOffset(n.parent, n.entryIndex + k)] &= 0x7F;
    }
    if (freeClusters) {
        for (const std::uint32_t c : n.clusters) setClusterInUse(image, c, false);
    }
}

// Changes the first bitmap copy only. Bit 0 is cluster 2, so cluster 13 is bit 11: bit 3 of byte
// 1. Plain addition reaches any byte because build gives the bitmap adjacent clusters.
void ExfatImageBuilder::setClusterInUse(std::vector<std::uint8_t>& image, std::uint32_t cluster, bool inUse) const {
    std::uint8_t& byte = image[clusterOffset(bitmapCluster_) + (cluster - 2) / 8];
    const auto bit = static_cast<std::uint8_t>(1u << ((cluster - 2) % 8));
    byte = inUse ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

std::vector<std::uint8_t> ExfatImageBuilder::build() {
    const std::uint32_t sectorsPerCluster = 1u << layout_.sectorsPerClusterShift;
    // Clusters for everything but the bitmaps, then the count with them.
    std::uint64_t needed = (upcaseTable_.size() + clusterBytes() - 1) / clusterBytes();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const NodeData& n = nodes_[i];
        // Even a directory without entries gets one cluster.
        const std::uint64_t bytes = n.directory ? std::max<std::uint64_t>(1, entryCount(static_cast<Node>(i))) * kSlot : n.size;
        const std::uint64_t count = (bytes + clusterBytes() - 1) / clusterBytes();
        needed += count + (n.fragmented && count > 0 ? count - 1 : 0);
    }
    // The bitmap also has to cover its own clusters, so its span is raised until it fits. With
    // 4,096-byte clusters, one bitmap, no free clusters and 32,768 needed, a span of 1 gives
    // 32,769 clusters and 4,097 bytes; a span of 2 then holds.
    std::uint64_t bitmapSpan = 1;
    for (;;) {
        const std::uint64_t total = needed + bitmapSpan * layout_.fatCount + layout_.freeClusters;
        const std::uint64_t span = ((total + 7) / 8 + clusterBytes() - 1) / clusterBytes();
        if (span == bitmapSpan) {
            clusterCount_ = static_cast<std::uint32_t>(total);
            break;
        }
        bitmapSpan = span;
    }
    // Leaves room for the two boot regions of 12 sectors each.
    fatOffset_ = 32;
    // The FAT has two entries more than there are clusters, as numbering starts at 2.
    fatLength_ = static_cast<std::uint32_t>((std::uint64_t{clusterCount_ + 2} * 4 + sectorBytes() - 1) / sectorBytes());
    heapOffset_ = fatOffset_ + fatLength_ * layout_.fatCount;
    heapOffset_ = (heapOffset_ + sectorsPerCluster - 1) / sectorsPerCluster * sectorsPerCluster;
    volumeLength_ = heapOffset_ + std::uint64_t{clusterCount_} * sectorsPerCluster;

    used_.assign(clusterCount_, false);
    nextCluster_ = 2;
    // The bitmaps come first, from cluster 2, then the up-case table, then the nodes in order of
    // creation, beginning with the root.
    for (std::uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
        for (std::uint64_t k = 0; k < bitmapSpan; ++k) {
            bitmapClusters_.push_back(nextCluster_);
            used_[nextCluster_ - 2] = true;
            ++nextCluster_;
        }
    }
    bitmapCluster_ = bitmapClusters_.front();
    // The table's clusters are taken even if writeUpcaseTable is off; only its directory entry and
    // contents are then missing.
    const std::uint64_t upcaseSpan = (upcaseTable_.size() + clusterBytes() - 1) / clusterBytes();
    upcaseCluster_ = nextCluster_;
    for (std::uint64_t k = 0; k < upcaseSpan; ++k) {
        upcaseClusters_.push_back(nextCluster_);
        used_[nextCluster_ - 2] = true;
        ++nextCluster_;
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        NodeData& n = nodes_[i];
        allocate(n, n.directory ? std::max<std::uint64_t>(1, entryCount(static_cast<Node>(i))) * kSlot : n.size);
    }
    // The root has no entry of its own that could carry the "no FAT chain" flag; the boot sector
    // gives just its first cluster.
    nodes_[kRoot].chained = true;  // the root always follows the FAT
    // Counted after the last allocation, so it includes the gaps in fragmented nodes as well as
    // the free clusters asked for.
    freeCount_ = static_cast<std::uint32_t>(std::count(used_.begin(), used_.end(), false));

    // A shortened image still describes the full volume in its boot sector. It must at least hold
    // both boot regions, whose writes are not clipped.
    const std::uint64_t size = layout_.materializedBytes != 0 ? std::min(layout_.materializedBytes, volumeBytes()) : volumeBytes();
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size), 0);
    // The boot region and its backup.
    const std::uint32_t bps = sectorBytes();
    image[0] = 0xEB;
    image[1] = 0x76;
    image[2] = 0x90;
    std::copy_n("EXFAT   ", 8, image.begin() + 3);
    put64(image, 72, volumeLength_);
    put32(image, 80, fatOffset_);
    put32(image, 84, fatLength_);
    put32(image, 88, heapOffset_);
    put32(image, 92, clusterCount_);
    put32(image, 96, nodes_[kRoot].firstCluster);
    put32(image, 100, layout_.serial);
    put16(image, 104, 0x0100);
    put16(image, 106, layout_.secondFatActive ? 1 : 0);
    image[108] = static_cast<std::uint8_t>(layout_.bytesPerSectorShift);
    image[109] = static_cast<std::uint8_t>(layout_.sectorsPerClusterShift);
    image[110] = layout_.fatCount;
    image[111] = 0x80;
    // With 1,200 clusters and 900 of them free, this is 300 * 100 / 1200 = 25.
    image[112] = static_cast<std::uint8_t>((clusterCount_ - freeCount_) * 100ull / clusterCount_);
    image[510] = 0x55;
    image[511] = 0xAA;
    for (std::uint32_t s = 1; s <= 8; ++s) put32(image, std::uint64_t{s} * bps + bps - 4, 0xAA550000u);
    // Done after the last boot field and before the copy, so that the backup region gets a
    // matching checksum sector too.
    fixBootChecksum(image, 0);
    std::copy_n(image.begin(), 12 * bps, image.begin() + 12 * bps);
    // The FATs: the media entries, then every chain.
    setFatEntry(image, 0, 0xFFFFFFF8u);
    setFatEntry(image, 1, 0xFFFFFFFFu);
    const std::uint64_t bitmapBytes = (clusterCount_ + 7) / 8;
    for (std::uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
        const std::vector<std::uint32_t> chain(bitmapClusters_.begin() + copy * bitmapSpan,
                                               bitmapClusters_.begin() + (copy + 1) * bitmapSpan);
        writeFat(image, chain, true);
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(bitmapBytes), 0);
        for (std::uint32_t c = 0; c < clusterCount_; ++c) {
            // The lowest bit comes first, as setClusterInUse expects.
            if (used_[c]) bits[c / 8] = static_cast<std::uint8_t>(bits[c / 8] | (1u << (c % 8)));
        }
        put(image, clusterOffset(chain.front()), bits.data(), bits.size());
    }
    writeFat(image, upcaseClusters_, true);
    if (layout_.writeUpcaseTable) {
        put(image, clusterOffset(upcaseCluster_), upcaseTable_.data(), upcaseTable_.size());
    }
    for (const NodeData& n : nodes_) {
        writeFat(image, n.clusters, n.chained);
    }
    // Each directory on its own, not one within another: a tree thousands
    // of levels deep needs no stack.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].directory) writeDirectory(image, static_cast<Node>(i));
    }
    return image;
}
