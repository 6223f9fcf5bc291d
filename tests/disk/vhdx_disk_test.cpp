#include "disk/vhdx_disk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "container_fixtures.h"
#include "fat_image_builder.h"

namespace {

void putLittle32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

// The header at `at` (4 KiB) given its checksum again after a change.
void sealHeader(std::vector<std::uint8_t>& v, std::size_t at) {
    putLittle32(v, at + 4, 0);
    putLittle32(v, at + 4, crc32c(v.data() + at, 4096));
}

// Where the first of bytes is found in v, or npos.
std::size_t find(const std::vector<std::uint8_t>& v, const std::vector<std::uint8_t>& bytes) {
    const auto it = std::search(v.begin(), v.end(), bytes.begin(), bytes.end());
    return it == v.end() ? std::string::npos : static_cast<std::size_t>(it - v.begin());
}

}  // namespace

// CRC-32C as the format's checksums use it.
TEST(VhdxDisk, Crc32c) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32c(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0xE3069283u);
    EXPECT_EQ(crc32c(nullptr, 0), 0u);
}

// What qemu-img writes lists as the raw disk: dynamic, fixed, 1 MiB blocks.
TEST(VhdxDisk, AsQemuImgWritesIt) {
    if (!haveQemuImg()) {
        GTEST_SKIP() << "qemu-img is not installed (apt-get install qemu-utils)";
    }
    expectQemuImgListsAsRaw("vhdx", {"subformat=dynamic", "subformat=fixed", "subformat=dynamic,block_size=1M"});
}

// A damaged VHDX says what is wrong, status 2, and never reads outside its
// file; a damaged first header is passed over for the second.
TEST(VhdxDisk, DamageIsNamed) {
    if (!haveQemuImg()) {
        GTEST_SKIP() << "qemu-img is not installed (apt-get install qemu-utils)";
    }
    const std::string rawPath = tempPath("vhdx-raw-" + std::to_string(::getpid()) + ".img");
    writeImageFile(rawPath, twoPartitionDisk());
    const std::string path = tempPath("vhdx-" + std::to_string(::getpid()) + ".vhdx");
    std::remove(path.c_str());
    ASSERT_EQ(runCommand({"/usr/bin/env", "qemu-img", "convert", "-f", "raw", "-O", "vhdx", "-o",
                          "subformat=dynamic,block_size=1M", rawPath, path})
                  .status,
              0);
    const std::string text = readFile(path);
    const std::vector<std::uint8_t> good(text.begin(), text.end());
    // Both headers, as the newer one is used.
    const auto bothHeaders = [](auto change) {
        return [change](std::vector<std::uint8_t>& v) {
            for (const std::size_t at : {64 * 1024, 128 * 1024}) {
                change(v, at);
                sealHeader(v, at);
            }
        };
    };
    // The file parameters item: its value's place from the metadata table.
    const std::vector<std::uint8_t> fileParameters = {0x37, 0x67, 0xA1, 0xCA, 0x36, 0xFA, 0x43, 0x4D,
                                                      0xB3, 0xB6, 0x33, 0xF0, 0xAA, 0x44, 0xE7, 0x6B};
    const std::size_t item = find(good, fileParameters);
    ASSERT_NE(item, std::string::npos);
    const std::size_t metadataAt = item / 65536 * 65536;
    const std::size_t value = metadataAt + (good[item + 16] | good[item + 17] << 8 | good[item + 18] << 16);
    // The block table: its first entry, from the region table.
    expectDamageNamed(good, {
        {"first header", [](auto& v) { v[64 * 1024 + 100] ^= 1; }, nullptr},
        {"both headers", [](auto& v) { v[64 * 1024] = 'x'; v[128 * 1024] = 'x'; }, "VHDX image: no header with a good checksum"},
        {"version", bothHeaders([](auto& v, std::size_t at) { v[at + 66] = 2; }), "VHDX image of version 2: not supported"},
        {"a log", bothHeaders([](auto& v, std::size_t at) { v[at + 48] = 1; }), "VHDX image with a log to replay: not supported"},
        {"region tables", [](auto& v) { v[192 * 1024 + 100] ^= 1; v[256 * 1024 + 100] ^= 1; }, "VHDX image: no region table with a good checksum"},
        {"differencing", [value](auto& v) { v[value + 4] |= 2; }, "VHDX differencing image: not supported"},
        {"block size", [value](auto& v) { putLittle32(v, value, 3u << 20); }, "VHDX image: a block, sector or disk size it cannot have"},
        {"cut short", [](auto& v) { v.resize(v.size() / 2); }, nullptr},
        {"bytes changed", [](auto& v) { for (std::size_t at = 300000; at < v.size(); at += 4093) v[at] ^= 0xA5; }, nullptr},
    });
}
