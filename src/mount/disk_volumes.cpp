#include "mount/disk_volumes.h"

#include <cstdio>
#include <set>

#include "disk/disk_view.h"
#include "disk/partition_table.h"
#include "fat/boot_sector.h"
#include "mount/mount.h"

namespace {

// Why a partition holds no volume this program lists; empty when it holds
// one. sector0: its first sector, as read.
std::string notFat(DiskBacking& view, std::uint8_t* sector0) {
    std::uint8_t sector2[kSectorSize];
    if (view.readSector(0, sector0) != 0) {
        return "its first sector cannot be read";
    }
    if (isListableBootSector(sector0)) {
        return std::string();
    }
    const char* name = foreignFileSystem(sector0, view.readSector(2, sector2) == 0 ? sector2 : nullptr);
    return name != nullptr ? std::string(name) + ", not FAT" : "not FAT";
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

}  // namespace

std::vector<std::string> attachVolumes(DriveTable& drives, const std::vector<ImageDisk>& images) {
    std::vector<std::string> map;
    std::set<char> used;  // the letters of every image, and those given out
    for (const ImageDisk& image : images) {
        used.insert(image.letter);
    }
    for (const ImageDisk& image : images) {
        std::uint8_t sector0[kSectorSize];
        const bool read = image.disk->readSector(0, sector0) == 0;
        const bool whole = !read || isListableBootSector(sector0);
        bool attached = false;
        char letter = image.letter;
        for (const Partition& p : whole ? std::vector<Partition>()
                                        : readPartitionTable(*image.disk, image.sectors, image.logicalSectorSize, sector0)) {
            const std::string line = describe(p);
            if (p.firstSector >= image.sectors || p.sectorCount == 0) {
                map.push_back(line + "skipped, outside the disk");
                continue;
            }
            // A partition that runs past the disk's end keeps what the disk has.
            const std::uint64_t count = std::min(p.sectorCount, image.sectors - p.firstSector);
            auto view = std::make_unique<DiskView>(image.disk, p.firstSector, count);
            std::uint8_t boot[kSectorSize];
            const std::string reason = notFat(*view, boot);
            if (!reason.empty()) {
                map.push_back(line + "skipped, " + reason);
                continue;
            }
            if (attached) {
                // The next letter that no image names and none was given.
                while (letter <= 'Z' && used.count(letter) != 0) {
                    ++letter;
                }
                if (letter > 'Z') {
                    map.push_back(line + "skipped, no drive letter left");
                    continue;
                }
                used.insert(letter);
            }
            drives.attach(letter, std::move(view), boot);
            drives.setPartition(letter, p);
            map.push_back(line + "drive " + letter + ":");
            attached = true;
        }
        if (!attached) {
            drives.attach(image.letter, std::make_unique<DiskView>(image.disk, 0, image.sectors), read ? sector0 : nullptr);
        }
    }
    return map;
}
