#include "disk/drive_table.h"

#include <gtest/gtest.h>

#include <string>

#include "memory_disk.h"

TEST(DriveTable, CurrentDirectoryTextsAndTheCurrentDrive) {
    DriveTable drives;
    EXPECT_EQ(drives.currentDrive(), 'C');
    EXPECT_EQ(drives.directory('C'), "");
    drives.setDirectory('C', "/Program Files/Tools");
    EXPECT_EQ(drives.directory('c'), "Program Files\\Tools");
    drives.setDirectory('C', "\\\\PROGRA~1");
    EXPECT_EQ(drives.directory('C'), "PROGRA~1");
    drives.setDirectory('!', "\\X");  // no such drive: nothing happens
    EXPECT_EQ(drives.directory('!'), "");
    drives.attach('d', std::make_unique<MemoryDisk>(std::vector<std::uint8_t>(512)));
    drives.attach('E', std::make_unique<MemoryDisk>(std::vector<std::uint8_t>(512)));
    EXPECT_EQ(drives.currentDrive(), 'D');  // the drive of the first image
}

TEST(DriveTable, DisksAreHandedOverOnceAndMissingDrivesFail) {
    DriveTable drives;
    drives.attach('C', std::make_unique<MemoryDisk>(std::vector<std::uint8_t>(1024)));
    std::uint8_t sector[512];
    EXPECT_EQ(drives.takeDisk('C')->readSector(1, sector), 0);
    // Taken: the drive has no disk now, like a drive without an image.
    EXPECT_EQ(drives.takeDisk('C')->readSector(0, sector), DOS_INVALID_DRIVE);
    EXPECT_EQ(drives.takeDisk('Q')->readSector(0, sector), DOS_INVALID_DRIVE);
}
