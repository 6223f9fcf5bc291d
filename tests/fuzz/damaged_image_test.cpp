// Damaged volumes, each named after its fault: the program lists what can be
// listed and ends (status 0, 1, 2 or 255) in bounded time. The output of each is
// checked against tests/e2e/damaged/<name>.txt (VESKA_UPDATE_GOLDEN=1
// rewrites them). The images are opened read-only and never change.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/output.h"
#include "cli/run.h"
#include "disk/partition_table.h"
#include "disk_image_builder.h"
#include "fat_image_builder.h"
#include "fuzz_input.h"
#include "memory_disk.h"
#include "scripted_console.h"
#include "sparse_disk.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;


// The volume every fault is made in.
struct DamagedVolume {
    // Builds \DOCS\SUB\DEEPER, the directory BIG and two files in the root. The nodes are kept for
    // asking the builder where things lie, while the faults are written into image, the finished
    // bytes.
    explicit DamagedVolume(int type = 16) : builder(layoutOf(type)) {
        docs = builder.addDirectory(kRoot, "DOCS", "Documents");
        sub = builder.addDirectory(docs, "SUB");
        builder.addFile(sub, "A.TXT", "", 100);
        deeper = builder.addDirectory(sub, "DEEPER");
        builder.addFile(deeper, "B.TXT", "", 7);
        big = builder.addDirectory(kRoot, "BIG", "A big directory");
        for (int i = 0; i < 40; ++i) builder.addFile(big, std::string(1, 'F').append(std::to_string(i)).append(".TXT"), "", 10);
        // Fifteen characters at 13 to a slot need two long-name slots: the one 64 bytes before the
        // short entry holds the end of the name, the one 32 bytes before it the start.
        named = builder.addFile(kRoot, "NAMED.TXT", "A long name.txt", 5);
        file = builder.addFile(kRoot, "FILE.TXT", "", 3 * 512);
        image = builder.build();
    }
    static FatImageSpec layoutOf(int type) {
        FatImageSpec s;
        s.fatType = type;
        s.label = "DAMAGED";
        return s;
    }
    // A directory entry keeps the low half of its first cluster at offset 26 and the high half at
    // 20, so cluster 0xFFF5 is stored as 0xFFF5 and 0. The chains in the FAT are left as they
    // were.
    void pointEntryAt(Node n, std::uint32_t cluster) {
        put16(image, builder.shortEntryOffset(n) + 26, static_cast<std::uint16_t>(cluster));
        put16(image, builder.shortEntryOffset(n) + 20, static_cast<std::uint16_t>(cluster >> 16));
    }
    FatImageBuilder builder;
    Node docs, sub, deeper, big, named, file;
    std::vector<std::uint8_t> image;
};

// A small FAT12 volume to put in partitions.
std::vector<std::uint8_t> smallVolume(const std::string& label) {
    FatImageSpec s;
    s.fatType = 12;
    s.clusterCount = 300;
    s.label = label;
    FatImageBuilder b(s);
    // The label goes into the names, FIRST giving "FIRST files" with "Inside FIRST.txt" in it, so
    // a listing shows which partition was read.
    b.addFile(b.addDirectory(kRoot, "", std::string(label).append(" files")), "", std::string("Inside ").append(label).append(".txt"), 99);
    return b.build();
}

// A disk of two primary FAT partitions and two logical ones, to damage.
struct DamagedDisk {
    DamagedDisk()
        : parts{{0x01, "", smallVolume("FIRST"), 0, false},
                {0x01, "", smallVolume("SECOND"), 0, false},
                {0x01, "", smallVolume("THIRD"), 0, true},
                {0x01, "", smallVolume("FOURTH"), 0, true}},
          image(buildMbrDisk(parts)) {}
    std::uint64_t entry(unsigned index) const { return 446 + 16 * index; }
    // The record describing a logical partition lies 1 MiB, or 2048 sectors, before its volume.
    // Only parts 2 and 3 are logical ones.
    std::uint64_t ebr(std::size_t part) const { return partitionOffset(parts, part) - (1 << 20); }
    std::vector<DiskPartition> parts;
    std::vector<std::uint8_t> image;
};

// A GPT disk of two FAT partitions, to damage.
struct DamagedGpt {
    DamagedGpt() : parts{{0, "", smallVolume("ONE"), 0, false}, {0, "", smallVolume("TWO"), 0, false}}, image(buildGptDisk(parts)) {}
    // The backup header takes the last sector of the disk; the primary one is at byte 512.
    std::uint64_t lastHeader() const { return image.size() - 512; }
    // A field of both headers, their CRCs made right again: damage the CRC
    // cannot catch.
    void setInBothHeaders(unsigned field, std::uint32_t value) {
        for (const std::uint64_t h : {std::uint64_t{512}, lastHeader()}) {
            put32(image, h + field, value);
            // The CRC is defined over the 92 header bytes with its own field as zero, so the field
            // is cleared after the new value goes in and before the sum is taken.
            put32(image, h + 16, 0);
            put32(image, h + 16, crc32(image.data() + h, 92));
        }
    }
    std::vector<DiskPartition> parts;
    std::vector<std::uint8_t> image;
};

// Makes a root directory with one long-name slot repeated the given number of times ahead of a
// single short entry. A name of at most 255 characters needs no more than 20 slots, since 20 * 13
// = 260, so 21 is the first count too many.
std::vector<std::uint8_t> lfnRun(int slots) {
    DamagedVolume v;
    // The long-name slot of NAMED.TXT repeated before its short entry, over
    // the slots of the entries in front of it.
    const std::uint64_t at = v.builder.shortEntryOffset(v.named);
    // The slot 64 bytes back is the one stored first, with the last-slot mark and the name's
    // characters from the 14th on.
    std::vector<std::uint8_t> lfn(v.image.begin() + static_cast<long>(at - 64),
                                  v.image.begin() + static_cast<long>(at - 32));
    FatImageSpec s = DamagedVolume::layoutOf(16);
    FatImageBuilder b(s);
    for (int i = 0; i < slots; ++i) b.addRawSlot(kRoot, lfn);
    b.addRawSlot(kRoot, std::vector<std::uint8_t>(v.image.begin() + static_cast<long>(at),
                                                  v.image.begin() + static_cast<long>(at + 32)));
    // An ordinary entry behind the run shows whether the listing carries on after it.
    b.addFile(kRoot, "AFTER.TXT", "After the run.txt", 1);
    return b.build();
}

struct DamagedCase {
    // Serves as the test's name, as part of the image's file name and as the name of the expected
    // output, so it must be unique and, as GoogleTest asks, made of characters that can stand in a
    // test name.
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
    std::vector<std::string> args;
};

// GoogleTest finds this by the type of its argument and prints the case's name instead of the raw
// object.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

std::vector<DamagedCase> damagedCases() {
    return {
        {"circularDirectoryChain", [] {
             DamagedVolume v;
             const auto chain = v.builder.chain(v.big);
             // The last cluster leads back to the first, so the chain has no end mark.
             v.builder.setFatEntry(v.image, chain.back(), chain.front());
             return v.image;
         }, {"-s"}},
        {"subdirectoryIsItsParent", [] {
             DamagedVolume v;
             // SUB now contains itself: DEEPER lists SUB's entries, DEEPER among them.
             v.pointEntryAt(v.deeper, v.builder.firstCluster(v.sub));
             return v.image;
         }, {"-s"}},
        {"subdirectoryIsAnAncestor", [] {
             DamagedVolume v;
             // The loop is one level longer here: DOCS, SUB, DEEPER, which is DOCS again.
             v.pointEntryAt(v.deeper, v.builder.firstCluster(v.docs));
             return v.image;
         }, {"-s"}},
        {"subdirectoryIsTheRoot", [] {
             DamagedVolume v;
             // Cluster 0 is how a ".." entry names the root on FAT volumes, so a walk may take it
             // for the root directory.
             v.pointEntryAt(v.deeper, 0);
             return v.image;
         }, {"-s"}},
        {"fat32SubdirectoryIsTheRootCluster", [] {
             DamagedVolume v(32);
             v.pointEntryAt(v.deeper, v.builder.firstCluster(kRoot));
             return v.image;
         }, {"-s"}},
        {"crossLinkedDirectories", [] {
             DamagedVolume v;
             // Two directories share one chain without a loop: BIG now leads to what DOCS holds.
             v.pointEntryAt(v.big, v.builder.firstCluster(v.docs));
             return v.image;
         }, {"-s"}},
        {"chainIntoFreeCluster", [] {
             DamagedVolume v;
             // A FAT entry of 0 marks a free cluster, so the chain breaks off with no end mark.
             v.builder.setFatEntry(v.image, v.builder.chain(v.big)[0], 0);
             return v.image;
         }, {"\\BIG"}},
        {"chainIntoReservedCluster", [] {
             DamagedVolume v;
             v.builder.setFatEntry(v.image, v.builder.chain(v.big)[0], 1);
             return v.image;
         }, {"\\BIG"}},
        {"chainBeyondTheVolume", [] {
             DamagedVolume v;
             // Below 0xFFF7, the bad-cluster mark, and 0xFFF8, the first end mark, so it reads as
             // a plain cluster number.
             v.builder.setFatEntry(v.image, v.builder.chain(v.big)[0], 0xFFF0);
             return v.image;
         }, {"\\BIG"}},
        {"directoryClusterBeyondTheVolume", [] {
             DamagedVolume v;
             v.pointEntryAt(v.sub, 0xFFF5);
             return v.image;
         }, {"-s"}},
        {"fatShorterThanTheClusters", [] {
             DamagedVolume v;
             // Twice the clusters the FAT can describe; BIG's chain runs past it.
             put16(v.image, 19, 0);
             put32(v.image, 32, v.builder.firstDataSector() + 2 * 5000 + 2000);
             v.builder.setFatEntry(v.image, v.builder.chain(v.big)[0], 8000);
             return v.image;
         }, {"-s"}},
        {"truncatedDataArea", [] {
             DamagedVolume v;
             v.image.resize((v.builder.firstDataSector() + 3) * 512ull);
             return v.image;
         }, {"-s"}},
        {"truncatedFat", [] {
             DamagedVolume v;
             // Two sectors of a FAT16 table hold 512 entries. The root directory lies behind the
             // FATs and is cut off too.
             v.image.resize((v.builder.reservedSectors() + 2) * 512ull);
             return v.image;
         }, {"-s"}},
        {"zeroBytesPerSector", [] {
             DamagedVolume v;
             put16(v.image, 11, 0);
             return v.image;
         }, {}},
        {"zeroSectorsPerCluster", [] {
             DamagedVolume v;
             v.image[13] = 0;
             return v.image;
         }, {}},
        {"sectorsPerClusterNotAPowerOfTwo", [] {
             DamagedVolume v;
             v.image[13] = 3;
             return v.image;
         }, {"-s"}},
        {"bytesPerSectorNotAPowerOfTwo", [] {
             DamagedVolume v;
             put16(v.image, 11, 500);
             return v.image;
         }, {"-s"}},
        {"bytesPerSector4096", [] {
             DamagedVolume v;
             // A size the format permits, but the volume was laid out in 512-byte sectors, so
             // positions counted in sectors come out eight times too far.
             put16(v.image, 11, 4096);
             return v.image;
         }, {"-s"}},
        {"fatCount255", [] {
             DamagedVolume v;
             v.image[16] = 255;
             return v.image;
         }, {}},
        {"lfnRunOf21Slots", [] { return lfnRun(21); }, {}},
        {"lfnRunOf200Slots", [] { return lfnRun(200); }, {}},
        {"lfnOrdinalZero", [] {
             DamagedVolume v;
             // The slot next to the short entry is number 1; it becomes number 0 with the
             // last-slot mark 0x40.
             v.image[v.builder.shortEntryOffset(v.named) - 32] = 0x40;
             return v.image;
         }, {}},
        {"lfnWithoutTerminatorOrPadding", [] {
             DamagedVolume v;
             const std::uint64_t slot = v.builder.shortEntryOffset(v.named) - 64;  // holds characters 14 to 26
             // These are the 13 character positions of a slot. With X in each, the name runs to 26
             // characters and has neither the closing 0 nor 0xFFFF filler.
             for (unsigned off : {1u, 3u, 5u, 7u, 9u, 14u, 16u, 18u, 20u, 22u, 24u, 28u, 30u}) put16(v.image, slot + off, 'X');
             return v.image;
         }, {}},
        {"shortNameOfControlBytes", [] {
             DamagedVolume v;
             const std::uint64_t at = v.builder.shortEntryOffset(v.file);
             for (unsigned i = 0; i < 11; ++i) v.image[at + i] = static_cast<std::uint8_t>(1 + i);
             return v.image;
         }, {}},
        {"fat32RootCluster0", [] {
             DamagedVolume v(32);
             put32(v.image, 44, 0);
             return v.image;
         }, {}},
        {"fat32RootCluster1", [] {
             DamagedVolume v(32);
             put32(v.image, 44, 1);
             return v.image;
         }, {}},
        {"fat32RootClusterPastTheEnd", [] {
             DamagedVolume v(32);
             put32(v.image, 44, 0x0FFFFFF0);
             return v.image;
         }, {}},
        {"infoSectorEveryFieldWrong", [] {
             DamagedVolume v(32);
             // The info sector is sector 1. Offsets 0, 484 and 508 are its signatures, 488 the
             // free-cluster count and 492 the next free cluster.
             put32(v.image, 512 + 0, 0x12345678);
             put32(v.image, 512 + 484, 0x9ABCDEF0);
             put32(v.image, 512 + 488, 0xFFFFFFF0);
             put32(v.image, 512 + 492, 0xFFFFFFF0);
             put32(v.image, 512 + 508, 0x11223344);
             return v.image;
         }, {"-verbose"}},
        {"partitionStartsPastTheDisk", [] {
             DamagedDisk d;
             put32(d.image, d.entry(1) + 8, 0x7FFFFFF0);
             return d.image;
         }, {"-verbose", "D:\\*"}},
        {"partitionEndsPastTheDisk", [] {
             DamagedDisk d;
             // Added to a start of 16 or more, this sector count passes 32 bits: 4096 + 0xFFFFFFF0
             // is 0x100000FF0, or 0xFF0 when cut to 32.
             put32(d.image, d.entry(1) + 12, 0xFFFFFFF0);
             return d.image;
         }, {"-verbose", "-s", "D:\\*"}},
        {"overlappingPartitions", [] {
             DamagedDisk d;
             put32(d.image, d.entry(1) + 8, 2048);  // the second starts where the first does
             return d.image;
         }, {"-verbose", "-s", "D:\\*"}},
        {"extendedChainLoops", [] {
             DamagedDisk d;
             const std::uint64_t second = d.ebr(3);
             d.image[second + 462 + 4] = 0x05;
             // The second entry of a record links to the next one, counted in sectors from the
             // first record. This value is the record's own place, so it links to itself.
             put32(d.image, second + 462 + 8, static_cast<std::uint32_t>((second - d.ebr(2)) / 512));
             return d.image;
         }, {"-verbose", "F:\\*"}},
        {"extendedChainOf1000Links", [] {
             DamagedDisk d;
             const std::uint64_t first = d.ebr(2);
             // Each record holds only a link to the sector after it. The 1000 sectors fit in the
             // 2048 before the THIRD volume, so no volume is overwritten.
             for (std::uint32_t k = 0; k < 1000; ++k) {
                 const std::uint64_t at = first + k * 512;
                 std::fill(d.image.begin() + static_cast<long>(at + 446), d.image.begin() + static_cast<long>(at + 510), 0);
                 d.image[at + 462 + 4] = 0x05;
                 put32(d.image, at + 462 + 8, k + 1);
                 d.image[at + 510] = 0x55;
                 d.image[at + 511] = 0xAA;
             }
             return d.image;
         }, {"-verbose"}},
        {"gptPrimaryHeaderCrcWrong", [] {
             DamagedGpt g;
             // Changes a byte the CRC covers and leaves the stored CRC alone; the backup header
             // still matches its own.
             g.image[512 + 40] ^= 0xFF;
             return g.image;
         }, {"-verbose", "-s", "D:\\*"}},
        {"gptBothHeadersCrcWrong", [] {
             DamagedGpt g;
             g.image[512 + 40] ^= 0xFF;
             g.image[g.lastHeader() + 40] ^= 0xFF;
             return g.image;
         }, {"-verbose"}},
        {"gptClaims2To32Entries", [] {
             DamagedGpt g;
             // 2^32 - 1 entries of the usual 128 bytes would be about 512 GiB of table, and the
             // CRC gives no warning.
             g.setInBothHeaders(80, 0xFFFFFFFF);
             return g.image;
         }, {"-verbose"}},
        {"gptEntrySizeZero", [] {
             DamagedGpt g;
             // An entry size of 0 would keep a walk through the table on one spot.
             g.setInBothHeaders(84, 0);
             return g.image;
         }, {"-verbose"}},
    };
}

}  // namespace

class DamagedImages : public ::testing::TestWithParam<DamagedCase> {};

namespace {

// The work of one run over bytes as -image= gives them, in this process:
// the sectors it asked of the disk and the polls of its walks.
struct Work {
    std::uint64_t sectorsRead = 0;
    std::uint64_t polls = 0;
    int status = -1;
};

Work workOf(const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& args) {
    // Shared with the disk, which is moved into the run, so the count can still be read once the
    // run is gone.
    auto probe = std::make_shared<DiskProbe>();
    MeteredConsole console(std::uint64_t{1} << 24);
    Output out(nullptr);
    Output err(nullptr);
    Work work;
    {
        RunState run(out, console, gbkEncoder(), &err);
        auto disk = std::make_shared<MemoryDisk>(bytes, probe);
        run.images.push_back(ImageDisk{'C', std::move(disk), bytes.size() / 512, 0});
        std::vector<std::string> text = {"veska"};
        text.insert(text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of text, which must not grow or change after this.
        for (std::string& t : text) argv.push_back(t.data());
        work.status = runProgram(run, static_cast<int>(argv.size()), argv.data());
    }
    work.sectorsRead = probe->transfers;
    work.polls = console.polls;
    return work;
}

}  // namespace

TEST_P(DamagedImages, ListWhatCanBeListedAndEndWithoutWritingTheImage) {
    const DamagedCase& c = GetParam();
    const std::string path = tempPath(std::string("damaged-") + c.name + ".img");
    // A file left by an earlier run is read-only and could refuse the new image. If there is none,
    // this fails without effect.
    chmod(path.c_str(), 0644);
    const std::vector<std::uint8_t> bytes = c.make();
    writeImageFile(path, bytes);
    chmod(path.c_str(), 0444);  // read-only: opening it for writing would fail
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::vector<std::string> args = {"-image=" + path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runVeska(args);
    // The work of the same run, counted: it ends by itself (no break), and
    // reads the image a few times over at most.
    const Work work = workOf(bytes, c.args);
    EXPECT_EQ(work.status, r.status);
    EXPECT_LE(work.sectorsRead, bytes.size() / 512 + 16);  // the image once, and a few retries
    EXPECT_LE(work.polls, 1024u);  // these images hold a few dozen entries
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2 || r.status == 255) << r.status;
    EXPECT_EQ(r.err, "");
    const std::string actual = r.out + "[exit status " + std::to_string(r.status) + "]\n";
    const std::string expectedPath = std::string(VESKA_SOURCE_DIR) + "/tests/e2e/damaged/" + c.name + ".txt";
    // With the variable set the expected file is rewritten and not compared; the other checks
    // still count.
    if (std::getenv("VESKA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(expectedPath, std::ios::binary) << actual;
    } else {
        EXPECT_EQ(actual, readFile(expectedPath));
    }
    const std::string text = readFile(path);
    EXPECT_EQ(std::vector<std::uint8_t>(text.begin(), text.end()), bytes) << "the image changed";
    // Root ignores the mode bits, so also catch a write that put back the same bytes.
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the image was written";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the image was written";
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedImages, ::testing::ValuesIn(damagedCases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

namespace {
// One run in this process over a disk; its output.
std::string listed(std::unique_ptr<DiskBacking> disk, std::vector<std::string> args) {
    NullConsole console;
    // A lambda holding the unique_ptr itself could not be copied, so it is put behind a
    // shared_ptr. The disk is moved out on the first call, so one call is all it can serve.
    auto shared = std::make_shared<std::unique_ptr<DiskBacking>>(std::move(disk));
    return runInProcess(std::move(args), console, [shared](DriveTable& drives) {
               drives.attach('C', std::move(*shared));
           }).out;
}
}  // namespace

TEST(FuzzInputs, SparseFormListsLikeTheVolume) {
    // The fuzzer's disk form must describe the same volume, or its findings
    // would be about another one.
    for (int type : {12, 16, 32}) {
        SCOPED_TRACE(type);
        DamagedVolume v(type);
        const std::vector<std::uint8_t> sparse = sparseImage(v.image);
        EXPECT_LT(sparse.size(), 64u * 1024);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-s", "-dump", "-verbose"}, std::vector<std::string>{"-w", "\\DOCS\\SUB"}}) {
            const std::string whole = listed(std::make_unique<MemoryDisk>(v.image), args);
            // Guards against two listings that agree only because both are empty or failed.
            EXPECT_NE(whole.find("A.TXT"), std::string::npos);
            EXPECT_EQ(listed(std::make_unique<SparseDisk>(sparse.data(), sparse.size()), args), whole);
        }
    }
}

TEST(FuzzInputs, RegressionsAndDegenerateInputsEndWithBoundedWork) {
    // Every input that ever crashed, hung or tripped a sanitizer, kept small;
    // each must now end, every way the fuzzer lists it, with its work
    // counted: the sectors it reads and the polls of its walks.
    std::vector<std::string> inputs = {std::string(), std::string("\x01\x02\x03")};
    const std::string dir = std::string(VESKA_SOURCE_DIR) + "/tests/fuzz/regressions";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') inputs.push_back(readFile(dir + "/" + e->d_name));
        }
        closedir(d);
    }
    // Two inputs are built in, so at least two files must be found; a directory that cannot be
    // opened fails here.
    EXPECT_GE(inputs.size(), 4u);
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(bytes.size());
        // For the three-byte input the limit below is 64 + 2 * (0 + 1) = 66 sectors a run.
        const FuzzWork work = listFuzzInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Each run reads a few dozen sectors beyond twice those the input
        // stores (the rest of its disk is zeros), and lists little.
        EXPECT_LE(work.sectorsRead, work.runs * (64 + 2 * (bytes.size() / 512 + 1)));
        EXPECT_LE(work.polls, work.runs * 1024);
    }
}
