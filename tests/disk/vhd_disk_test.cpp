#include "disk/vhd_disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "container_builder.h"
#include "container_fixtures.h"
#include "fat_image_builder.h"

namespace {

void putBig32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
}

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
        expectListsAsRaw(path, rawPath, "VHD");
        const RunResult verbose = listImage(path, {"-verbose"});
        EXPECT_NE(verbose.out.find("## C: VHD dynamic image, "), std::string::npos) << verbose.out;
    }
}

// What qemu-img writes (dynamic and fixed VHD) lists as the raw disk.
TEST(VhdDisk, AsQemuImgWritesIt) {
    if (!haveQemuImg()) {
        GTEST_SKIP() << "qemu-img is not installed (apt-get install qemu-utils)";
    }
    expectQemuImgListsAsRaw("vpc", {"subformat=dynamic,force_size=on", "subformat=fixed,force_size=on"});
}

// A damaged VHD says what is wrong, status 2, and never reads outside its
// file: its header or table where the file has none, a block size that is
// no power of two, a differencing disk, blocks past the end of the file.
TEST(VhdDisk, DamageIsNamed) {
    const std::vector<std::uint8_t> good = dynamicVhd(twoPartitionDisk(), VhdLayout{65536, true, false});
    const std::uint64_t table = vhdTableOffset(good);
    expectDamageNamed(good, {
        {"header past the end", [](auto& v) { putBig32(v, 16, 0x7FFFFFFF); }, "VHD dynamic image: no dynamic header where its footer says"},
        {"table past the end", [](auto& v) { putBig32(v, 512 + 20, 0x7FFFFF00); }, "VHD dynamic image: block table past the end of the file"},
        {"table too long", [](auto& v) { putBig32(v, 512 + 28, 0xFFFFFFFF); }, "VHD dynamic image: block table past the end of the file"},
        {"block size", [](auto& v) { putBig32(v, 512 + 32, 3000); }, "VHD dynamic image: a block size that is no power of two from 512 bytes to 256 MB"},
        {"differencing", [](auto& v) { putBig32(v, 60, 4); }, "VHD differencing image: not supported"},
        {"blocks past the end", [&](auto& v) { for (std::uint32_t b = 0; b < 40; ++b) putBig32(v, table + 4 * b, 0x7FFFFFF0u + b); }, nullptr},
        {"cut short", [](auto& v) { v.resize(v.size() / 2); }, nullptr},
    });
}
