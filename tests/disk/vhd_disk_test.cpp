#include "disk/vhd_disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "container_builder.h"
#include "disk_image_builder.h"
#include "exfat_image_builder.h"
#include "fat_image_builder.h"
#include "test_support.h"

namespace {

// An MBR disk of a FAT16 and an exFAT partition, with long, Chinese and
// deleted names, and a 1 MiB gap of zeros before the first.
std::vector<std::uint8_t> twoPartitionDisk() {
    FatImageSpec layout;
    layout.fatType = 16;
    layout.clusterCount = 5000;
    layout.label = "INSIDE";
    FatImageBuilder fat(layout);
    const FatImageBuilder::Node docs = fat.addDirectory(FatImageBuilder::kRoot, "", "My documents");
    for (unsigned n = 0; n < 30; ++n) {
        fat.addFile(n % 2 ? docs : FatImageBuilder::kRoot, "", "Report number " + std::to_string(n) + ".txt",
                    700 + n * 999, 0x20, makeTime(2021, 1 + n % 12, 1 + n % 28, n % 24, n % 60));
    }
    const FatImageBuilder::Node gone = fat.addFile(docs, "", "\xE6\x8A\xA5\xE5\x91\x8A gone.doc", 5000);
    std::vector<std::uint8_t> fatVolume = fat.build();
    fat.deleteEntry(fatVolume, gone);
    ExfatImageBuilder exfat{ExfatImageLayout{}};
    const ExfatImageBuilder::Node photos = exfat.addDirectory(ExfatImageBuilder::kRoot, "Photos");
    for (unsigned n = 0; n < 20; ++n) {
        exfat.addFile(photos, "IMG_" + std::to_string(1000 + n) + ".JPG", 100000 + n);
    }
    return buildMbrDisk({DiskPartition{0x06, "", fatVolume}, DiskPartition{0x07, "", exfat.build()}});
}

RunResult list(const std::string& path, std::vector<std::string> options) {
    options.insert(options.begin(), path);
    return runVeska(options);
}

const std::vector<std::vector<std::string>> kForms = {
    {"-s"}, {"D:\\", "-s"}, {"-s", "-json"}, {"-s", "-deleted", "-b"}, {"D:\\*", "-s", "-o:-s"}};

}  // namespace

// A dynamic VHD lists as the raw disk it holds, in every form, both
// partitions: blocks of 2 MiB with the blocks of zeros left out, of 4 KiB
// with bitmaps that leave out sectors of zeros (whose bytes in the file are
// not zeros and must not be read), of one sector.
TEST(VhdDisk, ListsAsItsRawDisk) {
    const std::vector<std::uint8_t> raw = twoPartitionDisk();
    const std::string rawPath = tempPath("vhd-raw.img");
    writeImageFile(rawPath, raw);
    for (const VhdLayout& layout : {VhdLayout{}, VhdLayout{4096, true, true}, VhdLayout{512, false, false}}) {
        SCOPED_TRACE(layout.blockBytes);
        const std::string path = tempPath("disk.vhd");
        writeImageFile(path, dynamicVhd(raw, layout));
        for (const std::vector<std::string>& form : kForms) {
            const RunResult expected = list(rawPath, form);
            const RunResult got = list(path, form);
            EXPECT_EQ(got.status, expected.status);
            EXPECT_EQ(got.out, expected.out) << form[0];
        }
        const RunResult verbose = list(path, {"-verbose"});
        EXPECT_NE(verbose.out.find("## C: VHD dynamic image, "), std::string::npos) << verbose.out;
    }
}

// What qemu-img writes (dynamic and fixed VHD) lists as the raw disk.
TEST(VhdDisk, AsQemuImgWritesIt) {
    if (runCommand({"/bin/sh", "-c", "command -v qemu-img"}).status != 0) {
        GTEST_SKIP() << "qemu-img is not installed (apt-get install qemu-utils)";
    }
    const std::vector<std::uint8_t> raw = twoPartitionDisk();
    const std::string rawPath = tempPath("vhd-qemu-raw.img");
    writeImageFile(rawPath, raw);
    for (const char* subformat : {"dynamic", "fixed"}) {
        SCOPED_TRACE(subformat);
        const std::string path = tempPath(std::string("qemu-") + subformat + ".vhd");
        std::remove(path.c_str());
        const RunResult made = runCommand({"/usr/bin/env", "qemu-img", "convert", "-f", "raw", "-O", "vpc", "-o",
                                           std::string("subformat=") + subformat + ",force_size=on", rawPath, path});
        ASSERT_EQ(made.status, 0) << made.err;
        for (const std::vector<std::string>& form : kForms) {
            EXPECT_EQ(list(path, form).out, list(rawPath, form).out) << form[0];
        }
    }
}

// A damaged VHD says what is wrong, status 2, and never reads outside its
// file: its header or table where the file has none, a block size that is
// no power of two, a differencing disk, blocks past the end of the file.
TEST(VhdDisk, DamageIsNamed) {
    const std::vector<std::uint8_t> good = dynamicVhd(twoPartitionDisk(), VhdLayout{65536, true, false});
    const std::uint64_t table = vhdTableOffset(good);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;  ///< the line, or null: the listing fails later
    };
    const auto big32 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        v[at] = static_cast<std::uint8_t>(x >> 24);
        v[at + 1] = static_cast<std::uint8_t>(x >> 16);
        v[at + 2] = static_cast<std::uint8_t>(x >> 8);
        v[at + 3] = static_cast<std::uint8_t>(x);
    };
    const Case cases[] = {
        {"header past the end", [&](auto& v) { big32(v, 16, 0x7FFFFFFF); }, "VHD dynamic image: no dynamic header where its footer says"},
        {"table past the end", [&](auto& v) { big32(v, 512 + 20, 0x7FFFFF00); }, "VHD dynamic image: block table past the end of the file"},
        {"table too long", [&](auto& v) { big32(v, 512 + 28, 0xFFFFFFFF); }, "VHD dynamic image: block table past the end of the file"},
        {"block size", [&](auto& v) { big32(v, 512 + 32, 3000); }, "VHD dynamic image: a block size that is no power of two from 512 bytes to 256 MB"},
        {"differencing", [&](auto& v) { big32(v, 60, 4); }, "VHD differencing image: not supported"},
        {"blocks past the end", [&](auto& v) { for (int b = 0; b < 40; ++b) big32(v, table + 4 * b, 0x7FFFFFF0u + b); }, nullptr},
        {"cut short", [&](auto& v) { v.resize(v.size() / 2); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const std::string path = tempPath("damaged.vhd");
        writeImageFile(path, bytes);
        for (const std::vector<std::string>& form : kForms) {
            const RunResult r = list(path, form);
            if (c.message != nullptr) {
                EXPECT_EQ(r.status, 2);
                const std::string& text = form.back() == "-json" || form.back() == "-b" ? r.err : r.out;
                if (form[0] != "D:\\" && form[0] != "D:\\*") {  // the container's own drive
                    EXPECT_NE(text.find(c.message), std::string::npos) << text;
                }
            } else {
                EXPECT_GE(r.status, 0);  // a listing or its error, whole
                EXPECT_LE(r.status, 2);
            }
        }
    }
}
