#include "disk/compressed_disk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "cli/run.h"
#include "container_builder.h"
#include "container_fixtures.h"
#include "disk/file_disk.h"
#include "fat_image_builder.h"
#include "scripted_console.h"

namespace {

// A file of this process's own: tests run side by side.
std::string ownPath(const std::string& name) { return tempPath(name + "-" + std::to_string(::getpid())); }

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    const std::string text = readFile(path);
    return {text.begin(), text.end()};
}

bool haveTool(const char* name) {
    return runCommand({"/bin/sh", "-c", std::string("command -v ") + name}).status == 0;
}

// sh -c script with $RAW and $OUT set.
void shell(const std::string& script, const std::string& raw, const std::string& out) {
    const RunResult r = runCommand({"/bin/sh", "-c", "RAW='" + raw + "' OUT='" + out + "'; " + script});
    ASSERT_EQ(r.status, 0) << script << "\n" << r.err;
}

struct Compressor {
    const char* name;
    const char* tool;
    const char* format;  ///< as the JSON volume record names it
    const char* script;  ///< makes $OUT from $RAW
    const char* verbose;  ///< what -verbose says of it
};

// Each compressor as users run it, and the forms that give a decoder more
// than one place to start from: gzip members, xz blocks, zstd frames.
const std::vector<Compressor>& compressors() {
    static const std::vector<Compressor> table = {
        {"gzip", "gzip", "gzip", "gzip -c \"$RAW\" > \"$OUT\"", "in a gzip stream of 1 member"},
        {"gzip members", "gzip", "gzip",
         "split -b 300000 \"$RAW\" \"$OUT.piece.\" && for p in \"$OUT\".piece.*; do gzip -c \"$p\"; done > \"$OUT\" && "
         "rm \"$OUT\".piece.*",
         "in a gzip stream of "},
        {"xz one block", "xz", "xz", "xz -T1 -c \"$RAW\" > \"$OUT\"", "in an xz stream of 1 block"},
        {"xz many blocks", "xz", "xz", "xz -T2 --block-size=262144 -c \"$RAW\" > \"$OUT\"", "in an xz stream of "},
        {"zstd", "zstd", "zstd", "zstd -q -c \"$RAW\" > \"$OUT\"", "in a zstd stream of 1 frame"},
        {"zstd frames", "zstd", "zstd",
         "split -b 300000 \"$RAW\" \"$OUT.piece.\" && for p in \"$OUT\".piece.*; do zstd -q -c \"$p\"; done > \"$OUT\" && "
         "rm \"$OUT\".piece.*",
         "in a zstd stream of "},
        {"bzip2", "bzip2", "bzip2", "bzip2 -c \"$RAW\" > \"$OUT\"", "in a bzip2 stream of "},
        {"bzip2 small blocks", "bzip2", "bzip2", "bzip2 -1 -c \"$RAW\" > \"$OUT\"", "in a bzip2 stream of "},
    };
    return table;
}

// The format's library was left out of this build: the program says so.
bool notBuiltIn(const std::string& path) {
    const RunResult r = listImage(path, {});
    return r.out.find("support not built in") != std::string::npos;
}

}  // namespace

// A disk compressed as each tool writes it lists as the raw disk in every
// form, and -verbose names the stream.
TEST(CompressedDisk, ListsAsItsRawDisk) {
    const std::string rawPath = ownPath("compressed-raw.img");
    writeImageFile(rawPath, twoPartitionDisk());
    for (const Compressor& c : compressors()) {
        SCOPED_TRACE(c.name);
        if (!haveTool(c.tool)) {
            ADD_FAILURE() << c.tool << " is not installed";
            continue;
        }
        const std::string path = ownPath("compressed.img.z");
        shell(c.script, rawPath, path);
        if (notBuiltIn(path)) {
            GTEST_SKIP() << c.format << " support is not built in (its library was not installed)";
        }
        expectListsAsRaw(path, rawPath, c.format);
        const RunResult verbose = listImage(path, {"-verbose"});
        EXPECT_NE(verbose.out.find("## C: raw image, "), std::string::npos) << verbose.out;
        EXPECT_NE(verbose.out.find(c.verbose), std::string::npos) << verbose.out;
        std::remove(path.c_str());
    }
}

// A container inside a compressed file (a dynamic VHD in gzip, in xz) lists
// as the disk it holds; a compressed file inside another is refused by name.
TEST(CompressedDisk, ContainerInside) {
    const std::vector<std::uint8_t> raw = twoPartitionDisk();
    const std::string rawPath = ownPath("compressed-inner-raw.img");
    writeImageFile(rawPath, raw);
    const std::string vhdPath = ownPath("inner.vhd");
    writeImageFile(vhdPath, dynamicVhd(raw, VhdLayout{}));
    for (const char* tool : {"gzip", "xz"}) {
        SCOPED_TRACE(tool);
        const std::string path = ownPath("inner.vhd.z");
        shell(std::string(tool) + " -c \"$RAW\" > \"$OUT\"", vhdPath, path);
        if (notBuiltIn(path)) {
            continue;
        }
        expectListsAsRaw(path, rawPath, std::string("VHD in ") + tool);
        const RunResult verbose = listImage(path, {"-verbose"});
        EXPECT_NE(verbose.out.find("## C: VHD dynamic image, "), std::string::npos) << verbose.out;
        // Compressed twice: named, not read.
        const std::string twice = ownPath("inner.vhd.z.gz");
        shell("gzip -c \"$RAW\" > \"$OUT\"", path, twice);
        const RunResult r = listImage(twice, {});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find(std::string(tool) + " image inside a gzip image: not supported"), std::string::npos)
            << r.out;
        std::remove(twice.c_str());
        std::remove(path.c_str());
    }
}

// Reads that go back across the image restart at the nearest place before
// them, never at the start: the bytes decoded for a read far into the image
// after one near its start are no more than the span between restart places
// and a chunk, where the format has places (gzip marks them itself; xz
// blocks, zstd frames and bzip2 blocks are the writers').
TEST(CompressedDisk, ReadsBackRestartNearby) {
    // 40 MiB of text-like bytes that compress without long repeats: more
    // than the chunks a first pass keeps.
    std::vector<std::uint8_t> raw(40u << 20);
    std::uint32_t x = 12345;
    for (std::uint8_t& b : raw) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>('a' + (x >> 16) % 26);
    }
    const std::string rawPath = ownPath("compressed-text.img");
    writeImageFile(rawPath, raw);
    struct Case {
        const char* script;
        const char* format;
        std::uint64_t span;  ///< the most a restart may decode before the chunk asked for
    };
    for (const Case& c : {Case{"gzip -1 -c \"$RAW\" > \"$OUT\"", "gzip", 2u << 20},
                          Case{"xz -0 -T2 --block-size=1MiB -c \"$RAW\" > \"$OUT\"", "xz", 1u << 20},
                          Case{"split -b 1048576 \"$RAW\" \"$OUT.p.\" && for p in \"$OUT\".p.*; do zstd -q -1 -c \"$p\"; "
                               "done > \"$OUT\" && rm \"$OUT\".p.*",
                               "zstd", 1u << 20},
                          Case{"bzip2 -1 -c \"$RAW\" > \"$OUT\"", "bzip2", 256u << 10}}) {
        SCOPED_TRACE(c.format);
        const std::string path = ownPath("compressed-text.z");
        shell(c.script, rawPath, path);
        std::string why;
        std::unique_ptr<FileDisk> file = FileDisk::open(path, why);
        ASSERT_NE(file, nullptr) << why;
        std::unique_ptr<CompressedDisk> disk = CompressedDisk::open(bytesOfFile(std::move(file)), c.format, why);
        if (disk == nullptr && why.find("not built in") != std::string::npos) {
            continue;
        }
        ASSERT_NE(disk, nullptr) << why;
        ASSERT_EQ(disk->sizeBytes(), raw.size());
        std::vector<std::uint8_t> sector(512);
        // Far in, near the start (kept from the first pass or decoded
        // again), far in again, and a walk back through the image.
        std::vector<std::uint64_t> sectors = {70000, 10, 75000, 20000};
        for (std::uint64_t s = 78000; s >= 4096; s -= 4096) {
            sectors.push_back(s);
        }
        for (const std::uint64_t s : sectors) {
            SCOPED_TRACE(s);
            const std::uint64_t before = disk->bytesDecoded();
            ASSERT_EQ(disk->readSector(s, sector.data()), 0);
            EXPECT_EQ(0, std::memcmp(sector.data(), raw.data() + s * 512, 512));
            EXPECT_LE(disk->bytesDecoded() - before, c.span + CompressedDisk::kChunkBytes);
        }
        // What it holds stays bounded however often chunks are decoded again.
        EXPECT_LE(disk->heldBytes(), CompressedDisk::kCacheChunks * CompressedDisk::kChunkBytes +
                                         CompressedDisk::kKeptBytes + (17u << 20));
        std::uint16_t code = 0;
        std::vector<std::uint8_t> two(1024);
        EXPECT_EQ(disk->readSectors(raw.size() / 512 - 1, 2, two.data(), code), 1u);
        EXPECT_EQ(code, DOS_SECTOR_NOT_FOUND);
        std::remove(path.c_str());
    }
}

// A damaged stream ends the listing cleanly: cut short, a byte changed, a
// member that decodes to more than its trailer says (a bomb), frames that
// state sizes they do not hold, text after the last frame or member.
TEST(CompressedDisk, DamageIsNamed) {
    const std::string rawPath = ownPath("compressed-damage-raw.img");
    writeImageFile(rawPath, twoPartitionDisk());
    const auto compressed = [&](const std::string& script) {
        const std::string path = ownPath("compressed-damage.z");
        shell(script, rawPath, path);
        std::vector<std::uint8_t> bytes = bytesOf(path);
        std::remove(path.c_str());
        return bytes;
    };
    const auto cut = [](std::size_t keep) { return [keep](std::vector<std::uint8_t>& v) { v.resize(keep); }; };
    const auto flip = [](std::size_t at) { return [at](std::vector<std::uint8_t>& v) { v[at] ^= 0x55; }; };
    const std::vector<std::uint8_t> gz = compressed("gzip -c \"$RAW\" > \"$OUT\"");
    expectDamageNamed(gz, {
        {"cut short", cut(gz.size() / 2), "gzip image: the stream is cut short"},
        {"a byte changed", flip(gz.size() / 3), nullptr},
        {"its size wrong (a bomb)", [](auto& v) { v[v.size() - 4] ^= 1; }, "gzip image: damaged data (incorrect length check)"},
        {"its check wrong", [](auto& v) { v[v.size() - 8] ^= 1; }, "gzip image: damaged data (incorrect data check)"},
        {"text after it", [](auto& v) { v.push_back('x'); }, nullptr},
    });
    const std::vector<std::uint8_t> xz = compressed("xz -T2 --block-size=262144 -c \"$RAW\" > \"$OUT\"");
    expectDamageNamed(xz, {
        {"cut short", cut(xz.size() / 2), "xz image: its index cannot be read"},
        {"a byte changed", flip(xz.size() / 3), nullptr},
        {"its header changed", flip(8), "xz image: its index cannot be read"},
    });
    const std::vector<std::uint8_t> zst = compressed("zstd -q -c \"$RAW\" > \"$OUT\"");
    expectDamageNamed(zst, {
        {"cut short", cut(zst.size() / 2), "zstd image: the stream is cut short"},
        {"a byte changed", flip(zst.size() / 3), nullptr},
        {"a reserved bit in its header", [](auto& v) { v[4] |= 0x08; }, "zstd image: damaged header of frame 1"},
        {"text after it", [](auto& v) { v.push_back('x'); }, nullptr},
    });
    const std::vector<std::uint8_t> bz = compressed("bzip2 -1 -c \"$RAW\" > \"$OUT\"");
    expectDamageNamed(bz, {
        {"cut short", cut(bz.size() / 2), nullptr},
        {"a byte changed", flip(bz.size() / 3), nullptr},
        {"text after it", [](auto& v) { v.push_back('x'); }, nullptr},
    });
}

namespace {

// A FAT32 tree whose directories lie across the image, each followed by its
// files' text, made in the order of their depth: a walk, depth first, goes
// back and forth across the whole image.
std::vector<std::uint8_t> spreadTree() {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.clusterCount = 80000;  // 40 MiB: more than a first pass keeps
    layout.label = "SPREAD";
    FatImageBuilder b(layout);
    std::vector<FatImageBuilder::Node> dirs = {FatImageBuilder::kRoot};
    std::vector<FatImageBuilder::Node> files;
    for (std::size_t i = 1; i < 400; ++i) {
        dirs.push_back(b.addDirectory(dirs[(i - 1) / 3], "", "Folder " + std::to_string(i)));
        for (unsigned k = 0; k < 8; ++k) {
            files.push_back(b.addFile(dirs.back(), "", "Notes " + std::to_string(i) + "-" + std::to_string(k) + ".txt",
                                      12000));
        }
    }
    std::vector<std::uint8_t> image = b.build();
    std::uint32_t x = 99;
    for (const FatImageBuilder::Node f : files) {
        for (const std::uint32_t cluster : b.chain(f)) {
            const std::uint64_t at = b.clusterOffset(cluster);
            for (std::uint32_t i = 0; i < 512; ++i) {
                x = x * 1103515245u + 12345u;
                image[at + i] = static_cast<std::uint8_t>('a' + (x >> 16) % 26);
            }
        }
    }
    return image;
}

}  // namespace

// A tree listed from a compressed image reads its directories in the order
// of the disk before the walk: the stream is decoded once more than its
// first pass (gzip, bzip2) or once (xz, zstd), not once for each time the
// walk goes back, and the listing is the raw image's.
TEST(CompressedDisk, TreeReadInTheDisksOrder) {
    const std::vector<std::uint8_t> raw = spreadTree();
    const std::string rawPath = ownPath("compressed-spread.img");
    writeImageFile(rawPath, raw);
    const RunResult expected = listImage(rawPath, {"-s"});
    ASSERT_EQ(expected.status, 0);
    struct Case {
        const char* script;
        unsigned passes;  ///< the stream decoded at most this many times
    };
    for (const Case& c : {Case{"gzip -1 -c \"$RAW\" > \"$OUT\"", 2}, Case{"xz -0 -T1 -c \"$RAW\" > \"$OUT\"", 1},
                          Case{"zstd -q -1 -c \"$RAW\" > \"$OUT\"", 1}, Case{"bzip2 -1 -c \"$RAW\" > \"$OUT\"", 2}}) {
        SCOPED_TRACE(c.script);
        const std::string path = ownPath("compressed-spread.z");
        shell(c.script, rawPath, path);
        if (notBuiltIn(path)) {
            continue;
        }
        std::string listing;
        Output out(&listing);
        Output err(nullptr);
        NullConsole console;
        RunState run(out, console, gbkEncoder(), &err);
        std::vector<std::string> text = {"veska", path, "-s"};
        std::vector<char*> argv;
        for (std::string& t : text) argv.push_back(t.data());
        EXPECT_EQ(runProgram(run, static_cast<int>(argv.size()), argv.data()), 0);
        out.flush();
        EXPECT_EQ(listing, expected.out);
        ASSERT_EQ(run.images.size(), 1u);
        const auto* disk = dynamic_cast<const CompressedDisk*>(run.images[0].disk.get());
        ASSERT_NE(disk, nullptr);
        EXPECT_LE(disk->bytesDecoded(), c.passes * raw.size() + (2u << 20));
        EXPECT_LE(disk->heldBytes(), (64u << 20));
        std::remove(path.c_str());
    }
}
