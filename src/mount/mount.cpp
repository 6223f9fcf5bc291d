#include "mount/mount.h"

#include "exfat/boot_region.h"
#include "fat/boot_sector.h"
#include "fat/fat_volume.h"

bool isListableBootSector(const std::uint8_t* sector0) {
    return namesExfat(sector0) || isFatBootSector(sector0);
}

std::unique_ptr<Volume> mountVolume(std::unique_ptr<DiskBacking> disk, PendingError& errors,
                                    const NameEncoder& encoder, const std::uint8_t* bootSector, VolumeNotes notes) {
    // The first sector tells the file system; unread yet, the FAT mount
    // reads it (with its attempts and "Drive is not ready.").
    std::uint8_t sector0[kSectorSize];
    if (bootSector == nullptr) {
        if (disk->readSector(0, sector0) != 0) {
            return FatVolume::mount(std::move(disk), errors, encoder, nullptr);
        }
        bootSector = sector0;
    }
    if (namesExfat(bootSector)) {
        return ExfatVolume::mount(std::move(disk), errors, encoder, bootSector, std::move(notes));
    }
    return FatVolume::mount(std::move(disk), errors, encoder, bootSector, notes);
}
