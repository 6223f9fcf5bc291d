#pragma once
// Builds exFAT volume images in memory, deterministically: directories and
// files with UTF-8 names (Chinese and 255-character ones included),
// attributes, times with their 10 ms and zone fields, 64-bit sizes, files
// and directories whose clusters lie side by side (NoFatChain) or follow a
// FAT chain, fragmented or not; a label, an up-case table, one or two FATs
// and bitmaps (TexFAT), sector sizes of 512 to 4,096 bytes and clusters up to
// 32 MB; and raw access for damaging what a test needs.
//
// The up-case table maps ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic
// and the full-width letters; it is written compressed, as mkfs.exfat does.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fat_image_builder.h"  // EntryTime, put16, put32, utf8ToUcs2

struct ExfatTime {
    EntryTime time;
    std::uint8_t tenMs = 0;       ///< 0-199
    std::uint8_t utcOffset = 0;   ///< bit 7: valid; bits 0-6: quarter hours, signed
};

struct ExfatImageLayout {
    std::uint32_t bytesPerSectorShift = 9;
    std::uint32_t sectorsPerClusterShift = 3;
    /// Free clusters left after everything is placed.
    std::uint32_t freeClusters = 64;
    /// The label (UTF-8, up to 11 characters); none when empty.
    std::string label;
    bool writeLabelEntry = true;  ///< an empty label entry when label is empty
    std::uint32_t serial = 0x1A2B3C4D;
    std::uint8_t fatCount = 1;
    bool secondFatActive = false;  ///< TexFAT: ActiveFat says the second
    bool writeUpcaseTable = true;
    /// The up-case table's mapping in place of the usual one (a hostile
    /// table, with a valid checksum); null: the usual one.
    std::function<std::uint16_t(std::uint16_t)> upcase;
    /// When not 0, the image holds only this many bytes (a large volume
    /// whose far clusters are cut off); the boot sector describes it whole.
    std::uint64_t materializedBytes = 0;
};

class ExfatImageBuilder {
public:
    using Node = int;
    static constexpr Node kRoot = 0;

    explicit ExfatImageBuilder(ExfatImageLayout layout);

    Node addDirectory(Node parent, const std::string& name, std::uint16_t attributes = 0x10, ExfatTime time = {});
    /// size: DataLength; its clusters are allocated (side by side unless
    /// chained or fragmented).
    Node addFile(Node parent, const std::string& name, std::uint64_t size = 0, std::uint16_t attributes = 0x20,
                 ExfatTime time = {});
    /// The node's clusters follow a FAT chain (NoFatChain clear).
    void setChained(Node node);
    /// The same with a free cluster between each two of its clusters.
    void setFragmented(Node node);
    /// Room for this many more entries in the directory (it grows by clusters).
    void reserveEntries(Node directory, std::uint32_t entries);
    /// A raw 32-byte entry appended to the directory at this point.
    void addRawEntry(Node directory, const std::vector<std::uint8_t>& entry);
    /// Benign secondary entries (vendor extension, C0h-style E0h) after the
    /// node's name entries, counted in its set.
    void addVendorEntries(Node node, std::uint32_t count);

    std::vector<std::uint8_t> build();

    // After build():
    std::uint32_t sectorBytes() const { return 1u << layout_.bytesPerSectorShift; }
    std::uint64_t clusterBytes() const { return std::uint64_t{sectorBytes()} << layout_.sectorsPerClusterShift; }
    std::uint32_t clusterCount() const { return clusterCount_; }
    std::uint64_t clusterOffset(std::uint32_t cluster) const {
        return std::uint64_t{heapOffset_} * sectorBytes() + std::uint64_t{cluster - 2} * clusterBytes();
    }
    std::uint64_t fatOffsetBytes(unsigned copy = 0) const {
        return (std::uint64_t{fatOffset_} + std::uint64_t{copy} * fatLength_) * sectorBytes();
    }
    std::uint32_t firstCluster(Node node) const { return nodes_[node].firstCluster; }
    std::vector<std::uint32_t> clusters(Node node) const { return nodes_[node].clusters; }
    /// Byte offset of the node's File entry.
    std::uint64_t entryOffset(Node node) const { return nodes_[node].entryOffset; }
    /// Deletes node's entry set as a writer does: InUse cleared in each of
    /// its entries; with freeClusters its clusters clear in the bitmap too.
    void deleteSet(std::vector<std::uint8_t>& image, Node node, bool freeClusters = false) const;
    /// Sets or clears cluster's bit in the allocation bitmap.
    void setClusterInUse(std::vector<std::uint8_t>& image, std::uint32_t cluster, bool inUse) const;
    /// Byte offset of a directory's entry index.
    std::uint64_t slotOffset(Node directory, std::uint32_t index) const;
    std::uint32_t bitmapCluster() const { return bitmapCluster_; }
    std::uint32_t upcaseCluster() const { return upcaseCluster_; }
    std::uint32_t freeClusterCount() const { return freeCount_; }
    std::uint64_t volumeBytes() const { return volumeLength_ * sectorBytes(); }
    void setFatEntry(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint32_t value) const;
    /// Recomputes the checksum of the entry set whose File entry is at offset.
    static void fixSetChecksum(std::vector<std::uint8_t>& image, std::uint64_t offset);
    /// Recomputes the main boot region's checksum (copy 0) or the backup's.
    void fixBootChecksum(std::vector<std::uint8_t>& image, unsigned region = 0) const;
    /// The up-case mapping the builder writes.
    static std::uint16_t upcase(std::uint16_t c);

private:
    struct NodeData {
        bool directory = false;
        Node parent = 0;
        std::vector<std::uint16_t> name;
        std::uint16_t attributes = 0;
        ExfatTime time;
        std::uint64_t size = 0;
        bool chained = false;
        bool fragmented = false;
        std::uint32_t vendorEntries = 0;
        std::vector<std::pair<bool, Node>> items;  ///< raw entry (index into raw_) or node
        std::uint32_t reserved = 0;
        std::uint32_t firstCluster = 0;
        std::vector<std::uint32_t> clusters;
        std::uint64_t entryOffset = 0;
        std::uint32_t entryIndex = 0;  ///< of its File entry in its parent
    };
    std::uint32_t entryCount(Node directory) const;
    std::uint32_t setEntries(const NodeData& n) const { return 2 + (static_cast<std::uint32_t>(n.name.size()) + 14) / 15 + n.vendorEntries; }
    void allocate(NodeData& n, std::uint64_t bytes);
    void writeDirectory(std::vector<std::uint8_t>& image, Node directory);
    void writeFat(std::vector<std::uint8_t>& image, const std::vector<std::uint32_t>& chain, bool chained) const;
    void put(std::vector<std::uint8_t>& image, std::uint64_t at, const std::uint8_t* bytes, std::size_t n) const;

    ExfatImageLayout layout_;
    std::vector<NodeData> nodes_;
    std::vector<std::vector<std::uint8_t>> raw_;
    std::vector<std::uint8_t> upcaseTable_;
    std::uint32_t nextCluster_ = 2;
    std::vector<bool> used_;
    std::uint32_t clusterCount_ = 0;
    std::uint32_t fatOffset_ = 0;
    std::uint32_t fatLength_ = 0;
    std::uint32_t heapOffset_ = 0;
    std::uint64_t volumeLength_ = 0;
    std::uint32_t bitmapCluster_ = 0;
    std::uint32_t upcaseCluster_ = 0;
    std::uint32_t freeCount_ = 0;
    std::vector<std::uint32_t> bitmapClusters_;
    std::vector<std::uint32_t> upcaseClusters_;
};
