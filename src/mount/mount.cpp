#include "mount/mount.h"

#include <cstring>

#include "exfat/boot_region.h"
#include "fat/boot_sector.h"
#include "fat/fat_volume.h"

bool isListableBootSector(const std::uint8_t* sector0) {
    return namesExfat(sector0) || isFatBootSector(sector0);
}

std::unique_ptr<Volume> mountVolume(std::unique_ptr<DiskBacking> disk, PendingError& errors,
                                    const NameEncoder& encoder, const std::uint8_t* bootSector, VolumeNotes notes) {
    std::uint8_t sector0[kSectorSize];
    bool read = bootSector != nullptr;
    if (read) {
        std::memcpy(sector0, bootSector, kSectorSize);
    } else {
        // Three attempts, as the FAT mount makes.
        for (int attempt = 0; attempt < 3 && !read; ++attempt) {
            read = disk->readSector(0, sector0) == 0;
        }
    }
    if (read && namesExfat(sector0)) {
        return ExfatVolume::mount(std::move(disk), errors, encoder, sector0, std::move(notes));
    }
    return FatVolume::mount(std::move(disk), errors, encoder, read ? sector0 : nullptr);
}
