#include "disk/vdi_disk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "container_builder.h"
#include "container_fixtures.h"
#include "fat_image_builder.h"

namespace {

void putLittle32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

}  // namespace

// A VDI lists as the raw disk it holds, in every form: dynamic with blocks
// of zeros left out or marked as zeros, fixed, with bytes before each
// block's data (which must not be read), blocks of one sector.
TEST(VdiDisk, ListsAsItsRawDisk) {
    const std::vector<std::uint8_t> raw = twoPartitionDisk();
    const std::string rawPath = tempPath("vdi-raw.img");
    writeImageFile(rawPath, raw);
    for (const VdiLayout& layout : {VdiLayout{}, VdiLayout{65536, false, true, 1024}, VdiLayout{1u << 20, true, false, 0},
                                    VdiLayout{512, false, true, 512}}) {
        SCOPED_TRACE(layout.blockBytes);
        const std::string path = tempPath("disk.vdi");
        writeImageFile(path, vdiImage(raw, layout));
        expectListsAsRaw(path, rawPath, "VDI");
        const RunResult verbose = listImage(path, {"-verbose"});
        EXPECT_NE(verbose.out.find(layout.fixed ? "## C: VDI fixed image, " : "## C: VDI dynamic image, "),
                  std::string::npos)
            << verbose.out;
    }
}

// What qemu-img writes (dynamic and static VDI) lists as the raw disk.
TEST(VdiDisk, AsQemuImgWritesIt) {
    if (!haveQemuImg()) {
        GTEST_SKIP() << "qemu-img is not installed (apt-get install qemu-utils)";
    }
    expectQemuImgListsAsRaw("vdi", {"static=off", "static=on"});
}

// A damaged VDI says what is wrong, status 2, and never reads outside its
// file.
TEST(VdiDisk, DamageIsNamed) {
    const std::vector<std::uint8_t> good = vdiImage(twoPartitionDisk(), VdiLayout{65536, false, false, 0});
    expectDamageNamed(good, {
        {"version", [](auto& v) { putLittle32(v, 0x44, 0x00020000); }, "VDI image: a header version other than 1"},
        {"differencing", [](auto& v) { putLittle32(v, 0x4C, 4); }, "VDI differencing image: not supported"},
        {"block size", [](auto& v) { putLittle32(v, 0x178, 3000); }, "VDI image: a sector, block or offset size it cannot have"},
        {"map past the end", [](auto& v) { putLittle32(v, 0x154, 0x7FFFFE00); }, "VDI image: block map past the end of the file"},
        {"map too long", [](auto& v) { putLittle32(v, 0x180, 0xFFFFFFF0); }, "VDI image: block map past the end of the file"},
        {"blocks past the end", [](auto& v) { for (std::uint32_t b = 0; b < 40; ++b) putLittle32(v, 512 + 4 * b, 0x7FFFFFF0u + b); }, nullptr},
        {"cut short", [](auto& v) { v.resize(v.size() / 2); }, nullptr},
    });
}
