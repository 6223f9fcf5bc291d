#include "listing/listing_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deep_mark.h"
#include "fat_image_builder.h"
#include "memory_disk.h"
#include "walk/walk.h"
#include "walk/walk_pattern.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

struct Listed {
    std::string out;
};

Listed list(const std::vector<std::string>& args, const std::vector<std::uint8_t>& image) {
    NullConsole console;
    return Listed{runInProcess(args, console, image).out};
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// \B\INSIDE.TXT, and \A\LINK, a second entry for \B. B comes first in the
// root, so a walk meets \B before the link.
std::vector<std::uint8_t> crossLinkedVolume() {
    FatImageBuilder b{FatImageSpec{}};
    const Node bdir = b.addDirectory(kRoot, "B");
    b.addFile(bdir, "INSIDE.TXT");
    const Node a = b.addDirectory(kRoot, "A");
    const Node link = b.addDirectory(a, "LINK");
    std::vector<std::uint8_t> image = b.build();
    b.setFirstCluster(image, link, b.firstCluster(bdir));
    return image;
}

// levels directories named D, one in the other, BOTTOM.TXT in the last.
std::vector<std::uint8_t> nestedVolume(int levels, std::string& bottomPath) {
    FatImageBuilder b{FatImageSpec{}};
    Node at = kRoot;
    bottomPath.clear();
    for (int i = 0; i < levels; ++i) {
        at = b.addDirectory(at, "D");
        bottomPath += "\\D";
    }
    b.addFile(at, "BOTTOM.TXT", "At the bottom.txt");
    return b.build();
}

}  // namespace

// A directory reached first by a path the pattern turns away still lists
// when the pattern names it by another path.
TEST(ListingWalk, CrossLinkedDirectoryNamedOutrightIsListed) {
    const std::vector<std::uint8_t> image = crossLinkedVolume();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"\\A\\LINK"}, {"-s", "\\A\\LINK"}, {"\\A\\LINK\\*.TXT"},
          {"-cwd=\\A\\LINK", "*.TXT"}}) {
        SCOPED_TRACE(args.back());
        const std::string out = list(args, image).out;
        EXPECT_TRUE(holds(out, "Directory of C:\\A\\LINK")) << out;
        EXPECT_TRUE(holds(out, "INSIDE   TXT")) << out;
        EXPECT_FALSE(holds(out, "File not found")) << out;
    }
    // Both paths, each once, when the pattern takes in both.
    const std::string out = list({"-s", "INSIDE.TXT"}, image).out;
    EXPECT_TRUE(holds(out, "Directory of C:\\B\n")) << out;
    EXPECT_FALSE(holds(out, "Directory of C:\\A\\LINK\n")) << out;  // the same directory, entered once
}

// FAT sets no limit on nesting, and neither does the listing.
TEST(ListingWalk, DeepNestingIsListedWhole) {
    for (const int levels : {129, 1000}) {
        SCOPED_TRACE(levels);
        std::string bottom;
        const std::vector<std::uint8_t> image = nestedVolume(levels, bottom);
        const std::string found = list({"-s", "BOTTOM.TXT"}, image).out;
        EXPECT_TRUE(holds(found, "Directory of C:" + bottom + "\n")) << found.substr(0, 300);
        EXPECT_TRUE(holds(found, "At the bottom.txt")) << found.substr(0, 300);
        // The same directory as the start, found by path.
        const std::string there = list({"-cwd=" + bottom, "*.TXT"}, image).out;
        EXPECT_TRUE(holds(there, "At the bottom.txt")) << there.substr(0, 300);
    }
}

// Patterns that made the matcher backtrack exponentially, on a volume with
// deep paths: each run's work, metered by its polls (one an entry, one every
// 65,536 cells of a long match), is that of a plain listing.
TEST(ListingWalk, HostilePatternsEndQuickly) {
    std::string bottom;
    const std::vector<std::uint8_t> image = nestedVolume(129, bottom);
    std::string climbing = "-cwd=";
    for (int i = 0; i < 40; ++i) climbing += "**\\";
    climbing += "NONE";
    const std::vector<std::vector<std::string>> runs = {
        {"-s", "**A**B**.TXT"},
        {"-s", "**A**B**C**.TXT"},
        {"-s", "*A*A*A*A*A*A*A*A*A*A*A*B"},
        {"-s", std::string(100000, '*')},
        {climbing, "-s"},
    };
    // The work of an ordinary recursive listing: a poll an entry.
    MeteredConsole plain(1u << 30);
    runInProcess({"-s"}, plain, image);
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.front().substr(0, 40) + " " + args.back().substr(0, 40));
        MeteredConsole metered(1u << 30);
        const InProcessResult r = runInProcess(args, metered, image);
        EXPECT_NE(r.status, 130);
        // At most the polls of the plain listing, and 64 more for 64 times
        // 65,536 cells of long matches.
        EXPECT_LE(metered.polls, plain.polls + 64);
    }
}

// A link back to a directory on the -cwd= path is not followed: the start
// directory and those above it count as entered.
TEST(ListingWalk, LinkBackToTheStartPathIsNotEntered) {
    FatImageBuilder b{FatImageSpec{}};
    const Node a = b.addDirectory(kRoot, "A");
    const Node bdir = b.addDirectory(a, "B");
    const Node c = b.addDirectory(bdir, "C");
    b.addFile(a, "IN_A.TXT");
    b.addFile(c, "IN_C.TXT");
    const Node toA = b.addDirectory(c, "TO_A");
    const Node toB = b.addDirectory(c, "TO_B");
    std::vector<std::uint8_t> image = b.build();
    b.setFirstCluster(image, toA, b.firstCluster(a));
    b.setFirstCluster(image, toB, b.firstCluster(bdir));
    const std::string out = list({"-cwd=\\A\\B", "-s"}, image).out;
    EXPECT_TRUE(holds(out, "Directory of C:\\A\\B\\C\n")) << out;
    EXPECT_TRUE(holds(out, "IN_C     TXT")) << out;
    EXPECT_FALSE(holds(out, "TO_A\\")) << out;
    EXPECT_FALSE(holds(out, "TO_B\\")) << out;
    EXPECT_FALSE(holds(out, "IN_A")) << out;
}

// One chain through every cluster of a FAT16 volume, and every slot of
// cluster c a subdirectory starting at cluster c + 1: each directory's chain
// runs on through all the later ones. A walk reads each cluster once.
TEST(ListingWalk, OverlappingChainsAreReadOnce) {
    FatImageSpec layout;
    layout.clusterCount = 4085;
    layout.writeLabelEntry = false;
    FatImageBuilder b(layout);
    std::vector<std::uint8_t> image = b.build();
    const std::uint32_t last = layout.clusterCount + 1;
    auto directoryEntry = [&](std::uint64_t at, std::uint32_t n, std::uint32_t cluster) {
        const std::string digits = std::to_string(n);
        const std::string name = std::string("D").append(7 - digits.size(), '0').append(digits).append("   ");
        std::copy(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        image[at + 11] = 0x10;
        put16(image, at + 26, static_cast<std::uint16_t>(cluster));
    };
    directoryEntry(b.slotOffset(kRoot, 0), 0, 2);
    for (std::uint32_t c = 2; c <= last; ++c) {
        b.setFatEntry(image, c, c < last ? c + 1 : 0xFFFF);
        for (std::uint32_t slot = 0; slot < 16; ++slot) {
            directoryEntry(b.clusterOffset(c) + slot * 32, c * 16 + slot, c < last ? c + 1 : last);
        }
    }
    // Counted: the sectors read, each at most twice (a directory of more
    // subdirectories than its notes hold is read again for them; 4,085
    // chains that run on through the same clusters would read them
    // thousands of times).
    const auto readAboutOnce = [&image](const DiskProbe& probe) {
        std::uint64_t total = 0;
        for (const auto& [sector, reads] : probe.readsOf) total += reads;
        EXPECT_LE(probe.readsOf.size(), image.size() / 512);
        EXPECT_LE(total, 2 * probe.readsOf.size() + 8);
    };
    const auto counted = [&image](const std::vector<std::string>& args, Console& console,
                                  std::shared_ptr<DiskProbe> probe) {
        probe->countEachSector = true;
        return runInProcess(args, console, [&](DriveTable& drives) {
            drives.attach('C', std::make_unique<MemoryDisk>(image, probe));
        });
    };
    NullConsole console;
    auto probe = std::make_shared<DiskProbe>();
    const InProcessResult t = counted({"-s"}, console, probe);
    readAboutOnce(*probe);
    EXPECT_LT(t.out.size(), 10u * 1000 * 1000);
    EXPECT_TRUE(holds(t.out, "Directory of C:\\D0000000\n")) << t.out.substr(0, 400);
    // \D0000000 and the 65,360 slots of its chain, and no other directory's.
    EXPECT_TRUE(holds(t.out, "     65361 dir(s)")) << t.out.substr(t.out.size() - 400);
    // The walk that looks for a start directory, 4,085 levels deep.
    // Its matching polls for a break every 65,536 cells: a few at most.
    MeteredConsole metered(64);
    auto searchProbe = std::make_shared<DiskProbe>();
    const InProcessResult search = counted({"-cwd=\\**\\NONE"}, metered, searchProbe);
    EXPECT_LE(metered.polls, 64u);
    EXPECT_EQ(search.status, 2);
    readAboutOnce(*searchProbe);
    EXPECT_TRUE(holds(search.out, "Cannot find current directory.")) << search.out;
}

// A directory larger than one read (3,000 long names, about 280 KB) with
// subdirectories after its files, and a tree below: the listing reads every
// sector at most once, the walk finding the subdirectories from the one
// reading of their parent.
TEST(ListingWalk, EverySectorIsReadOnce) {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.clusterCount = 70000;
    FatImageBuilder b(layout);
    const Node big = b.addDirectory(kRoot, "", "A big folder");
    for (int i = 0; i < 3000; ++i) {
        b.addFile(big, "", std::string("A file with a long name ").append(std::to_string(i)) + ".txt", 10);
    }
    Node at = big;
    for (int level = 0; level < 4; ++level) {
        const Node sub = b.addDirectory(at, "", std::string("Sub folder ").append(std::to_string(level)));
        b.addDirectory(at, "", std::string("Empty folder ").append(std::to_string(level)));
        for (int i = 0; i < 30; ++i) {
            b.addFile(sub, "", std::string("Deeper file ").append(std::to_string(i)) + ".txt", 20);
        }
        at = sub;
    }
    auto probe = std::make_shared<DiskProbe>();
    probe->countEachSector = true;
    NullConsole console;
    const std::string out = runInProcess({"-s"}, console, [&](DriveTable& drives) {
                                drives.attach('C', std::make_unique<MemoryDisk>(b.build(), probe));
                            }).out;
    EXPECT_TRUE(holds(out, "Sub folder 0\\Sub folder 1\\Sub folder 2\\Sub folder 3\n"));
    EXPECT_TRUE(holds(out, "Deeper file 29.txt"));
    for (const auto& [sector, reads] : probe->readsOf) {
        EXPECT_EQ(reads, 1u) << "sector " << sector;
    }
}

// Twelve subdirectories side by side, a cluster each, and three side by side
// in each of them: the walk reads each group of siblings in one request, and
// still every sector once. Under a pattern that leaves directories out,
// those are never read.
TEST(ListingWalk, SiblingsSideBySideAreReadInOneRequest) {
    FatImageBuilder b{FatImageSpec{}};
    std::vector<Node> top, inner;
    for (int i = 0; i < 12; ++i) {
        top.push_back(b.addDirectory(kRoot, std::string("D").append(std::to_string(10 + i))));
    }
    for (const Node d : top) {
        for (int k = 0; k < 3; ++k) {
            const Node e = b.addDirectory(d, std::string("E").append(std::to_string(k)));
            b.addFile(e, "F.TXT", "", 0, 0x20, {}, false);
            inner.push_back(e);
        }
    }
    const std::vector<std::uint8_t> image = b.build();
    struct Case {
        const char* pattern;
        const char* listed;
        unsigned maxRequests;
        std::size_t innerRead;  ///< of the 36 inner directories
        const char* order = nullptr;  ///< -o, which walks them in another order
    };
    // Everything: the boot sector, the FAT's two windows, the root, the
    // twelve at once, then each group of three at once (49 requests a
    // directory at a time). D1? leaves D20 and D21 and theirs out; it is no
    // pattern the walk reads ahead for.
    // Sorted (-o), the walk takes them in another order and still reads
    // each group in one request.
    for (const Case& c : {Case{"", "Directory of C:\\D21\\E2\n", 1 + 2 + 1 + 1 + 12, 36},
                          Case{"\\D1?\\E1", "Directory of C:\\D19\n", 1 + 2 + 1 + 10 + 30, 30},
                          Case{"", "Directory of C:\\D21\\E2\n", 1 + 2 + 1 + 1 + 12, 36, "-o:-n"},
                          Case{"", "Directory of C:\\D21\\E2\n", 1 + 2 + 1 + 1 + 12, 36, "-o:n"}}) {
        SCOPED_TRACE(std::string(c.pattern) + (c.order != nullptr ? c.order : ""));
        auto probe = std::make_shared<DiskProbe>();
        probe->countEachSector = true;
        NullConsole console;
        std::vector<std::string> args = {"-s"};
        if (c.order != nullptr) args.emplace_back(c.order);
        if (*c.pattern != 0) args.emplace_back(c.pattern);
        const std::string out = runInProcess(args, console, [&](DriveTable& drives) {
                                    drives.attach('C', std::make_unique<MemoryDisk>(image, probe));
                                }).out;
        EXPECT_TRUE(holds(out, c.listed)) << out;
        EXPECT_LE(probe->requests, c.maxRequests);
        std::size_t innerRead = 0;
        for (const Node e : inner) {
            innerRead += probe->readsOf.count(b.clusterOffset(b.firstCluster(e)) / 512);
        }
        EXPECT_EQ(innerRead, c.innerRead);
        for (const auto& [sector, reads] : probe->readsOf) {
            EXPECT_EQ(reads, 1u) << "sector " << sector;
        }
    }
}

namespace {

// A FAT32 chain \D\D...\D\X levels deep (X a directory, holding X.TXT):
// every path of the volume is a prefix of the deepest one.
std::vector<std::uint8_t> deepChain(int levels, std::string& deepest) {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.clusterCount = 70000;
    FatImageBuilder b(layout);
    Node at = kRoot;
    deepest.clear();
    for (int i = 0; i < levels; ++i) {
        at = b.addDirectory(at, "D");
        deepest += "\\D";
    }
    at = b.addDirectory(at, "X");
    deepest += "\\X";
    b.addFile(at, "X.TXT");
    return b.build();
}

}  // namespace

// Each level of a walk costs its own names, not its whole path: on a chain
// 20,000 levels deep the patterns that search it at every level, and the
// search for the deepest path (as for the current directory), feed their
// matchers twice the bytes they feed at 10,000 levels (matching whole paths,
// four times: 16 s and 102 s for \**D**X).
TEST(ListingWalk, DeepChainsCostWorkLinearInDepth) {
    struct Walked {
        std::uint64_t bytesMatched = 0;
        int found = 0;
    };
    // A walk as the listing makes it (each entry tested), or as the search
    // for a current directory makes it (directories, entered as met).
    class Finder final : public WalkVisitor {
    public:
        explicit Finder(bool directories) : directories_(directories) {}
        bool entry(const EntryRecord& e, const WalkPlace& place) override {
            if (directories_ ? e.isDirectory() && place.matches(e, true) : place.matches(e)) {
                ++found;
                return directories_;
            }
            return false;
        }
        int found = 0;

    private:
        bool directories_;
    };
    const auto walk = [](const std::vector<std::uint8_t>& image, const std::string& pattern, bool directories) {
        MountedImage m(image);
        const StopRequested stop = [] { return false; };
        const WalkPattern p(pattern, &stop, false, &m.volume()->caseFold());
        DirectoryHandle root = DirectoryHandle::root(*m.volume());
        Finder finder(directories);
        walkDirectories(root, p, stop, finder, WalkRules{directories, !directories});
        return Walked{p.bytesMatched(), finder.found};
    };
    std::string deepest10;
    std::string deepest20;
    const std::vector<std::uint8_t> chain10 = deepChain(10000, deepest10);
    const std::vector<std::uint8_t> chain20 = deepChain(20000, deepest20);
    struct Case {
        const char* name;
        std::string pattern10;
        std::string pattern20;
        bool directories;
    } const cases[] = {
        {"\\**D**X", dm("**D**X"), dm("**D**X"), false},
        {"\\**X", dm("**X"), dm("**X"), false},
        {"\\**\\X", dm("**\\X"), dm("**\\X"), false},
        {"the deepest path", deepest10, deepest20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w10 = walk(chain10, c.pattern10, c.directories);
        const Walked w20 = walk(chain20, c.pattern20, c.directories);
        EXPECT_EQ(w10.found, 1);  // X, at the bottom of the chain
        EXPECT_EQ(w20.found, 1);
        std::printf("%-20s bytes matched: 10,000 levels %llu, 20,000 levels %llu\n", c.name,
                    static_cast<unsigned long long>(w10.bytesMatched), static_cast<unsigned long long>(w20.bytesMatched));
        // Twice the depth, twice the bytes (whole paths: four times).
        EXPECT_LE(w20.bytesMatched, 2 * w10.bytesMatched + 64);
        // Each level a few names of a byte or two: a few dozen bytes a level.
        EXPECT_LE(w20.bytesMatched, 32u * 20000);
    }
}
