#pragma once
// Builds FAT12/16/32 volume images in memory, deterministically: directories
// and files with 8.3 and long names (UTF-8, Chinese included), attributes,
// times and sizes, fragmented chains, a FAT32 information sector valid or
// not, and raw access for damaging what a test needs.
//
// Long names are written as real writers do: the slot stored first carries
// 40h and the highest ordinal, then one 0000h terminator and FFFFh padding.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct EntryTime {
    std::uint16_t year = 2024;
    std::uint8_t month = 1;
    std::uint8_t day = 2;
    std::uint8_t hour = 3;
    std::uint8_t minute = 4;
    std::uint8_t second = 0;
};

/// Little-endian stores into an image, for building and for damaging.
inline void put16(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline EntryTime makeTime(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                          std::uint8_t minute) {
    EntryTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    return t;
}

struct FatImageSpec {
    /// 12, 16 or 32: picks the default cluster count when clusterCount is 0.
    /// The type of the volume follows from the cluster count alone.
    int fatType = 16;
    std::uint32_t clusterCount = 0;
    std::uint16_t bytesPerSector = 512;  ///< 512, 1,024, 2,048 or 4,096
    std::uint8_t sectorsPerCluster = 1;
    std::uint16_t reservedSectors = 0;  ///< 0: 1 on FAT12/16, 32 on FAT32
    std::uint8_t fatCount = 2;
    std::uint16_t rootEntries = 512;  ///< FAT12/16
    std::string label = "NO NAME";
    std::uint32_t serial = 0x1A2B3C4D;
    bool writeLabelEntry = true;  ///< a volume-label entry in the root
    bool infoSectorValid = true;
    bool infoFreeCountSet = false;  ///< use infoFreeCount instead of the true count
    std::uint32_t infoFreeCount = 0;
    bool swapSignature = false;  ///< AAh 55h instead of 55h AAh
    std::uint32_t extraSectors = 0;  ///< sectors after the last cluster
    /// When not 0, the image holds only this many clusters of the data area
    /// (a large volume whose data area is cut off); the boot sector still
    /// describes the whole volume.
    std::uint32_t materializedClusters = 0;
    std::uint8_t mediaByte = 0xF8;
    /// The FAT32 layout (32-bit FAT size, root cluster, information sector)
    /// whatever the cluster count, as mkfs.fat -F 32 writes a small volume.
    bool fat32Layout = false;
};

/// The unit of UTF-8 text as UCS-2 (surrogate pairs for characters above FFFFh).
std::vector<std::uint16_t> utf8ToUcs2(const std::string& text);

class FatImageBuilder {
public:
    using Node = int;
    static constexpr Node kRoot = 0;

    explicit FatImageBuilder(FatImageSpec layout);

    /// name: "NAME.EXT" (upper case as given) or empty to derive an alias
    /// from longName; longName: UTF-8 or empty for none.
    Node addDirectory(Node parent, const std::string& name, const std::string& longName = "",
                      std::uint8_t attributes = 0x10, EntryTime time = {});
    Node addFile(Node parent, const std::string& name, const std::string& longName = "",
                 std::uint32_t size = 0, std::uint8_t attributes = 0x20, EntryTime time = {},
                 bool allocateClusters = true);
    /// Allocates the node's chain with a free cluster between its clusters.
    void setFragmented(Node node);
    /// A raw 32-byte slot appended to the directory at this point.
    void addRawSlot(Node directory, const std::vector<std::uint8_t>& slot);
    /// Extra empty slots reserved in the directory (its chain grows by them).
    void reserveSlots(Node directory, std::uint32_t slots);

    std::vector<std::uint8_t> build();

    // After build():
    std::uint32_t clusterCount() const { return clusters_; }
    int fatType() const { return type_; }
    std::uint32_t firstCluster(Node node) const { return nodes_[node].firstCluster; }
    std::vector<std::uint32_t> chain(Node node) const { return nodes_[node].chain; }
    /// Byte offset in the image of the node's short entry.
    std::uint64_t shortEntryOffset(Node node) const { return nodes_[node].entryOffset; }
    /// Points node's short entry in image at cluster (a cross-link, a loop).
    void setFirstCluster(std::vector<std::uint8_t>& image, Node node, std::uint32_t cluster) const {
        put16(image, shortEntryOffset(node) + 26, static_cast<std::uint16_t>(cluster));
        put16(image, shortEntryOffset(node) + 20, static_cast<std::uint16_t>(cluster >> 16));
    }
    /// Deletes node's entry as a writer does: E5h over the first byte of its
    /// 8.3 entry and of each of its long-name slots; with freeClusters its
    /// clusters free in the FAT too (as a directory's after mdeltree).
    void deleteEntry(std::vector<std::uint8_t>& image, Node node, bool freeClusters = false) const;
    /// Byte offset of slot index of a directory.
    std::uint64_t slotOffset(Node directory, std::uint32_t index) const;
    std::uint64_t clusterOffset(std::uint32_t cluster) const;
    std::uint32_t firstDataSector() const { return firstDataSector_; }
    std::uint32_t rootDirectoryStart() const { return rootStart_; }
    std::uint32_t sectorsPerFat() const { return sectorsPerFat_; }
    std::uint16_t reservedSectors() const { return reserved_; }
    std::uint32_t freeClusters() const { return freeClusters_; }
    /// Bytes of the whole volume the boot sector describes.
    std::uint64_t volumeBytes() const { return std::uint64_t{totalSectors_} * layout_.bytesPerSector; }
    /// Reads or writes cluster's entry in every FAT copy (or just copy).
    std::uint32_t fatEntry(const std::vector<std::uint8_t>& image, std::uint32_t cluster) const;
    void setFatEntry(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint32_t value) const;

private:
    struct Item {
        bool raw;
        Node node;
        std::vector<std::uint8_t> slot;
    };
    struct NodeData {
        bool directory = false;
        Node parent = 0;
        std::uint8_t shortName[11] = {};
        std::vector<std::uint16_t> longName;
        bool hasLongName = false;
        std::uint8_t attributes = 0;
        EntryTime time;
        std::uint32_t size = 0;
        bool allocate = true;
        bool fragmented = false;
        std::vector<Item> items;
        std::set<std::string> usedNames;                 ///< 11-byte names of the children
        std::map<std::string, unsigned> aliasCounters;  ///< next "~N" by alias stem
        std::uint32_t reservedSlots = 0;
        std::uint32_t firstCluster = 0;
        std::vector<std::uint32_t> chain;
        std::uint64_t entryOffset = 0;
        std::uint32_t entryIndex = 0;  ///< of its short entry in its parent
    };

    Node addNode(Node parent, const std::string& name, const std::string& longName,
                 std::uint8_t attributes, EntryTime time, bool directory);
    void makeShortName(NodeData& n, Node parent, const std::string& name, const std::string& longName);
    std::uint32_t slotCount(const NodeData& dir, Node self) const;
    void allocate(std::vector<std::uint8_t>& image, NodeData& n, std::uint32_t clusters);
    void writeDirectory(std::vector<std::uint8_t>& image, Node dir);

    FatImageSpec layout_;
    std::vector<NodeData> nodes_;
    int type_ = 16;
    std::uint32_t clusters_ = 0;
    std::uint16_t reserved_ = 1;
    std::uint32_t sectorsPerFat_ = 0;
    std::uint32_t rootSectors_ = 0;
    std::uint32_t rootStart_ = 0;
    std::uint32_t firstDataSector_ = 0;
    std::uint32_t totalSectors_ = 0;
    std::uint32_t nextFree_ = 2;
    std::uint32_t freeClusters_ = 0;
    std::vector<bool> used_;
};

/// Writes bytes to path; throws on failure.
void writeImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
/// The same with runs of zeros left as holes, the file then extended to size
/// bytes: a large volume whose data area is cut off takes little room.
void writeSparseImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::uint64_t size);
