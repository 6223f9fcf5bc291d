#include "bench_volumes.h"

#include <cstdio>
#include <string>

#include "exfat_image_builder.h"
#include "fat_image_builder.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

// Deterministic names: ASCII long names with blanks, and every seventh one
// in Chinese characters.
std::string longName(unsigned n, const char* ext) {
    static const char* const chinese[] = {"\xE6\x96\x87\xE4\xBB\xB6", "\xE6\x8A\xA5\xE5\x91\x8A",
                                          "\xE7\x85\xA7\xE7\x89\x87", "\xE9\x9F\xB3\xE4\xB9\x90"};
    if (n % 7 == 0) {
        return std::string(chinese[n % 4]) + std::string(" ").append(std::to_string(n)) + ext;
    }
    return std::string("Bench file number ").append(std::to_string(n)) + ext;
}

EntryTime timeOf(unsigned n) {
    return makeTime(static_cast<std::uint16_t>(1990 + n % 35), static_cast<std::uint8_t>(1 + n % 12),
                    static_cast<std::uint8_t>(1 + n % 28), static_cast<std::uint8_t>(n % 24),
                    static_cast<std::uint8_t>(n % 60));
}

// The tree of the 100,000-file volumes: 5,000 directories, a tree of
// fan-out 3 (12 at the root) up to 8 levels; each directory's parent (-1:
// the root), in the order they are made.
std::vector<int> treeShape() {
    std::vector<int> parents;
    std::vector<int> frontier = {-1};
    std::vector<unsigned> frontierDepth = {0};
    while (parents.size() < 5000) {
        std::vector<int> next;
        std::vector<unsigned> nextDepth;
        for (std::size_t i = 0; i < frontier.size() && parents.size() < 5000; ++i) {
            if (frontierDepth[i] >= 8) continue;
            const unsigned fan = frontier[i] < 0 ? 12 : 3;
            for (unsigned k = 0; k < fan && parents.size() < 5000; ++k) {
                next.push_back(static_cast<int>(parents.size()));
                nextDepth.push_back(frontierDepth[i] + 1);
                parents.push_back(frontier[i]);
            }
        }
        frontier = next;
        frontierDepth = nextDepth;
    }
    return parents;
}

std::string folderName(unsigned n) { return std::string("Folder ").append(std::to_string(n)) + " of the bench"; }

// deleted: one file in ten deleted, and one leaf directory in twenty-five
// with all it held, its clusters freed (as after mdeltree).
std::vector<std::uint8_t> tree100k(bool deleted) {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.clusterCount = 200000;
    layout.label = deleted ? "BENCH H" : "BENCH A";
    FatImageBuilder b(layout);
    // Then 20 files in each directory.
    std::vector<Node> dirs;
    const std::vector<int> parents = treeShape();
    std::vector<bool> leaf(parents.size(), true);
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const auto n = static_cast<unsigned>(i);
        dirs.push_back(b.addDirectory(parents[i] < 0 ? kRoot : dirs[static_cast<std::size_t>(parents[i])], "",
                                      folderName(n), 0x10, timeOf(n)));
        if (parents[i] >= 0) leaf[static_cast<std::size_t>(parents[i])] = false;
    }
    unsigned file = 0;
    std::vector<std::vector<Node>> files(dirs.size());
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        for (unsigned k = 0; k < 20; ++k, ++file) {
            files[d].push_back(b.addFile(dirs[d], "", longName(file, ".txt"), file * 37u % 100000u, 0x20, timeOf(file), false));
        }
    }
    std::vector<std::uint8_t> image = b.build();
    if (!deleted) {
        return image;
    }
    file = 0;
    unsigned leaves = 0;
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        const bool wholeDirectory = leaf[d] && leaves++ % 25 == 0;
        for (unsigned k = 0; k < 20; ++k, ++file) {
            if (wholeDirectory || file % 10 == 3) b.deleteEntry(image, files[d][k]);
        }
        if (wholeDirectory) {
            b.deleteEntry(image, dirs[d], true);
        }
    }
    return image;
}

std::vector<std::uint8_t> tree100kLive() { return tree100k(false); }

// The tree of (a) with its files' contents (text that compresses about as
// prose does), each directory followed by its own files' clusters, the
// directories in the order of their depth: a walk goes back and forth
// across the whole image, as it does on a card filled over years.
std::vector<std::uint8_t> tree100kSpread() {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.clusterCount = 600000;
    layout.label = "BENCH K";
    FatImageBuilder b(layout);
    std::vector<Node> dirs;
    std::vector<Node> files;
    const std::vector<int> parents = treeShape();
    unsigned file = 0;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const auto n = static_cast<unsigned>(i);
        dirs.push_back(b.addDirectory(parents[i] < 0 ? kRoot : dirs[static_cast<std::size_t>(parents[i])], "",
                                      folderName(n), 0x10, timeOf(n)));
        for (unsigned k = 0; k < 20; ++k, ++file) {
            files.push_back(b.addFile(dirs.back(), "", longName(file, ".txt"), file * 37u % 5000u, 0x20, timeOf(file)));
        }
    }
    std::vector<std::uint8_t> image = b.build();
    static const char* const words[] = {"the ", "card ", "of ", "a ", "volume ", "and ", "files ", "in ",
                                        "directory ", "photo ", "from ", "2024 ", "is ", "on ", "to ", "data\n"};
    std::uint32_t x = 2463534242u;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const auto size = static_cast<std::uint32_t>(f * 37u % 5000u);
        std::uint32_t written = 0;
        for (const std::uint32_t cluster : b.chain(files[f])) {
            const std::uint64_t at = b.clusterOffset(cluster);
            for (std::uint32_t i = 0; i < 512 && written < size;) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                for (const char* w = words[x % 16]; *w != 0 && i < 512 && written < size; ++w, ++i, ++written) {
                    image[at + i] = static_cast<std::uint8_t>(*w);
                }
            }
        }
    }
    return image;
}
std::vector<std::uint8_t> tree100kDeleted() { return tree100k(true); }

// The same tree on exFAT of 4 KB clusters, as mkfs.exfat makes a small
// volume: the files' clusters are allocated (in the bitmap) after every
// directory's, and left out of the image file.
void exfatTree100k(const std::string& path) {
    ExfatImageLayout layout;
    layout.sectorsPerClusterShift = 3;
    layout.label = "BENCH G";
    layout.materializedBytes = 64 << 20;
    ExfatImageBuilder b(layout);
    std::vector<ExfatImageBuilder::Node> dirs;
    const std::vector<int> parents = treeShape();
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const auto n = static_cast<unsigned>(i);
        ExfatTime t;
        t.time = timeOf(n);
        dirs.push_back(b.addDirectory(parents[i] < 0 ? ExfatImageBuilder::kRoot : dirs[static_cast<std::size_t>(parents[i])],
                                      folderName(n), 0x10, t));
    }
    unsigned file = 0;
    for (const ExfatImageBuilder::Node d : dirs) {
        for (unsigned k = 0; k < 20; ++k, ++file) {
            ExfatTime t;
            t.time = timeOf(file);
            b.addFile(d, longName(file, ".txt"), file * 37u % 100000u, 0x20, t);
        }
    }
    const std::vector<std::uint8_t> bytes = b.build();
    writeSparseImageFile(path, bytes, b.volumeBytes());
}

// A FAT32 volume of which only the first clusters are in the image.
FatImageSpec fat32Layout(std::uint32_t clusters, std::uint8_t sectorsPerCluster, std::uint32_t materialized,
                         const char* label) {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.clusterCount = clusters;
    layout.sectorsPerCluster = sectorsPerCluster;
    layout.materializedClusters = materialized;
    layout.label = label;
    return layout;
}

std::vector<std::uint8_t> flat(unsigned files) {
    FatImageBuilder b(fat32Layout(70000, 8, 2000, "BENCH B"));
    const Node d = b.addDirectory(kRoot, "", "One big folder");
    for (unsigned n = 0; n < files; ++n) {
        b.addFile(d, "", std::string("File ").append(std::to_string(n)) + ".dat", n * 13u, 0x20, timeOf(n), false);
    }
    return b.build();
}

std::vector<std::uint8_t> flat20k() { return flat(20000); }
std::vector<std::uint8_t> flat40k() { return flat(40000); }

std::vector<std::uint8_t> fat16() {
    FatImageSpec layout;
    layout.fatType = 16;
    layout.clusterCount = 20000;
    layout.label = "BENCH C";
    FatImageBuilder b(layout);
    std::vector<Node> dirs;
    for (unsigned i = 0; i < 300; ++i) {
        const Node parent = i < 20 ? kRoot : dirs[i % 20];
        dirs.push_back(b.addDirectory(parent, "", std::string("Directory ").append(std::to_string(i)), 0x10, timeOf(i)));
    }
    for (unsigned n = 0; n < 10000; ++n) {
        b.addFile(dirs[n % 300], "", longName(n, ".dat"), n, 0x20, timeOf(n), false);
    }
    return b.build();
}

// 20,000 directories of 50 files each: 500 in the root, 39 in each of those.
void million(const std::string& path) {
    FatImageBuilder b(fat32Layout(100000, 8, 45000, "BENCH E"));
    std::vector<Node> dirs;
    for (unsigned i = 0; i < 500; ++i) {
        dirs.push_back(b.addDirectory(kRoot, "", std::string("Top folder ").append(std::to_string(i)), 0x10, timeOf(i)));
    }
    for (unsigned i = 500; i < 20000; ++i) {
        dirs.push_back(b.addDirectory(dirs[i % 500], "", std::string("Folder ").append(std::to_string(i)) + " of the bench", 0x10,
                                      timeOf(i)));
    }
    unsigned file = 0;
    for (Node d : dirs) {
        for (unsigned k = 0; k < 50; ++k, ++file) {
            b.addFile(d, "", longName(file, ".txt"), file * 37u % 100000u, 0x20, timeOf(file), false);
        }
    }
    writeSparseImageFile(path, b.build(), 0);
}

// 67,000,000 clusters of 32 KB (a 256 MB FAT), the information sector
// invalid: the listing counts the free clusters in the FAT.
void twoTerabytes(const std::string& path) {
    FatImageSpec layout = fat32Layout(67000000, 64, 16, "BENCH F");
    layout.infoSectorValid = false;
    FatImageBuilder b(layout);
    for (unsigned n = 0; n < 20; ++n) {
        b.addFile(kRoot, "", longName(n, ".bin"), n * 1000000u, 0x20, timeOf(n), false);
    }
    const std::vector<std::uint8_t> bytes = b.build();
    writeSparseImageFile(path, bytes, b.volumeBytes());
}

// One exFAT directory of count files named LETTER and seven digits, ".jpg"
// (11 characters: one set of three slots, 96 bytes), numbers, sizes and
// times in no order, as a camera card's folder grows past the limits of FAT;
// the files' clusters are left out of the image file. deleted: every set
// deleted, the files empty.
void exfatFlat(const std::string& path, unsigned count, const char* label, char letter, bool deleted) {
    ExfatImageLayout layout;
    layout.sectorsPerClusterShift = 3;
    layout.label = label;
    layout.materializedBytes = deleted ? 0 : 112 << 20;
    ExfatImageBuilder b(layout);
    const ExfatImageBuilder::Node d = b.addDirectory(ExfatImageBuilder::kRoot, "DCIM");
    std::vector<ExfatImageBuilder::Node> files;
    files.reserve(count);
    for (unsigned n = 0; n < count; ++n) {
        const auto k = static_cast<unsigned>((std::uint64_t{n} * 7919u) % count);
        char name[16];
        std::snprintf(name, sizeof name, "%c%07u.jpg", letter, k);
        ExfatTime t;
        t.time = timeOf(k);
        files.push_back(b.addFile(d, name, deleted ? 0 : 1000u + (std::uint64_t{k} * 104729u) % 3000u, 0x20, t));
    }
    std::vector<std::uint8_t> bytes = b.build();
    if (deleted) {
        for (const ExfatImageBuilder::Node f : files) {
            b.deleteSet(bytes, f);
        }
    }
    writeSparseImageFile(path, bytes, b.volumeBytes());
}

// 1,000,000 files: 96 MB of entry sets.
void exfatMillion(const std::string& path) { exfatFlat(path, 1000000, "BENCH I", 'P', false); }
// 2,790,000 deleted sets: 256 MB, the format's limit on a directory.
void exfatDeleted(const std::string& path) { exfatFlat(path, 2790000, "BENCH J", 'D', true); }

template <std::vector<std::uint8_t> (*build)()>
void whole(const std::string& path) {
    writeImageFile(path, build());
}

std::vector<std::uint8_t> floppy() {
    FatImageSpec layout;
    layout.fatType = 12;
    layout.clusterCount = 2847;  // 2,880 sectors with 1 reserved, two 9-sector FATs, 224 root entries
    layout.rootEntries = 224;
    layout.mediaByte = 0xF0;
    layout.label = "FLOPPY";
    FatImageBuilder b(layout);
    const Node dos = b.addDirectory(kRoot, "DOS");
    for (unsigned n = 0; n < 60; ++n) {
        b.addFile(n % 2 ? dos : kRoot, "", longName(n, ".com"), 3000 + n * 100, 0x20, timeOf(n));
    }
    return b.build();
}

}  // namespace

const std::vector<BenchVolume>& benchVolumes() {
    static const std::vector<BenchVolume> volumes = {
        {"a-fat32-tree-100k.img", "FAT32, 100,000 files in 5,000 directories, 8 deep", whole<tree100kLive>},
        {"b-fat32-flat-20k.img", "FAT32, one directory of 20,000 long-named files", whole<flat20k>},
        {"b-fat32-flat-40k.img", "FAT32, one directory of 40,000 long-named files", whole<flat40k>},
        {"c-fat16-10k.img", "FAT16, 10,000 files in 300 directories", whole<fat16>},
        {"d-fat12-floppy.img", "FAT12, 1.44 MB floppy", whole<floppy>},
        {"e-fat32-million.img", "FAT32, 1,000,000 files in 20,000 directories", million},
        {"f-fat32-2tb.img", "FAT32, 2 TB, 67,000,000 clusters, free space counted in the FAT", twoTerabytes, true},
        {"g-exfat-tree-100k.img", "exFAT, the 100,000 files of (a), 4 KB clusters", exfatTree100k, false, true},
        {"h-fat32-tree-deleted.img", "FAT32, the tree of (a), a file in ten and a leaf directory in 25 deleted",
         whole<tree100kDeleted>},
        {"i-exfat-flat-million.img", "exFAT, one directory of 1,000,000 files", exfatMillion, false, true, true},
        {"j-exfat-deleted-256mb.img", "exFAT, one directory of 256 MB, 2,790,000 deleted sets", exfatDeleted, false, true,
         true},
        {"k-fat32-tree-spread.img", "FAT32, the tree of (a) with its files' text, directories spread across 300 MB",
         whole<tree100kSpread>},
    };
    return volumes;
}
