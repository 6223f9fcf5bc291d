#pragma once
// Sector reads and free-space figures of a drive, as the disk services of the
// platform give them. Every transfer is a read.

#include <cstdint>

struct DriveAccess {
    std::uint8_t drive;      ///< 1 = A:, 2 = B:, 3 = C:, ...
    std::uint16_t extended;  ///< 1: the extended read service; 0: the classic one
};

/// Creates the record; the version check decides the service once.
DriveAccess* createDriveAccess(std::uint8_t drive);
void destroyDriveAccess(DriveAccess* access);

/// Reads count sectors from first on into dst (one positioned read a sector).
/// Returns 0, or -1 with a DOS error pending ("INT21/7305 nsects=%u
/// sector=%lu" or the classic "INT25/FFFF ..." context).
int transferSectors(DriveAccess* access, std::uint16_t count, std::uint32_t first,
                    std::uint8_t* dst);

/// The 44-byte extended free-space record; available clusters at offset 12.
struct ExtendedFreeSpace {
    std::uint8_t bytes[44];
};
constexpr unsigned EFS_AvailableClusters = 12;

/// The extended free-space service. This platform does not provide it: it
/// fails with code 7100h ("GetFree" context) and returns -1.
int GetFree(const char* rootPath, ExtendedFreeSpace* record);

struct ClassicFreeSpace {
    std::uint16_t sectorsPerCluster;  ///< FFFFh for a drive without a usable disk
    std::uint16_t availableClusters;
    std::uint16_t bytesPerSector;
    std::uint16_t totalClusters;
};

/// The classic free-space service, answering as DOS would for a FAT12 or
/// FAT16 drive: free entries of the first FAT for clusters 2 to N + 1.
void classicFreeSpace(std::uint8_t drive, ClassicFreeSpace* result);

/// The version check for DOS 7: true on this platform unless a test says so.
bool dosVersion7();
void setDosVersion7ForTests(bool isVersion7);
