/*
 * Builds a FAT12, FAT16 or FAT32 volume as a byte vector and writes such vectors to disk. The add
 * and set calls only record a tree of nodes; build() fixes the geometry, fills the boot sector,
 * gives nodes their clusters in order of creation and only then writes the directories, since
 * entries hold first clusters. The offset and FAT helpers rely on the geometry, chains and entry
 * positions that build() leaves in the builder, so they are of use only after it. They change the
 * image passed in, not the builder's own records.
 */
#include "fat_image_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Little-endian. The top byte is widened to unsigned before its shift: as an int, a byte of 80h or
// more shifted by 24 would reach the sign bit.
std::uint32_t get32(const std::vector<std::uint8_t>& b, std::uint64_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Rotates the 8-bit sum right by one bit, then adds the next byte. For a name starting "A ", 41h
// rotates to A0h, and adding 20h gives C0h. Covers all 11 bytes, padding included, so the short
// name must be final before its long-name slots are written.
std::uint8_t checksum(const std::uint8_t* name11) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) ? 0x80 : 0) + (sum >> 1) + name11[i]);
    return sum;
}

// Fills the field with spaces first, so short text ends up padded; longer text is cut at width. No
// terminator is written.
void padded(std::uint8_t* out, const std::string& text, std::size_t width) {
    std::memset(out, ' ', width);
    std::memcpy(out, text.data(), std::min(width, text.size()));
}

}  // namespace

// Yields 16-bit units, not characters: the slot arithmetic for long names counts these units. The
// lead byte tells how many continuation bytes follow, each adding six bits.
std::vector<std::uint16_t> utf8ToUcs2(const std::string& text) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; extra = 1; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; extra = 2; }
        else { cp = c & 0x07; extra = 3; }
        ++i;
        // The size check ends a sequence that the string's end cuts short, so nothing is read past
        // it.
        for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        // Code points above FFFFh become a surrogate pair and so take two units. U+1F600 less
        // 10000h is F600h, giving D83Dh and DE00h.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return units;
}

// The root is pushed first and so gets index 0. Its parent of -1 is not an index: code that looks
// up a parent must leave the root out.
FatImageBuilder::FatImageBuilder(FatImageSpec layout) : layout_(std::move(layout)) {
    NodeData root;
    root.directory = true;
    root.parent = -1;
    nodes_.push_back(root);
}

// The node's id is its index in nodes_, so ids follow the order of creation, and that order later
// decides which clusters a node gets.
FatImageBuilder::Node FatImageBuilder::addNode(Node parent, const std::string& name,
                                               const std::string& longName, std::uint8_t attributes,
                                               EntryTime time, bool directory) {
    NodeData n;
    n.directory = directory;
    n.parent = parent;
    n.attributes = attributes;
    n.time = time;
    if (!longName.empty()) {
        n.longName = utf8ToUcs2(longName);
        n.hasLongName = true;
    }
    // The name is made before it is entered in usedNames; the other way round, an alias would
    // collide with itself and take the next number.
    makeShortName(n, parent, name, longName);
    nodes_[parent].usedNames.insert(std::string(reinterpret_cast<char*>(n.shortName), 11));
    const Node id = static_cast<Node>(nodes_.size());
    nodes_.push_back(n);
    nodes_[parent].items.push_back(Item{false, id, {}});
    return id;
}

// A given name is split at its first dot and stored as it stands: no upper-casing and no check
// against the names already used. Only without one is an alias derived, and that one is made
// unique within the parent.
void FatImageBuilder::makeShortName(NodeData& n, Node parent, const std::string& name,
                                    const std::string& longName) {
    std::string base;
    std::string ext;
    if (!name.empty()) {
        const std::size_t dot = name.find('.');
        base = name.substr(0, dot);
        ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        padded(n.shortName, base, 8);
        padded(n.shortName + 8, ext, 3);
        return;
    }
    // An alias from the long name: up to six letters or digits, "~N", the
    // first three of the last extension; N makes it unique in the directory.
    const std::size_t dot = longName.rfind('.');
    const std::string stem = longName.substr(0, dot);
    for (char c : stem) {
        if (base.size() == 6) break;
        if (std::isalnum(static_cast<unsigned char>(c))) base += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A stem without a usable letter or digit would leave nothing before the tilde, so it becomes
    // "_", giving "_~1".
    if (base.empty()) base.assign(1, '_');
    if (dot != std::string::npos) {
        for (char c : longName.substr(dot + 1)) {
            if (ext.size() == 3) break;
            if (std::isalnum(static_cast<unsigned char>(c))) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    // The counter is kept per directory and per base and extension, so a run of similar names does
    // not restart at 1 each time.
    unsigned& counter = nodes_[parent].aliasCounters[base + "." + ext];
    for (;;) {
        const std::string tail = std::string(1, '~').append(std::to_string(++counter));
        // The base shrinks as the number grows, to keep within eight characters: "Annual
        // report.docx" gives ANNUAL~1 and DOC, and number 10 gives ANNUA~10. Shortened bases with
        // different counters can meet, as can explicit names, hence the lookup in usedNames below.
        const std::string candidate = base.substr(0, 8 - std::min<std::size_t>(8, tail.size())) + tail;
        std::uint8_t name11[11];
        padded(name11, candidate, 8);
        padded(name11 + 8, ext, 3);
        if (nodes_[parent].usedNames.count(std::string(reinterpret_cast<char*>(name11), 11)) == 0) {
            std::memcpy(n.shortName, name11, 11);
            return;
        }
    }
}

FatImageBuilder::Node FatImageBuilder::addDirectory(Node parent, const std::string& name,
                                                    const std::string& longName,
                                                    std::uint8_t attributes, EntryTime time) {
    return addNode(parent, name, longName, attributes, time, true);
}

// With allocateClusters false the entry keeps its size but gets no chain, and its first cluster is
// 0.
FatImageBuilder::Node FatImageBuilder::addFile(Node parent, const std::string& name,
                                               const std::string& longName, std::uint32_t size,
                                               std::uint8_t attributes, EntryTime time,
                                               bool allocateClusters) {
    const Node id = addNode(parent, name, longName, attributes, time, false);
    nodes_[id].size = size;
    nodes_[id].allocate = allocateClusters;
    return id;
}

void FatImageBuilder::setFragmented(Node node) { nodes_[node].fragmented = true; }

// The slot takes its place among the directory's items in call order. It must hold at least 32
// bytes, as writeDirectory copies that many.
void FatImageBuilder::addRawSlot(Node directory, const std::vector<std::uint8_t>& slot) {
    nodes_[directory].items.push_back(Item{true, 0, slot});
}

// Repeated calls add up. The slots stay zero at the directory's end, but count towards its
// clusters or, in a fixed root, towards rootEntries.
void FatImageBuilder::reserveSlots(Node directory, std::uint32_t slots) {
    nodes_[directory].reservedSlots += slots;
}

// Must count exactly what writeDirectory emits, as the directory's clusters are sized from it: "."
// and ".." outside the root, the label in the root, one slot per raw item, and the long-name slots
// plus one for a node. A 20-unit name takes (20 + 12) / 13 = 2 long slots and 1 short, so 3.
std::uint32_t FatImageBuilder::slotCount(const NodeData& dir, Node self) const {
    std::uint32_t slots = self == kRoot ? 0 : 2;
    if (self == kRoot && layout_.writeLabelEntry && layout_.label != "NO NAME") ++slots;
    for (const Item& item : dir.items) {
        if (item.raw) {
            ++slots;
            continue;
        }
        const NodeData& n = nodes_[item.node];
        slots += 1 + (n.hasLongName ? static_cast<std::uint32_t>((n.longName.size() + 12) / 13) : 0);
    }
    return slots + dir.reservedSlots;
}

// Cluster numbers start at 2, so cluster 2 lies at the first data sector. The 64-bit cast keeps
// large volumes from overflowing.
std::uint64_t FatImageBuilder::clusterOffset(std::uint32_t cluster) const {
    return (static_cast<std::uint64_t>(cluster - 2) * layout_.sectorsPerCluster + firstDataSector_) * layout_.bytesPerSector;
}

// A FAT12 or FAT16 root is one fixed run of sectors before the data area; other directories are
// reached through their chain, which need not be contiguous. With 512-byte clusters, 16 slots fit
// in each, so index 20 is slot 4 of the second cluster, 128 bytes in. An index past the chain
// throws from at().
std::uint64_t FatImageBuilder::slotOffset(Node directory, std::uint32_t index) const {
    if (directory == kRoot && type_ != 32) {
        return static_cast<std::uint64_t>(rootStart_) * layout_.bytesPerSector + index * 32;
    }
    const std::uint32_t perCluster = layout_.sectorsPerCluster * layout_.bytesPerSector / 32u;
    const std::vector<std::uint32_t>& c = nodes_[directory].chain;
    return clusterOffset(c.at(index / perCluster)) + (index % perCluster) * 32;
}

// Marks the short entry and the long-name slots directly before it by overwriting the first byte
// of each; the other bytes stay, first cluster and size included. Not for the root, which has no
// entry. With freeClusters the chain is zeroed in the FATs, while the free count in the
// information sector stays as it was.
void FatImageBuilder::deleteEntry(std::vector<std::uint8_t>& image, Node node, bool freeClusters) const {
    const NodeData& n = nodes_[node];
    const std::uint32_t longSlots = n.hasLongName ? static_cast<std::uint32_t>((n.longName.size() + 12) / 13) : 0;
    for (std::uint32_t k = 0; k <= longSlots; ++k) {
        image[slotOffset(n.parent, n.entryIndex - k)] = 0xE5;
    }
    if (freeClusters) {
        for (const std::uint32_t c : n.chain) setFatEntry(image, c, 0);
    }
}

// Reads the first FAT only. A FAT32 entry comes back with all 32 bits, its top four included.
std::uint32_t FatImageBuilder::fatEntry(const std::vector<std::uint8_t>& image, std::uint32_t cluster) const {
    const std::uint64_t fat = static_cast<std::uint64_t>(reserved_) * layout_.bytesPerSector;
    if (type_ == 12) {
        // Two FAT12 entries share three bytes: cluster 4 is the low 12 bits at byte 6, cluster 5
        // the high 12 bits at byte 7.
        const std::uint64_t at = fat + cluster * 3 / 2;
        const std::uint32_t v = image[at] | (image[at + 1] << 8);
        return (cluster & 1) ? v >> 4 : v & 0xFFF;
    }
    if (type_ == 16) {
        const std::uint64_t at = fat + cluster * 2;
        return image[at] | (image[at + 1] << 8);
    }
    return get32(image, fat + cluster * 4);
}

// Writes the entry into each FAT copy, so they stay alike.
void FatImageBuilder::setFatEntry(std::vector<std::uint8_t>& image, std::uint32_t cluster,
                                  std::uint32_t value) const {
    for (unsigned copy = 0; copy < layout_.fatCount; ++copy) {
        const std::uint64_t fat = (static_cast<std::uint64_t>(reserved_) + copy * sectorsPerFat_) * layout_.bytesPerSector;
        if (type_ == 12) {
            const std::uint64_t at = fat + cluster * 3 / 2;
            // The 16 bits read here also hold four bits of the neighbouring entry, which must
            // survive. For cluster 3, at byte 4, the low four bits are the top of cluster 2's
            // value.
            std::uint32_t v = image[at] | (image[at + 1] << 8);
            if (cluster & 1) v = (v & 0x000F) | ((value & 0xFFF) << 4);
            else v = (v & 0xF000) | (value & 0xFFF);
            put16(image, at, static_cast<std::uint16_t>(v));
        } else if (type_ == 16) {
            put16(image, fat + cluster * 2, static_cast<std::uint16_t>(value));
        } else {
            put32(image, fat + cluster * 4, value);
        }
    }
}

// Takes count clusters from nextFree_ upwards, then links them in the FAT. A count of 0 leaves an
// empty chain and first cluster 0. Throws when the search runs past the last cluster, clusters_ +
// 1.
void FatImageBuilder::allocate(std::vector<std::uint8_t>& image, NodeData& n, std::uint32_t count) {
    n.chain.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        while (nextFree_ <= clusters_ + 1 && used_[nextFree_]) ++nextFree_;
        if (nextFree_ > clusters_ + 1) throw std::runtime_error("volume full");
        n.chain.push_back(nextFree_);
        used_[nextFree_] = true;
        // A step of 2 leaves a gap after each cluster: from an empty volume a fragmented node gets
        // 2, 4, 6, and the next node then starts at 3. A chain can thus be scattered without being
        // marked fragmented.
        nextFree_ += n.fragmented ? 2 : 1;
    }
    const std::uint32_t end = type_ == 12 ? 0xFFF : type_ == 16 ? 0xFFFF : 0x0FFFFFFF;
    for (std::size_t i = 0; i < n.chain.size(); ++i) {
        setFatEntry(image, n.chain[i], i + 1 < n.chain.size() ? n.chain[i + 1] : end);
    }
    n.firstCluster = n.chain.empty() ? 0 : n.chain[0];
    if (n.fragmented) nextFree_ = 2;  // later chains fill the holes
}

// Runs after all clusters are assigned, because it stores the first clusters of children and
// parent. Also records each child's entryIndex and entryOffset, which deleteEntry and callers
// depend on.
void FatImageBuilder::writeDirectory(std::vector<std::uint8_t>& image, Node dir) {
    NodeData& d = nodes_[dir];
    std::uint32_t index = 0;
    auto slotAt = [&](std::uint32_t i) { return slotOffset(dir, i); };
    auto writeShort = [&](std::uint64_t at, const std::uint8_t* name11, std::uint8_t attr, const EntryTime& t,
                          std::uint32_t cluster, std::uint32_t size) {
        std::memcpy(&image[at], name11, 11);
        image[at + 11] = attr;
        // Seconds are kept in steps of two, so an odd second is rounded down. 13:45:30 packs to
        // 6DAFh, and 15 March 2024 to 586Fh, with the year counted from 1980.
        const std::uint16_t time = static_cast<std::uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
        const std::uint16_t date = static_cast<std::uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
        put16(image, at + 14, time);
        put16(image, at + 16, date);
        put16(image, at + 18, date);
        // The cluster number is split: high half here, low half at 26. On FAT12 and FAT16 the high
        // half is 0, as their cluster counts stay below 65525.
        put16(image, at + 20, static_cast<std::uint16_t>(cluster >> 16));
        put16(image, at + 22, time);
        put16(image, at + 24, date);
        put16(image, at + 26, static_cast<std::uint16_t>(cluster));
        put32(image, at + 28, size);
    };
    if (dir != kRoot) {
        std::uint8_t dot[11];
        padded(dot, ".", 11);
        writeShort(slotAt(index++), dot, 0x10, d.time, d.firstCluster, 0);
        padded(dot, "..", 11);
        const Node parent = d.parent;
        // FAT convention: ".." holds 0 when the parent is the root, even on FAT32, where the root
        // has a real cluster.
        const std::uint32_t up = parent == kRoot ? 0 : nodes_[parent].firstCluster;
        writeShort(slotAt(index++), dot, 0x10, d.time, up, 0);
    } else if (layout_.writeLabelEntry && layout_.label != "NO NAME") {
        std::uint8_t label[11];
        padded(label, layout_.label, 11);
        writeShort(slotAt(index++), label, 0x08, EntryTime{}, 0, 0);
    }
    for (const Item& item : d.items) {
        if (item.raw) {
            std::memcpy(&image[slotAt(index++)], item.slot.data(), 32);
            continue;
        }
        NodeData& n = nodes_[item.node];
        if (n.hasLongName) {
            const std::uint32_t count = static_cast<std::uint32_t>((n.longName.size() + 12) / 13);
            const std::uint8_t sum = checksum(n.shortName);
            // Long-name slots are stored last part first, and the first one stored carries the 40h
            // flag. A 20-unit name gives the sequence numbers 42h, 01h, then the short entry.
            for (std::uint32_t k = count; k >= 1; --k) {
                const std::uint64_t at = slotAt(index++);
                image[at] = static_cast<std::uint8_t>(k | (k == count ? 0x40 : 0));
                image[at + 11] = 0x0F;
                image[at + 12] = 0;
                image[at + 13] = sum;
                put16(image, at + 26, 0);
                static const unsigned offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
                // A name that does not fill its last slot gets one zero unit and then FFFFh; one
                // of exactly 13 or 26 units gets neither.
                for (unsigned c = 0; c < 13; ++c) {
                    const std::size_t pos = (k - 1) * 13 + c;
                    std::uint16_t unit = 0xFFFF;
                    if (pos < n.longName.size()) unit = n.longName[pos];
                    else if (pos == n.longName.size()) unit = 0;
                    put16(image, at + offsets[c], unit);
                }
            }
        }
        n.entryIndex = index;
        n.entryOffset = slotAt(index++);
        // A directory's size is written as 0; its extent is known only from its chain.
        writeShort(n.entryOffset, n.shortName, n.attributes, n.time, n.firstCluster, n.directory ? 0 : n.size);
    }
}

// The order matters: geometry, then the FAT's reserved entries, then clusters for all nodes, then
// directory contents, and last the free count, which needs the final used_.
std::vector<std::uint8_t> FatImageBuilder::build() {
    clusters_ = layout_.clusterCount;
    if (clusters_ == 0) clusters_ = layout_.fatType == 12 ? 2000 : layout_.fatType == 16 ? 5000 : 65600;
    // The cluster count decides the type, as FAT readers do it; fatType only picks the default
    // count. A clusterCount of 3000 gives FAT12 whatever fatType says, unless fat32Layout forces
    // FAT32.
    type_ = layout_.fat32Layout || clusters_ >= 65525 ? 32 : clusters_ < 4085 ? 12 : 16;
    reserved_ = layout_.reservedSectors != 0 ? layout_.reservedSectors : (type_ == 32 ? 32 : 1);
    // The 2 added covers the reserved entries 0 and 1; the 1 added for FAT12 covers the half byte
    // lost in the division. 2000 clusters need 3004 bytes, so 6 sectors of 512.
    const std::uint64_t fatBytes = type_ == 12 ? (static_cast<std::uint64_t>(clusters_) + 2) * 3 / 2 + 1
                                               : (static_cast<std::uint64_t>(clusters_) + 2) * (type_ == 16 ? 2 : 4);
    const std::uint32_t bps = layout_.bytesPerSector;
    sectorsPerFat_ = static_cast<std::uint32_t>((fatBytes + bps - 1) / bps);
    rootSectors_ = type_ == 32 ? 0 : (layout_.rootEntries * 32u + bps - 1) / bps;
    rootStart_ = reserved_ + layout_.fatCount * sectorsPerFat_;
    firstDataSector_ = rootStart_ + rootSectors_;
    totalSectors_ = firstDataSector_ + clusters_ * layout_.sectorsPerCluster + layout_.extraSectors;

    std::uint64_t imageSectors = totalSectors_;
    // Only the vector gets shorter; the geometry and boot sector still describe the whole volume.
    // Directories must land in the clusters kept, since writeDirectory writes at their offsets in
    // this vector.
    if (layout_.materializedClusters != 0 && layout_.materializedClusters < clusters_) {
        imageSectors = firstDataSector_ + static_cast<std::uint64_t>(layout_.materializedClusters) * layout_.sectorsPerCluster;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(imageSectors) * bps, 0);
    // Indexed by cluster number, hence two more than the count; marking 0 and 1 used keeps them
    // from being counted or handed out.
    used_.assign(clusters_ + 2, false);
    used_[0] = used_[1] = true;
    nextFree_ = 2;

    // Boot sector.
    image[0] = 0xEB; image[1] = 0x3C; image[2] = 0x90;
    std::memcpy(&image[3], "VESKATST", 8);
    put16(image, 11, static_cast<std::uint16_t>(bps));
    image[13] = layout_.sectorsPerCluster;
    put16(image, 14, reserved_);
    image[16] = layout_.fatCount;
    put16(image, 17, type_ == 32 ? 0 : layout_.rootEntries);
    // The 16-bit field serves only small FAT12 and FAT16 volumes; otherwise it stays 0 and the
    // 32-bit field holds the total.
    if (type_ != 32 && totalSectors_ < 65536) put16(image, 19, static_cast<std::uint16_t>(totalSectors_));
    else put32(image, 32, totalSectors_);
    image[21] = layout_.mediaByte;
    if (type_ != 32) put16(image, 22, static_cast<std::uint16_t>(sectorsPerFat_));
    put16(image, 24, 63);
    put16(image, 26, 255);
    std::uint8_t label[11];
    padded(label, layout_.label, 11);
    const unsigned ebpb = type_ == 32 ? 64 : 36;
    if (type_ == 32) {
        put32(image, 36, sectorsPerFat_);
        put32(image, 48 - 4, 2);  // root cluster, fixed below once allocated
        put16(image, 48, 1);
        put16(image, 50, 6);
    }
    image[ebpb] = 0x80;
    image[ebpb + 2] = 0x29;
    put32(image, ebpb + 3, layout_.serial);
    std::memcpy(&image[ebpb + 7], label, 11);
    std::memcpy(&image[ebpb + 18], type_ == 12 ? "FAT12   " : type_ == 16 ? "FAT16   " : "FAT32   ", 8);
    if (layout_.swapSignature) { image[510] = 0xAA; image[511] = 0x55; }
    else { image[510] = 0x55; image[511] = 0xAA; }

    setFatEntry(image, 0, type_ == 12 ? 0xFF8 : type_ == 16 ? 0xFFF8 : 0x0FFFFFF8);
    setFatEntry(image, 1, type_ == 12 ? 0xFFF : type_ == 16 ? 0xFFFF : 0x0FFFFFFF);

    // Clusters: every directory and allocated file, in the order of creation.
    const std::uint32_t clusterBytes = layout_.sectorsPerCluster * bps;
    // The first pass only assigns clusters, so that any entry written in the second can name its
    // target's first cluster, whichever node was created first.
    for (Node id = 0; id < static_cast<Node>(nodes_.size()); ++id) {
        NodeData& n = nodes_[id];
        if (id == kRoot && type_ != 32) {
            // A fixed root cannot grow, so too many slots is an error here rather than an overrun
            // into the data area.
            if (slotCount(n, id) > layout_.rootEntries) throw std::runtime_error("root directory full");
            continue;
        }
        std::uint32_t count;
        if (n.directory) {
            const std::uint64_t bytes = static_cast<std::uint64_t>(slotCount(n, id)) * 32;
            // Even an empty directory gets one cluster. With 512-byte clusters, 17 slots are 544
            // bytes and need two. A file of size 0 gets none.
            count = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (bytes + clusterBytes - 1) / clusterBytes));
        } else {
            count = n.allocate ? static_cast<std::uint32_t>((static_cast<std::uint64_t>(n.size) + clusterBytes - 1) / clusterBytes) : 0;
        }
        allocate(image, n, count);
    }
    if (type_ == 32) put32(image, 44, nodes_[kRoot].firstCluster);
    for (Node id = 0; id < static_cast<Node>(nodes_.size()); ++id) {
        if (nodes_[id].directory) writeDirectory(image, id);
    }

    freeClusters_ = 0;
    // Done last, when the directories' clusters are marked as well as the files'.
    for (std::uint32_t c = 2; c <= clusters_ + 1; ++c) if (!used_[c]) ++freeClusters_;
    if (type_ == 32) {
        const std::uint64_t info = bps;  // the information sector is sector 1
        put32(image, info + 0, layout_.infoSectorValid ? 0x41615252 : 0);
        put32(image, info + 484, 0x61417272);
        // The layout can put its own free count in place of the one just computed.
        put32(image, info + 488, layout_.infoFreeCountSet ? layout_.infoFreeCount : freeClusters_);
        put32(image, info + 492, 2);
        put32(image, info + 508, 0xAA550000);
    }
    return image;
}

void writeImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Written beside and renamed over: tests in other processes may be
    // reading the same image, and must never see it half written.
    const std::string partial = path + ".partial." + std::to_string(::getpid());
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + partial);
    // An empty vector's data() may be null, so fwrite is skipped and an empty file results.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition, so the file is closed even after a failed write, and an
    // error in flushing the last bytes counts as failure. The rename happens only if all went
    // well; otherwise an existing file at path is left as it was.
    if (std::fclose(f) != 0 || !ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

// Blocks of zeros are skipped, not written, so a large image need take little disk space where the
// file system supports holes. Reads of those ranges still give zeros. The finished file replaces
// path by rename.
void writeSparseImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::uint64_t size) {
    const std::string partial = path + ".partial." + std::to_string(::getpid());
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + partial);
    constexpr std::size_t kBlock = 64 * 1024;
    static const std::vector<std::uint8_t> zeros(kBlock, 0);
    bool ok = true;
    for (std::size_t at = 0; ok && at < bytes.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, bytes.size() - at);
        if (std::memcmp(bytes.data() + at, zeros.data(), n) != 0) {
            // Writes at an explicit offset, so skipped blocks need no seek. A short write counts
            // as failure. An image of 204,800 bytes goes in three full blocks and a last one of
            // 8,192.
            ok = ::pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
        }
    }
    // Sets the final length, which the writes alone would miss when the last blocks are zeros. The
    // larger of the two sizes is taken, so a small size does not cut the image.
    ok = ok && ::ftruncate(fd, static_cast<off_t>(std::max<std::uint64_t>(size, bytes.size()))) == 0;
    if (::close(fd) != 0 || !ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}
