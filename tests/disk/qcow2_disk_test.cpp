#include "disk/qcow2_disk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_builder.h"
#include "container_fixtures.h"
#include "fat_image_builder.h"

namespace {

void putBig32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (24 - 8 * i));
}
void putBig64(std::vector<std::uint8_t>& v, std::size_t at, std::uint64_t x) {
    putBig32(v, at, static_cast<std::uint32_t>(x >> 32));
    putBig32(v, at + 4, static_cast<std::uint32_t>(x));
}

}  // namespace

// A qcow2 image lists as the raw disk it holds, in every form: version 3
// and 2, clusters of 512 bytes to 64 KiB, clusters of zeros left out or
// marked as zeros.
TEST(Qcow2Disk, ListsAsItsRawDisk) {
    const std::vector<std::uint8_t> raw = twoPartitionDisk();
    const std::string rawPath = tempPath("qcow2-raw.img");
    writeImageFile(rawPath, raw);
    for (const Qcow2Layout& layout : {Qcow2Layout{}, Qcow2Layout{9, 3, false}, Qcow2Layout{12, 2, false},
                                      Qcow2Layout{16, 3, true}}) {
        SCOPED_TRACE(layout.clusterBits);
        const std::string path = tempPath("disk.qcow2");
        writeImageFile(path, qcow2Image(raw, layout));
        expectListsAsRaw(path, rawPath, "qcow2");
        const RunResult verbose = listImage(path, {"-verbose"});
        EXPECT_NE(verbose.out.find("## C: qcow2 v" + std::to_string(layout.version) + " image, "), std::string::npos)
            << verbose.out;
    }
}

// What qemu-img writes lists as the raw disk: versions 3 and 2, compressed
// clusters in deflate and in zstd, small clusters.
TEST(Qcow2Disk, AsQemuImgWritesIt) {
    if (!haveQemuImg()) {
        GTEST_SKIP() << "qemu-img is not installed (apt-get install qemu-utils)";
    }
    expectQemuImgListsAsRaw("qcow2", {"compat=1.1", "compat=0.10", "-c compat=1.1", "-c compression_type=zstd",
                                      "-c cluster_size=4096"});
}

// A damaged or unreadable qcow2 says what it is and why, status 2; tables
// and clusters that point past the file, or a compressed cluster that
// claims more than its cluster, never read outside the file.
TEST(Qcow2Disk, DamageIsNamed) {
    Qcow2Places places;
    const std::vector<std::uint8_t> good = qcow2Image(twoPartitionDisk(), Qcow2Layout{12, 3, false}, &places);
    const std::size_t l1 = places.l1;
    const std::size_t l2 = places.firstL2;
    expectDamageNamed(good, {
        {"version", [](auto& v) { putBig32(v, 4, 4); }, "qcow2 image of version 4: not supported"},
        {"backing file", [](auto& v) { putBig64(v, 8, 4096); putBig32(v, 16, 8); }, "qcow2 image with a backing file: not supported"},
        {"encrypted", [](auto& v) { putBig32(v, 32, 2); }, "encrypted qcow2 image: not supported"},
        {"cluster size", [](auto& v) { putBig32(v, 20, 30); }, "qcow2 image: a cluster size it cannot have"},
        {"L1 past the end", [](auto& v) { putBig64(v, 40, 0x7FFFFFFFFE00); }, "qcow2 image: L1 table past the end of the file"},
        {"L1 too long", [](auto& v) { putBig32(v, 36, 0xFFFFFFF0); }, "qcow2 image: L1 table past the end of the file"},
        {"external data", [](auto& v) { v[79] |= 4; }, "qcow2 image with an external data file: not supported"},
        {"extended L2", [](auto& v) { v[79] |= 16; }, "qcow2 image with features it cannot be read without: not supported"},
        {"compression type", [](auto& v) { v[79] |= 8; putBig32(v, 100, 112); v[104] = 2; }, "qcow2 image of compression type 2: not supported"},
        {"L2 past the end", [l1](auto& v) { putBig64(v, l1, 0x7FFFFFFF0000); }, nullptr},
        {"clusters past the end", [l2](auto& v) { for (int k = 0; k < 64; ++k) putBig64(v, l2 + 8 * k, 0x7FFFFFF00000 + 4096 * k); }, nullptr},
        {"compressed clusters of garbage", [l2](auto& v) { for (int k = 0; k < 64; ++k) putBig64(v, l2 + 8 * k, (std::uint64_t{1} << 62) | (std::uint64_t{0xFFFF} << 54) | 512); }, nullptr},
        {"every L1 entry the same table", [l1, l2](auto& v) { for (int k = 1; k < 8; ++k) putBig64(v, l1 + 8 * k, l2); }, nullptr},
        {"a size past what L1 maps", [](auto& v) { putBig64(v, 24, 0xFFFFFFFFFFFFFE00); }, nullptr},
    });
}
