#pragma once
// Which file system a volume holds, and mounting it: exFAT when its boot
// sector names itself so, FAT otherwise (FAT says what else it may be).

#include <cstdint>
#include <memory>

#include "base/pending_error.h"
#include "disk/disk_backing.h"
#include "exfat/exfat_volume.h"
#include "text/name_encoding.h"
#include "volume/volume.h"

/// True when sector0 is the first sector of a volume this program lists:
/// a FAT boot sector it reads, or one that names itself exFAT.
bool isListableBootSector(const std::uint8_t* sector0);

/// Mounts the volume at sector 0 of disk (bootSector: its first 512 bytes
/// when read already). Null with the reason pending: "Drive is not ready.",
/// "File System unknown or damaged." or a foreign file system.
std::unique_ptr<Volume> mountVolume(std::unique_ptr<DiskBacking> disk, PendingError& errors,
                                    const NameEncoder& encoder, const std::uint8_t* bootSector,
                                    VolumeNotes notes = {});
