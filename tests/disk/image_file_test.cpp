#include "disk/image_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "container_builder.h"
#include "container_fixtures.h"
#include "disk/split_disk.h"
#include "fat_image_builder.h"
#include "test_support.h"

namespace {

// A small volume with long and Chinese names, a directory and a deleted
// entry, under 999 pieces of 1,000 bytes.
std::vector<std::uint8_t> smallVolume() {
    FatImageSpec layout;
    layout.fatType = 12;
    layout.clusterCount = 1400;
    layout.label = "PIECES";
    FatImageBuilder b(layout);
    const FatImageBuilder::Node docs = b.addDirectory(FatImageBuilder::kRoot, "", "My documents");
    for (unsigned n = 0; n < 40; ++n) {
        b.addFile(n % 2 ? docs : FatImageBuilder::kRoot, "", "Report number " + std::to_string(n) + ".txt",
                  1000 + n * 300, 0x20, makeTime(2020, 1 + n % 12, 1 + n % 28, n % 24, n % 60));
    }
    b.addFile(docs, "", "\xE6\x8A\xA5\xE5\x91\x8A.doc", 5000);
    const FatImageBuilder::Node gone = b.addFile(docs, "", "gone away.jpg", 7000);
    std::vector<std::uint8_t> image = b.build();
    b.deleteEntry(image, gone);
    return image;
}

// bytes cut into pieces of the sizes given (the last as long as is left)
// named prefix.001, prefix.002, ... (width digits); returns the first name.
std::string writePieces(const std::string& prefix, const std::vector<std::uint8_t>& bytes,
                        const std::vector<std::size_t>& sizes, int width = 3) {
    std::size_t at = 0;
    for (std::size_t n = 1; at < bytes.size(); ++n) {
        const std::size_t size = n <= sizes.size() ? sizes[n - 1] : sizes.back();
        const std::size_t take = std::min(size, bytes.size() - at);
        char name[32];
        std::snprintf(name, sizeof name, ".%0*zu", width, n);
        writeImageFile(prefix + name, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                                bytes.begin() + static_cast<std::ptrdiff_t>(at + take)));
        at += take;
    }
    char first[32];
    std::snprintf(first, sizeof first, ".%0*d", width, 1);
    return prefix + first;
}

void removePieces(const std::string& prefix, int width = 3) {
    for (std::size_t n = 1; n < 2000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, ".%0*zu", width, n);
        ::unlink((prefix + name).c_str());
    }
}

}  // namespace

// A raw image split into pieces (split -b, a forensic tool's split raw)
// lists as the whole image does, in every form, when its first piece is
// named: pieces of whole sectors, of 1,000 bytes (sectors and directory
// entries cut in two), of uneven sizes, a first piece shorter than a
// sector, names of four digits.
TEST(ImageFile, SplitRawImagesListAsTheWholeImage) {
    const std::vector<std::uint8_t> volume = smallVolume();
    ASSERT_LT(volume.size(), 999000u);
    const std::string whole = tempPath("split-whole.img");
    writeImageFile(whole, volume);
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        int width;
    };
    for (const Case& c : {Case{"sectors", {65536}, 3}, Case{"thousand", {1000}, 3},
                          Case{"uneven", {100, 70000, 513, 1, 200000}, 3}, Case{"wide", {300000}, 4}}) {
        SCOPED_TRACE(c.name);
        const std::string prefix = tempPath(std::string("split-") + c.name + ".img");
        const std::string first = writePieces(prefix, volume, c.sizes, c.width);
        for (const std::vector<std::string>& form :
             {std::vector<std::string>{"-s"}, {"-s", "-json"}, {"-s", "-deleted", "-b"}, {"-s", "-o:-s"}}) {
            std::vector<std::string> a = {whole};
            std::vector<std::string> b = {first};
            a.insert(a.end(), form.begin(), form.end());
            b.insert(b.end(), form.begin(), form.end());
            const RunResult expected = runVeska(a);
            const RunResult got = runVeska(b);
            EXPECT_EQ(got.status, 0);
            EXPECT_EQ(got.status, expected.status);
            const bool json = form.size() > 1 && form[1] == "-json";
            EXPECT_EQ(json ? withoutContainer(got.out, "split raw") : got.out, expected.out) << form[1 % form.size()];
        }
        const RunResult verbose = runVeska({first, "-verbose"});
        EXPECT_NE(verbose.out.find("split raw image of"), std::string::npos) << verbose.out;
        EXPECT_NE(verbose.out.find(" bytes"), std::string::npos) << verbose.out;
        removePieces(prefix, c.width);
    }
}

// A container split into pieces (a forensic tool's split acquisition of a
// VM disk) lists as its disk; a compressed file in pieces is named, not
// read.
TEST(ImageFile, ContainersInPieces) {
    const std::vector<std::uint8_t> raw = twoPartitionDisk();
    const std::string rawPath = tempPath("pieces-raw.img");
    writeImageFile(rawPath, raw);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* format;
    };
    for (const Case& c : {Case{"vhd", dynamicVhd(raw, VhdLayout{}), "VHD in split raw"},
                          Case{"qcow2", qcow2Image(raw, Qcow2Layout{12, 3, false}), "qcow2 in split raw"}}) {
        SCOPED_TRACE(c.name);
        const std::string prefix = tempPath(std::string("pieces-") + c.name);
        const std::string first = writePieces(prefix, c.bytes, {c.bytes.size() / 3 + 1});
        expectListsAsRaw(first, rawPath, c.format);
        const RunResult verbose = runVeska({first, "-verbose"});
        EXPECT_NE(verbose.out.find(", in a split raw image of "), std::string::npos) << verbose.out;
        removePieces(prefix);
    }
    std::vector<std::uint8_t> gzip(4096, 0);
    gzip[0] = 0x1F;
    gzip[1] = 0x8B;
    gzip[2] = 8;
    const std::string prefix = tempPath("pieces-gzip");
    const RunResult r = runVeska({writePieces(prefix, gzip, {2048})});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Error: gzip image in pieces: not supported.\n");
    removePieces(prefix);
}

// Only a first piece beside a second is taken for a split image; the pieces
// end at the first number missing.
TEST(ImageFile, WhichPiecesMakeASplitImage) {
    const std::vector<std::uint8_t> volume = smallVolume();
    const std::string prefix = tempPath("pieces.img");
    writePieces(prefix, volume, {300000});  // .001 .002 .003
    std::string reason;
    std::unique_ptr<SplitDisk> disk = SplitDisk::open(prefix + ".001", reason);
    ASSERT_NE(disk, nullptr) << reason;
    EXPECT_EQ(disk->pieces(), 3u);
    EXPECT_EQ(disk->sizeBytes(), volume.size());
    // Not a first piece, or no second: an image of its own.
    EXPECT_EQ(SplitDisk::open(prefix + ".002", reason), nullptr);
    EXPECT_EQ(SplitDisk::open(prefix + ".0x1", reason), nullptr);
    EXPECT_TRUE(reason.empty());
    ::unlink((prefix + ".002").c_str());
    EXPECT_EQ(SplitDisk::open(prefix + ".001", reason), nullptr);
    EXPECT_TRUE(reason.empty());
    // A gap after the second: two pieces, and what is past them is not there.
    writePieces(prefix, volume, {300000});
    ::unlink((prefix + ".003").c_str());
    writeImageFile(prefix + ".004", std::vector<std::uint8_t>(512, 1));
    disk = SplitDisk::open(prefix + ".001", reason);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->pieces(), 2u);
    std::vector<std::uint8_t> sectors(512 * 4);
    std::uint16_t code = 0;
    // 600,000 bytes: sector 1170 is the last whole one.
    EXPECT_EQ(disk->readSectors(1169, 4, sectors.data(), code), 2u);
    EXPECT_EQ(code, DOS_SECTOR_NOT_FOUND);
    EXPECT_TRUE(std::equal(sectors.begin(), sectors.begin() + 1024, volume.begin() + 1169 * 512));
    // Across the pieces' boundary (byte 300,000, in sector 585).
    EXPECT_EQ(disk->readSectors(584, 3, sectors.data(), code), 3u);
    EXPECT_TRUE(std::equal(sectors.begin(), sectors.begin() + 1536, volume.begin() + 584 * 512));
    EXPECT_EQ(disk->readSector(1u << 30, sectors.data()), DOS_SECTOR_NOT_FOUND);
    const RunResult r = runVeska({prefix + ".001", "-s"});
    EXPECT_LE(r.status, 2);  // what the cut volume lists, without a crash
    removePieces(prefix);
}

// A container is recognised by its signature, whatever its name, and named
// when its drive is listed, in each form (the messages of -json, -0 and -b
// on standard error, JSON's error record on standard output), status 2.
TEST(ImageFile, ContainersAreNamed) {
    struct Case {
        std::string signature;
        std::size_t at;
        const char* format;
        /// What listing it says: what its header lacks (a VHD footer of disk
        /// type 0, a VDI or qcow2 header of version 0, a gzip member of a
        /// stored block of zeros, an xz file without an index, a zstd frame
        /// of empty blocks that never ends, a bzip2 block of nothing); the
        /// E01 reader gives its library's words after its own, in brackets.
        const char* message;
    };
    for (const Case& c :
         {Case{"QFI\xFB", 0, "qcow2", "qcow2 image of version 0: not supported."},
          Case{"conectix", 0, "VHD", "VHD image of disk type 0: not supported."},
          Case{"vhdxfile", 0, "VHDX", "VHDX image: no header with a good checksum."},
          Case{"KDMV", 0, "VMDK", "VMDK image of version 0: not supported."},
          Case{"# Disk DescriptorFile", 0, "VMDK", "VMDK descriptor file: no extent in it."},
          Case{std::string("\x7F\x10\xDA\xBE", 4), 0x40, "VDI", "VDI image: a header version other than 1."},
          Case{std::string("EVF\x09\x0D\x0A\xFF\x00", 8), 0, "E01", "E01 image: it cannot be opened ("},
          Case{"\x1F\x8B\x08", 0, "gzip", "gzip image: damaged data (invalid stored block lengths)."},
          Case{std::string("\xFD" "7zXZ\x00", 6), 0, "xz", "xz image: its index cannot be read."},
          Case{"\x28\xB5\x2F\xFD", 0, "zstd", "zstd image: the stream is cut short."},
          Case{"BZh91AY&SY", 0, "bzip2", "bzip2 image: damaged data in block 1."}}) {
        SCOPED_TRACE(c.signature);
        std::vector<std::uint8_t> bytes(4096, 0);
        std::copy(c.signature.begin(), c.signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_STREQ(containerFormat(bytes.data()), c.format);
        const std::string path = tempPath("container.bin");
        writeImageFile(path, bytes);
        const std::string format = c.format;
        const std::string message = c.message;
        const RunResult screen = runVeska({path});
        const std::string notBuilt = format + " image: support not built in.";
        if (message != notBuilt && screen.out == "Error: " + notBuilt + "\n") {
            continue;  // a build without the format's library
        }
        const bool library = message.back() == '(';
        const auto line = [&](const std::string& text, const std::string& before, const std::string& after) {
            if (library) {
                EXPECT_EQ(text.rfind(before + message, 0), 0u) << text;
            } else {
                EXPECT_EQ(text, before + message + after);
            }
        };
        line(screen.out, "Error: ", "\n");
        EXPECT_EQ(screen.status, 2);
        const RunResult json = runVeska({path, "-json"});
        line(json.out, "{\"type\":\"error\",\"message\":\"", "\"}\n");
        EXPECT_NE(json.err.find(message), std::string::npos);
        EXPECT_EQ(json.status, 2);
        const RunResult paths = runVeska({path, "-0"});
        EXPECT_EQ(paths.out, "");
        EXPECT_NE(paths.err.find(message), std::string::npos);
        EXPECT_EQ(paths.status, 2);
    }
    // A FAT volume and an MBR are no containers.
    EXPECT_EQ(containerFormat(smallVolume().data()), nullptr);
}
