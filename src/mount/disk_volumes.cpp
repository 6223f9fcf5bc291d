#include "mount/disk_volumes.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "disk/disk_view.h"
#include "disk/partition_table.h"
#include "fat/boot_sector.h"
#include "mount/mount.h"

namespace {

// Why a partition is no volume this program lists: what listing its letter
// says after "partition N " ("holds ext4", "holds type DAh"), and what the
// map says after "skipped, ". Empty when it is one.
struct NotFat {
    std::string what;
    std::string mapNote;
};

// sector0: the partition's first sector, as read.
NotFat notFat(DiskBacking& view, const Partition& p, std::uint8_t* sector0) {
    if (view.readSector(0, sector0) != 0) {
        return {"cannot be read", "its first sector cannot be read"};
    }
    if (isListableBootSector(sector0)) {
        return {};
    }
    std::uint8_t sector2[kSectorSize];
    std::uint8_t sector7[kSectorSize];
    const bool read2 = view.readSector(2, sector2) == 0;
    const bool read7 = view.readSector(7, sector7) == 0;
    if (const char* name = foreignFileSystem(sector0, read2 ? sector2 : nullptr, read7 ? sector7 : nullptr)) {
        return {std::string("holds ") + name, std::string(name) + ", not FAT"};
    }
    // By its type, which the map line names already: a GPT type by its name
    // where it has one, else its GUID.
    const bool named = p.scheme == PartitionScheme::gpt && p.type.size() != 36;
    return {(named ? "holds " : "holds type ") + p.type, "not FAT"};
}

// In the disk's own sectors, as fdisk and the table count them; their size
// is named where it is not 512 bytes.
std::string describe(const Partition& p) {
    const unsigned unit = p.sectorSize >= kSectorSize ? p.sectorSize / kSectorSize : 1;
    char size[32] = "";
    if (unit != 1) {
        std::snprintf(size, sizeof size, " of %u bytes", p.sectorSize);
    }
    char text[200];
    std::snprintf(text, sizeof text, "partition %u: %s, type %s, first sector %llu, %llu sectors%s: ", p.number,
                  schemeName(p.scheme), p.type.c_str(), static_cast<unsigned long long>(p.firstSector / unit),
                  static_cast<unsigned long long>(p.sectorCount / unit), size);
    return text;
}

// A partition without a FAT volume: its map line waits for the letter that
// names it.
struct Foreign {
    std::size_t mapLine;
    std::string what;  ///< "partition 2 holds ext4"
};

}  // namespace

std::vector<std::string> attachVolumes(DriveTable& drives, const std::vector<ImageDisk>& images) {
    std::vector<std::string> map;
    std::set<char> used;  // the letters of every image, and those given out
    for (const ImageDisk& image : images) {
        used.insert(image.letter);
    }
    // The next letter from `from` on that no image names and none was given.
    const auto nextFree = [&used](char from) {
        while (from <= 'Z' && used.count(from) != 0) {
            ++from;
        }
        return from;
    };
    // Per image: its partitions without a FAT volume, and its last FAT letter.
    std::vector<std::pair<std::vector<Foreign>, char>> named;
    for (const ImageDisk& image : images) {
        if (!image.container.empty()) {
            map.push_back(std::string(1, image.letter) + ": " + image.container);
        }
        if (!image.unreadable.empty()) {
            drives.setUnreadable(image.letter, image.unreadable);
            named.emplace_back(std::vector<Foreign>(), 0);
            continue;
        }
        std::uint8_t sector0[kSectorSize];
        bool read = image.firstSector.has_value();
        if (read) {
            std::memcpy(sector0, image.firstSector->data(), kSectorSize);
        } else {
            read = image.disk->readSector(0, sector0) == 0;
        }
        const bool whole = !read || isListableBootSector(sector0);
        bool attached = false;
        char letter = image.letter;
        std::vector<Foreign> foreign;
        for (const Partition& p : whole ? std::vector<Partition>()
                                        : readPartitionTable(*image.disk, image.sectors, image.logicalSectorSize, sector0)) {
            const std::string line = describe(p);
            const std::string number = "partition " + std::to_string(p.number) + " ";
            if (p.firstSector >= image.sectors || p.sectorCount == 0) {
                foreign.push_back(Foreign{map.size(), number + "lies outside the disk"});
                map.push_back(line + "skipped, outside the disk");
                continue;
            }
            // A partition that runs past the disk's end keeps what the disk has.
            const std::uint64_t count = std::min(p.sectorCount, image.sectors - p.firstSector);
            auto view = std::make_unique<DiskView>(image.disk, p.firstSector, count);
            std::uint8_t boot[kSectorSize];
            const NotFat reason = notFat(*view, p, boot);
            if (!reason.what.empty()) {
                foreign.push_back(Foreign{map.size(), number + reason.what});
                map.push_back(line + "skipped, " + reason.mapNote);
                continue;
            }
            if (attached) {
                letter = nextFree(letter);
                if (letter > 'Z') {
                    map.push_back(line + "skipped, no drive letter left");
                    continue;
                }
                used.insert(letter);
            }
            drives.attach(letter, std::move(view), boot);
            drives.setPartition(letter, p);
            drives.setContainer(letter, image.format);
            map.push_back(line + "drive " + letter + ":");
            attached = true;
        }
        if (!attached && foreign.empty()) {
            // No table, or none with a partition: mounting the disk says what it is.
            drives.attach(image.letter, std::make_unique<DiskView>(image.disk, 0, image.sectors), read ? sector0 : nullptr);
            drives.setContainer(image.letter, image.format);
        }
        named.emplace_back(std::move(foreign), attached ? letter : 0);
    }
    // Only FAT volumes take letters; the letters after a disk's last one
    // (from its own letter when it has none) name its other partitions, in
    // table order, so that listing one says what it holds.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& [foreign, lastFat] = named[i];
        char letter = lastFat;
        for (const Foreign& f : foreign) {
            letter = letter == 0 ? images[i].letter : nextFree(letter);
            if (letter > 'Z') {
                break;
            }
            used.insert(letter);
            drives.setForeign(letter, f.what);
            map[f.mapLine] += std::string(" (") + letter + ":)";
        }
    }
    return map;
}
