#include "fat/directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/option_flags.h"
#include "console/console.h"
#include "fat_image_builder.h"
#include "fat/path_resolve.h"
#include "pattern/wildcard_match.h"
#include "test_support.h"
#include "text/gbk_convert.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { resetRunState(); }
    void TearDown() override { resetRunState(); }
};

struct Seen {
    std::string name;
    std::string longName;  // GBK, empty when none
    std::string matchName;
    std::uint32_t index;
};

std::vector<Seen> readAll(DirectoryHandle* h) {
    std::vector<Seen> seen;
    while (EntryInfo* e = nextEntry(h)) {
        std::string longName;
        if (e->longName != nullptr) {
            char* g = ucs2ToGbk(e->longName);
            longName = g;
            delete[] g;
        }
        seen.push_back(Seen{e->name, longName, e->matchName, e->index});
        destroyEntryInfo(e);
    }
    return seen;
}

std::vector<Seen> readRoot(Volume* v) {
    DirectoryHandle* root = openRootDirectory(v);
    auto seen = readAll(root);
    releaseDirectory(root);
    return seen;
}

std::vector<std::uint8_t> slotOf(const std::vector<std::uint8_t>& image, std::uint64_t at) {
    return std::vector<std::uint8_t>(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 32);
}

// Records what a walk matched, as upper-case long paths.
class Recorder : public WalkCallbacks {
public:
    std::int16_t onMatch(EntryInfo* e, DirectoryHandle* h) override {
        std::string path = h->longPath;
        appendDisplayName(path, e);
        matched.push_back(path);
        return 0;
    }
    std::int16_t onEnterDirectory(DirectoryHandle*) override {
        ++entered;
        return 0;
    }
    std::vector<std::string> matched;
    int entered = 0;
};

// Walks the whole volume from its root ("\" and DEEP_MARK).
Recorder walkEverything(Volume* volume) {
    const char pattern[] = {'\\', DEEP_MARK, 0};
    setMatchPattern(pattern);
    Recorder rec;
    DirectoryHandle* root = openRootDirectory(volume);
    walkDirectory(root, rec);
    releaseDirectory(root);
    return rec;
}

}  // namespace

TEST(ShortNameChecksum, KnownAnswers) {
    EXPECT_EQ(shortNameChecksum(reinterpret_cast<const std::uint8_t*>("README  TXT")), 115);
    EXPECT_EQ(shortNameChecksum(reinterpret_cast<const std::uint8_t*>("VMLINUX    ")), 44);
}

TEST_F(DirectoryTest, EmptyDirectoryYieldsNothingAndStaysOnItsFirstSlot) {
    FatImageSpec layout;
    layout.writeLabelEntry = false;
    FatImageBuilder b(layout);
    MountedImage m(b.build());
    DirectoryHandle* root = openRootDirectory(m.volume());
    EXPECT_EQ(nextEntry(root), nullptr);
    EXPECT_EQ(root->reader.nextIndex, 0u);
    releaseDirectory(root);
}

TEST_F(DirectoryTest, NamesLongNamesAndWhatIsYielded) {
    FatImageSpec layout;
    layout.label = "DATA";
    FatImageBuilder b(layout);
    b.addFile(kRoot, "README");  // no extension
    b.addFile(kRoot, "", "ABCDEFGHIJKLM");  // 13 characters: one slot, no terminator
    const std::string name255(255, 'x');
    b.addFile(kRoot, "", name255 + "");  // 20 slots
    b.addFile(kRoot, "", "\xE4\xB8\xAD\xE6\x96\x87.txt");  // Chinese
    const Node docs = b.addDirectory(kRoot, "DOCS");
    b.addFile(docs, "A.TXT");
    MountedImage m(b.build());
    const auto root = readRoot(m.volume());
    ASSERT_EQ(root.size(), 5u);  // the volume label is not yielded
    EXPECT_EQ(root[0].name, "README");
    EXPECT_EQ(root[0].matchName, "README.");
    EXPECT_EQ(root[0].longName, "");
    EXPECT_EQ(root[1].longName, "ABCDEFGHIJKLM");
    EXPECT_EQ(root[1].name, "ABCDEF~1");
    EXPECT_EQ(root[2].longName, name255);
    EXPECT_EQ(root[3].longName, "\xD6\xD0\xCE\xC4.txt");
    EXPECT_EQ(root[3].name, "_~1.TXT");
    EXPECT_EQ(root[4].name, "DOCS");
    EXPECT_EQ(root[0].index, 1u);  // slot 0 holds the label

    DirectoryHandle* r = openRootDirectory(m.volume());
    EntryInfo* e = nullptr;
    while ((e = nextEntry(r)) != nullptr && std::strcmp(e->name, "DOCS") != 0) destroyEntryInfo(e);
    ASSERT_NE(e, nullptr);
    DirectoryHandle* sub = openSubdirectory(m.volume(), e);
    destroyEntryInfo(e);
    releaseDirectory(r);
    EXPECT_EQ(sub->shortPath, "\\DOCS\\");
    const auto inDocs = readAll(sub);
    ASSERT_EQ(inDocs.size(), 3u);
    EXPECT_EQ(inDocs[0].name, ".");
    EXPECT_EQ(inDocs[0].matchName, "..");
    EXPECT_EQ(inDocs[1].name, "..");
    EXPECT_EQ(inDocs[1].matchName, "...");
    EXPECT_EQ(inDocs[2].name, "A.TXT");
    releaseDirectory(sub);
}

TEST_F(DirectoryTest, TwoHundredFiftyFiveCharacterNameIsAssembledWhole) {
    FatImageBuilder b{FatImageSpec{}};
    const std::string name(255, 'n');
    b.addFile(kRoot, "", name);
    MountedImage m(b.build());
    DirectoryHandle* root = openRootDirectory(m.volume());
    EntryInfo* e = nextEntry(root);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->longName, nullptr);
    EXPECT_EQ(ucs2Length(e->longName), 255);
    EXPECT_EQ(e->longName[255], 0);      // the terminator of the last part
    EXPECT_EQ(e->longName[256], 0xFFFF);  // its padding is kept
    EXPECT_EQ(e->longName[260], 0);
    destroyEntryInfo(e);
    releaseDirectory(root);
}

TEST_F(DirectoryTest, DamagedLongNameRuns) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<std::uint8_t>& image, std::uint64_t shortEntry);
        const char* expectedLongName;
    };
    const Case cases[] = {
        {"lfnChecksumMismatch",
         [](std::vector<std::uint8_t>& img, std::uint64_t at) { img[at - 32 + 13] ^= 0x55; }, ""},
        {"lfnRunBrokenByDeletedEntry",
         [](std::vector<std::uint8_t>& img, std::uint64_t at) { img[at - 32] = 0xE5; }, ""},
        {"lfnFirstSlotWithoutMark",  // the run ends at the guard: both slots count
         [](std::vector<std::uint8_t>& img, std::uint64_t at) { img[at - 64] &= 0x3F; },
         "Broken long name.txt"},
        {"lfnWrongOrdinals",  // ordinals are not compared, an ordinal of 0 included
         [](std::vector<std::uint8_t>& img, std::uint64_t at) { img[at - 64] = 0x40; img[at - 32] = 7; },
         "Broken long name.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatImageBuilder b{FatImageSpec{}};
        const Node f = b.addFile(kRoot, "BROKEN.TXT", "Broken long name.txt");
        b.addFile(kRoot, "AFTER.TXT", "After it.txt");
        std::vector<std::uint8_t> img = b.build();
        c.damage(img, b.shortEntryOffset(f));
        MountedImage m(img);
        const auto seen = readRoot(m.volume());
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].name, "BROKEN.TXT");
        EXPECT_EQ(seen[0].longName, c.expectedLongName);
        EXPECT_EQ(seen[1].longName, "After it.txt");
        resetRunState();
    }
}

TEST_F(DirectoryTest, OverlongRunsAndOrphansAreDropped) {
    for (int runLength : {21, 200}) {
        SCOPED_TRACE(runLength);
        FatImageSpec layout;
        layout.rootEntries = 512;
        FatImageBuilder b(layout);
        const Node tmp = b.addFile(kRoot, "LONG.TXT", std::string(13, 'q'));
        std::vector<std::uint8_t> model = b.build();
        // The long-name slot, repeated runLength times, before a short entry.
        const auto lfn = slotOf(model, b.shortEntryOffset(tmp) - 32);
        const auto shortEntry = slotOf(model, b.shortEntryOffset(tmp));
        FatImageSpec spec2;
        FatImageBuilder b2(spec2);
        for (int i = 0; i < runLength; ++i) b2.addRawSlot(kRoot, lfn);
        b2.addRawSlot(kRoot, shortEntry);
        b2.addFile(kRoot, "NEXT.TXT", "Next one.txt");
        for (int i = 0; i < 3; ++i) b2.addRawSlot(kRoot, lfn);  // orphans at the end
        MountedImage m(b2.build());
        const auto seen = readRoot(m.volume());
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].name, "LONG.TXT");
        EXPECT_EQ(seen[0].longName, "");
        EXPECT_EQ(seen[1].longName, "Next one.txt");
        resetRunState();
    }
}

TEST_F(DirectoryTest, DirectoryIsReadToAtMost65536Slots) {
    FatImageSpec layout;
    layout.fatType = 32;
    FatImageBuilder b(layout);
    const Node big = b.addDirectory(kRoot, "BIG");
    std::vector<std::uint8_t> deleted(32, 0x20);
    deleted[0] = 0xE5;
    b.reserveSlots(big, 70000);
    std::vector<std::uint8_t> img = b.build();
    // Fill the whole chain with deleted slots and one live entry at 65,535.
    for (std::uint32_t i = 2; i < 70002; ++i) {
        std::memcpy(&img[b.slotOffset(big, i)], deleted.data(), 32);
    }
    std::memcpy(&img[b.slotOffset(big, 65535)], "LAST    TXT", 11);
    img[b.slotOffset(big, 65535) + 11] = 0x20;
    std::memcpy(&img[b.slotOffset(big, 65536)], "BEYOND  TXT", 11);
    img[b.slotOffset(big, 65536) + 11] = 0x20;
    MountedImage m(img);
    DirectoryHandle* root = openRootDirectory(m.volume());
    EntryInfo* e = nextEntry(root);
    ASSERT_NE(e, nullptr);
    DirectoryHandle* sub = openSubdirectory(m.volume(), e);
    destroyEntryInfo(e);
    const auto seen = readAll(sub);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].name, "LAST.TXT");
    releaseDirectory(sub);
    releaseDirectory(root);
}

TEST_F(DirectoryTest, WalkMatchesLongAndShortFormsAndDirectoryPatterns) {
    FatImageBuilder b{FatImageSpec{}};
    const Node docs = b.addDirectory(kRoot, "DOCS", "Documents");
    b.addFile(kRoot, "DATA.TXT");
    b.addFile(docs, "README.TXT", "ReadMe.txt");
    b.addFile(docs, "NOTES");
    MountedImage m(b.build());
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"\\D*\\", {"\\Documents"}},  // a trailing separator: directories only
        {"\\DOCUMENTS\\README.TXT", {"\\Documents\\ReadMe.txt"}},
        {"\\DOCS\\README.TXT", {"\\Documents\\ReadMe.txt"}},
        {"\\DOCS\\*.", {"\\Documents\\.", "\\Documents\\..", "\\Documents\\NOTES"}},
        {"\\*.TXT", {"\\DATA.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        setMatchPattern(c.pattern);
        Recorder rec;
        DirectoryHandle* root = openRootDirectory(m.volume());
        walkDirectory(root, rec);
        releaseDirectory(root);
        EXPECT_EQ(rec.matched, c.expected);
    }
}

TEST_F(DirectoryTest, WalkNeverReentersTheRootOrAnAncestor) {
    for (int type : {16, 32}) {
        SCOPED_TRACE(type);
        FatImageSpec layout;
        layout.fatType = type;
        FatImageBuilder b(layout);
        const Node a = b.addDirectory(kRoot, "A");
        const Node bdir = b.addDirectory(a, "B");
        const Node toParent = b.addDirectory(bdir, "UP");
        const Node toSelf = b.addDirectory(bdir, "SELF");
        const Node toRoot = b.addDirectory(bdir, "ROOT");
        b.addFile(bdir, "F.TXT");
        std::vector<std::uint8_t> img = b.build();
        auto point = [&](Node n, std::uint32_t cluster) {
            img[b.shortEntryOffset(n) + 26] = static_cast<std::uint8_t>(cluster);
            img[b.shortEntryOffset(n) + 27] = static_cast<std::uint8_t>(cluster >> 8);
            img[b.shortEntryOffset(n) + 20] = static_cast<std::uint8_t>(cluster >> 16);
            img[b.shortEntryOffset(n) + 21] = static_cast<std::uint8_t>(cluster >> 24);
        };
        point(toParent, b.firstCluster(a));
        point(toSelf, b.firstCluster(bdir));
        point(toRoot, type == 32 ? b.firstCluster(kRoot) : 0);
        MountedImage m(img);
        const Recorder rec = walkEverything(m.volume());
        EXPECT_EQ(rec.entered, 3);  // the root, A and B, each once
        resetRunState();
    }
}

TEST_F(DirectoryTest, EscDuringAWalkSetsUserBreak) {
    FatImageBuilder b{FatImageSpec{}};
    const Node a = b.addDirectory(kRoot, "A");
    b.addDirectory(a, "B");
    MountedImage m(b.build());
    ScriptedConsole console(25, 80);
    console.keys = {'x', KEY_ESC};
    setConsole(&console);
    const Recorder rec = walkEverything(m.volume());
    EXPECT_TRUE(optionSet(USER_BREAK));
    EXPECT_EQ(rec.entered, 0);
}

TEST_F(DirectoryTest, DeepTreeOfLongNamesIsNeverCut) {
    FatImageSpec layout;
    layout.fatType = 32;
    FatImageBuilder b(layout);
    Node at = kRoot;
    std::string longPath = "\\";
    std::string shortPath = "\\";
    for (int level = 0; level < 40; ++level) {
        const std::string name = std::to_string(level) + std::string(252, 'd') + "end";
        at = b.addDirectory(at, "", name.substr(0, 255));
        longPath += name.substr(0, 255) + "\\";
    }
    b.addFile(at, "LEAF.TXT", "The leaf.txt");
    MountedImage m(b.build());
    ASSERT_GT(longPath.size(), 10000u);
    SharedString target(longPath.substr(0, longPath.size() - 1).c_str());
    DirectoryHandle* h = openDirectoryByPath(m.volume(), target, 0);
    ASSERT_NE(h, nullptr) << pendingErrorMessage().text();
    EXPECT_EQ(h->longPath, longPath);
    const auto seen = readAll(h);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].longName, "The leaf.txt");
    releaseDirectory(h);
    EXPECT_EQ(directoryExists(m.volume(), (longPath + "x").c_str()), 0);
}
