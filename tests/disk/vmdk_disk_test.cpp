#include "disk/vmdk_disk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "container_fixtures.h"
#include "fat_image_builder.h"

namespace {

void putLittle32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    const std::string text = readFile(path);
    return {text.begin(), text.end()};
}

std::string own(const std::string& name) { return tempPath(name + "-" + std::to_string(::getpid())); }

}  // namespace

// What qemu-img writes lists as the raw disk: monolithic sparse, stream
// optimized (compressed grains, tables at the end), and the descriptor
// files whose extents sit beside them (flat, sparse).
TEST(VmdkDisk, AsQemuImgWritesIt) {
    if (!haveQemuImg()) {
        GTEST_SKIP() << "qemu-img is not installed (apt-get install qemu-utils)";
    }
    expectQemuImgListsAsRaw("vmdk", {"subformat=monolithicSparse", "subformat=streamOptimized",
                                     "subformat=monolithicFlat", "subformat=twoGbMaxExtentSparse",
                                     "subformat=twoGbMaxExtentFlat"});
}

// A descriptor of several extents (flat pieces, one from an offset in its
// file, a zero extent, a sparse one) lists as the disk they make up; one
// that leads outside its folder, names a missing file, has a parent, or
// none, is named with what is wrong.
TEST(VmdkDisk, DescriptorExtents) {
    const std::vector<std::uint8_t> raw = twoPartitionDisk();
    const std::string rawPath = own("vmdk-raw.img");
    writeImageFile(rawPath, raw);
    // Sectors 0-2047 (zeros past the MBR but for its first sector), then the rest in two.
    const std::string dir = own("vmdk-extents");
    ASSERT_EQ(runCommand({"/bin/sh", "-c", "rm -rf '" + dir + "' && mkdir '" + dir + "'"}).status, 0);
    const std::uint64_t sectors = raw.size() / 512;
    const std::uint64_t half = 2048 + (sectors - 2048) / 2;
    writeImageFile(dir + "/mbr.bin", std::vector<std::uint8_t>(raw.begin(), raw.begin() + 512));
    // 8 sectors before the extent's own.
    std::vector<std::uint8_t> second(static_cast<std::size_t>(4096 + (half - 2048) * 512), 0xEE);
    std::copy(raw.begin() + 2048 * 512, raw.begin() + static_cast<std::ptrdiff_t>(half * 512), second.begin() + 4096);
    writeImageFile(dir + "/second.bin", second);
    writeImageFile(dir + "/third.bin", std::vector<std::uint8_t>(raw.begin() + static_cast<std::ptrdiff_t>(half * 512), raw.end()));
    const auto descriptor = [&](const std::string& extents, const std::string& parent = "ffffffff") {
        const std::string path = dir + "/disk.vmdk";
        const std::string text = "# Disk DescriptorFile\nversion=1\nCID=12345678\nparentCID=" + parent +
                                 "\ncreateType=\"twoGbMaxExtentFlat\"\n\n# Extent description\n" + extents +
                                 "\n# The Disk Data Base\n#DDB\nddb.adapterType = \"ide\"\n";
        writeImageFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        return path;
    };
    const std::string good = "RW 1 FLAT \"mbr.bin\" 0\nRW 2047 ZERO\nRW " + std::to_string(half - 2048) +
                             " FLAT \"second.bin\" 8\nRW " + std::to_string(sectors - half) + " FLAT \"third.bin\" 0\n";
    expectListsAsRaw(descriptor(good), rawPath, "VMDK");
    const RunResult verbose = listImage(descriptor(good), {"-verbose"});
    EXPECT_NE(verbose.out.find("## C: VMDK descriptor file (twoGbMaxExtentFlat) of 4 extents, "), std::string::npos)
        << verbose.out;
    struct Case {
        const char* name;
        std::string extents;
        std::string parent;
        const char* message;
    };
    for (const Case& c : {Case{"outside its folder", "RW 100 FLAT \"../x.bin\" 0\n", "ffffffff",
                               "VMDK descriptor file: an extent outside its folder: not supported."},
                          Case{"missing", "RW 100 FLAT \"gone.bin\" 0\n", "ffffffff",
                               "VMDK descriptor file: extent gone.bin cannot be opened ("},
                          Case{"differencing", good, "0badf00d", "VMDK differencing image: not supported."},
                          Case{"no extent", "", "ffffffff", "VMDK descriptor file: no extent in it."},
                          Case{"unknown type", "RW 100 VMFSRDM \"mbr.bin\"\n", "ffffffff",
                               "VMDK descriptor file: extents of type VMFSRDM: not supported."}}) {
        SCOPED_TRACE(c.name);
        const RunResult r = listImage(descriptor(c.extents, c.parent), {});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.rfind(std::string("Error: ") + c.message, 0), 0u) << r.out;
    }
    // Flat extents past their files' ends: reads fail, the listing ends.
    const RunResult past = listImage(descriptor("RW 100000 FLAT \"third.bin\" 0\n"), {"-s"});
    EXPECT_LE(past.status, 2);
}

// A damaged sparse or stream-optimized VMDK says what is wrong, status 2,
// and never reads outside its file.
TEST(VmdkDisk, DamageIsNamed) {
    if (!haveQemuImg()) {
        GTEST_SKIP() << "qemu-img is not installed (apt-get install qemu-utils)";
    }
    const std::string rawPath = own("vmdk-damage-raw.img");
    writeImageFile(rawPath, twoPartitionDisk());
    for (const char* subformat : {"monolithicSparse", "streamOptimized"}) {
        SCOPED_TRACE(subformat);
        const std::string path = own("vmdk-damage.vmdk");
        std::remove(path.c_str());
        ASSERT_EQ(runCommand({"/usr/bin/env", "qemu-img", "convert", "-f", "raw", "-O", "vmdk", "-o",
                              std::string("subformat=") + subformat, rawPath, path})
                      .status,
                  0);
        const std::vector<std::uint8_t> good = bytesOf(path);
        const bool stream = std::string(subformat) == "streamOptimized";
        // The header that counts: the first sector's, or the footer's where
        // the first puts its grain directory at the end.
        const bool atEnd = std::all_of(good.begin() + 56, good.begin() + 64, [](std::uint8_t b) { return b == 0xFF; });
        const std::size_t h = atEnd ? good.size() - 1024 : 0;
        expectDamageNamed(good, {
            {"version", [h](auto& v) { putLittle32(v, h + 4, 9); }, "VMDK image of version 9: not supported"},
            {"grain size", [h](auto& v) { putLittle32(v, h + 20, 3); }, "VMDK image: a capacity, grain or table size it cannot have"},
            {"directory past the end", [h](auto& v) { putLittle32(v, h + 56, 0x7FFFFFF0); }, "VMDK image: grain directory past the end of the file"},
            {"capacity", [h](auto& v) { putLittle32(v, h + 16, 0x7FFFFFFF); }, "VMDK image: a capacity, grain or table size it cannot have"},
            {"grains past the end", [](auto& v) { v.resize(v.size() * 2 / 3); }, nullptr},
            {"bytes changed", [](auto& v) { for (std::size_t at = 4096; at < v.size(); at += 1021) v[at] ^= 0x5A; }, nullptr},
        });
        if (stream && !atEnd) {
            // As VMware writes it: the grain directory's place in a footer,
            // the header a copy, then the end-of-stream marker.
            std::vector<std::uint8_t> footed = good;
            std::vector<std::uint8_t> footer(good.begin(), good.begin() + 512);
            std::fill(footed.begin() + 56, footed.begin() + 64, 0xFF);
            std::vector<std::uint8_t> marker(512, 0);
            marker[12] = 3;  // footer marker
            footed.insert(footed.end(), marker.begin(), marker.end());
            footed.insert(footed.end(), footer.begin(), footer.end());
            footed.insert(footed.end(), 512, 0);  // end of stream
            const std::string footedPath = own("vmdk-footed.vmdk");
            writeImageFile(footedPath, footed);
            expectListsAsRaw(footedPath, rawPath, "VMDK");
            const std::size_t f = footed.size() - 1024;
            expectDamageNamed(footed, {
                {"footer gone", [](auto& v) { v.resize(v.size() - 1024); }, "VMDK stream-optimized image: its footer cannot be read"},
                {"footer's version", [f](auto& v) { putLittle32(v, f + 4, 9); }, "VMDK image of version 9: not supported"},
            });
        }
    }
}
