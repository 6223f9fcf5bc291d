#include "disk/file_disk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fat_image_builder.h"
#include "scripted_console.h"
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

// A range is one request: what is there is delivered, the first sector that
// is not is named, and nothing is read past the end of the image.
TEST(FileDisk, RangesAreReadExactlyAndStopAtTheEnd) {
    std::vector<std::uint8_t> bytes(10 * 512 + 100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i / 512 + 1);
    const std::string path = tempPath("ten-sectors.img");
    writeImageFile(path, bytes);
    std::string why;
    const auto disk = FileDisk::open(path, why);
    ASSERT_NE(disk, nullptr) << why;
    std::vector<std::uint8_t> out(16 * 512, 0);
    std::uint16_t code = 0;
    EXPECT_EQ(disk->readSectors(2, 4, out.data(), code), 4u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[3 * 512], 6);
    EXPECT_EQ(disk->readCalls(), 1u);  // one system call for the range
    EXPECT_EQ(disk->bytesRead(), 4u * 512);
    EXPECT_EQ(disk->readSectors(8, 5, out.data(), code), 2u);  // sectors 8 and 9, then the end
    EXPECT_EQ(code, DOS_SECTOR_NOT_FOUND);
    EXPECT_EQ(out[512], 10);
    EXPECT_EQ(disk->readSectors(11, 1, out.data(), code), 0u);
    EXPECT_EQ(code, DOS_SECTOR_NOT_FOUND);
    EXPECT_LE(disk->bytesRead(), bytes.size() + 4u * 512);  // nothing twice but the retried part sector
}

namespace {

// Forwards to a file disk and cuts its file short after a number of reads:
// an image that shrinks while it is listed.
class ShrinkingDisk final : public DiskBacking {
public:
    /// highest: set to one past the last byte delivered once the file was
    /// cut (the disk dies with its run).
    ShrinkingDisk(std::unique_ptr<FileDisk> disk, std::string path, int readsBefore, off_t newSize,
                  std::uint64_t& highest)
        : highest_(highest), disk_(std::move(disk)), path_(std::move(path)), readsLeft_(readsBefore),
          newSize_(newSize) {}
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override {
        shrinkWhenDue();
        return disk_->readSector(sector, dst);
    }
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override {
        shrinkWhenDue();
        const std::uint32_t got = disk_->readSectors(first, count, dst, code);
        if (readsLeft_ < 0 && got != 0) {
            highest_ = std::max(highest_, (first + got) * 512);
        }
        return got;
    }
private:
    std::uint64_t& highest_;
    void shrinkWhenDue() {
        if (readsLeft_-- == 0) {
            ASSERT_EQ(::truncate(path_.c_str(), newSize_), 0);
        }
    }
    std::unique_ptr<FileDisk> disk_;
    std::string path_;
    int readsLeft_;
    off_t newSize_;
};

}  // namespace

TEST(FileDisk, ImageThatShrinksWhileListedEndsWithTheReadErrorLine) {
    FatImageBuilder b{FatImageSpec{}};
    for (int d = 0; d < 6; ++d) {
        const auto dir = b.addDirectory(FatImageBuilder::kRoot, std::string("DIR").append(std::to_string(d)));
        for (int f = 0; f < 40; ++f) b.addFile(dir, std::string("F").append(std::to_string(f)).append(".TXT"), "", 10);
    }
    const std::vector<std::uint8_t> image = b.build();
    const std::string path = tempPath("shrinking.img");
    for (const int readsBefore : {1, 3, 5}) {
        SCOPED_TRACE(readsBefore);
        writeImageFile(path, image);
        std::string why;
        auto file = FileDisk::open(path, why);
        ASSERT_NE(file, nullptr) << why;
        // Cut inside the data area: the boot sector, the FATs and the root stay.
        const off_t cut = static_cast<off_t>(b.clusterOffset(b.firstCluster(1)) + 3 * 512);
        std::uint64_t highest = 0;
        auto disk = std::make_unique<ShrinkingDisk>(std::move(file), path, readsBefore, cut, highest);
        NullConsole console;
        const InProcessResult r =
            runInProcess({"-s"}, console, [&](DriveTable& drives) { drives.attach('C', std::move(disk)); });
        EXPECT_EQ(r.status, 2);  // the read error line
        EXPECT_NE(r.out.find("Error:  INT21/7305 nsects=1  sector="), std::string::npos) << r.out;
        EXPECT_LE(highest, static_cast<std::uint64_t>(cut));  // nothing delivered from past the cut
    }
}
