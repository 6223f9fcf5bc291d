#include "disk/file_disk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fat_image_builder.h"
#include "test_support.h"

TEST(FileDisk, WhatCannotBeADiskIsRefusedWithItsReason) {
    const std::string empty = tempPath("empty.img");
    const std::string tiny = tempPath("tiny.img");
    writeImageFile(empty, {});
    writeImageFile(tiny, std::vector<std::uint8_t>(100, 0xAA));
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/disk.img", "No such file or directory"},
        {"/", "Is a directory"},
        {empty, "Empty file"},
        {tiny, "Shorter than one sector"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        std::string why;
        EXPECT_EQ(FileDisk::open(path, why), nullptr);
        EXPECT_EQ(why, reason);
    }
}

TEST(FileDisk, SizeAndSectorsOfAnImageFile) {
    std::vector<std::uint8_t> bytes(3 * 512 + 100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / 512 + 1);
    const std::string path = tempPath("three-sectors.img");
    writeImageFile(path, bytes);
    std::string why;
    const auto disk = FileDisk::open(path, why);
    ASSERT_NE(disk, nullptr) << why;
    EXPECT_EQ(disk->sizeBytes(), bytes.size());
    EXPECT_EQ(disk->logicalSectorSize(), 0u);  // an image file: not known
    std::uint8_t sector[512];
    ASSERT_EQ(disk->readSector(2, sector), 0);
    EXPECT_EQ(sector[0], 3);
    EXPECT_EQ(disk->readSector(3, sector), DOS_SECTOR_NOT_FOUND);  // a partial last sector is no sector
}
