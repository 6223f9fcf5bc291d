#include "fat/directory.h"

#include "fat/fat_directory.h"
#include "volume/directory_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fat_image_builder.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

struct Seen {
    std::string name;      // 8.3 display form
    std::string longName;  // GBK, empty when none
    std::string matchName;
    std::uint32_t index;
};

std::vector<Seen> readAll(FatDirectory& d) {
    std::vector<Seen> seen;
    EntryRecord e;
    while (d.next(e)) {
        seen.push_back(Seen{e.shortName, e.hasLongName ? e.name : std::string(), e.matchName, d.reader().nextIndex() - 1});
    }
    return seen;
}

std::vector<Seen> readRoot(FatVolume* v) {
    FatDirectory root(*v, 0);
    return readAll(root);
}

std::vector<std::uint8_t> slotOf(const std::vector<std::uint8_t>& image, std::uint64_t at) {
    return std::vector<std::uint8_t>(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 32);
}

// The first subdirectory of the root.
FatDirectory firstSubdirectory(FatVolume* v) {
    FatDirectory root(*v, 0);
    EntryRecord e;
    EXPECT_TRUE(root.nextSubdirectory(e));
    return FatDirectory(*v, e.firstCluster);
}

}  // namespace

TEST(ShortNameChecksum, KnownAnswers) {
    EXPECT_EQ(shortNameChecksum(reinterpret_cast<const std::uint8_t*>("README  TXT")), 115);
    EXPECT_EQ(shortNameChecksum(reinterpret_cast<const std::uint8_t*>("VMLINUX    ")), 44);
}

TEST(Directory, EmptyDirectoryYieldsNothingAndStaysOnItsFirstSlot) {
    FatImageSpec layout;
    layout.writeLabelEntry = false;
    FatImageBuilder b(layout);
    MountedImage m(b.build());
    FatDirectory root(*m.volume(), 0);
    EntryRecord e;
    EXPECT_FALSE(root.next(e));
    EXPECT_EQ(root.reader().nextIndex(), 0u);
}

TEST(Directory, NamesLongNamesAndWhatIsYielded) {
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

    DirectoryHandle rootHandle = DirectoryHandle::root(*m.volume());
    EntryRecord docsEntry;
    ASSERT_TRUE(rootHandle.nextSubdirectory(docsEntry));
    EXPECT_EQ(rootHandle.subdirectory(docsEntry).shortPath, "\\DOCS\\");
    EXPECT_EQ(rootHandle.subdirectory(docsEntry).longPath, "\\DOCS\\");
    FatDirectory sub = firstSubdirectory(m.volume());
    const auto inDocs = readAll(sub);
    ASSERT_EQ(inDocs.size(), 3u);
    EXPECT_EQ(inDocs[0].name, ".");
    EXPECT_EQ(inDocs[0].matchName, "..");
    EXPECT_EQ(inDocs[1].name, "..");
    EXPECT_EQ(inDocs[1].matchName, "...");
    EXPECT_EQ(inDocs[2].name, "A.TXT");
}

TEST(Directory, TwoHundredFiftyFiveCharacterNameIsAssembledWhole) {
    FatImageBuilder b{FatImageSpec{}};
    const std::string name(255, 'n');
    b.addFile(kRoot, "", name);
    MountedImage m(b.build());
    const auto seen = readRoot(m.volume());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].longName, name);  // ends at its terminator, before the padding
}

TEST(Directory, DamagedLongNameRuns) {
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
    }
}

TEST(Directory, OverlongRunsAndOrphansAreDropped) {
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
    }
}

TEST(Directory, DirectoryIsReadToAtMost65536Slots) {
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
    FatDirectory sub = firstSubdirectory(m.volume());
    const auto seen = readAll(sub);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].name, "LAST.TXT");
}


// Long-name runs that a cluster boundary cuts, in a directory whose clusters
// lie apart (every cluster its own read) and in one of more than 64 KB (read
// in several requests): every name comes out whole, as from the same
// directory in one piece.
TEST(Directory, LongNamesAcrossReadsAreGatheredWhole) {
    for (const bool fragmented : {false, true}) {
        SCOPED_TRACE(fragmented);
        FatImageSpec layout;
        layout.clusterCount = 20000;
        FatImageBuilder b(layout);
        const Node d = b.addDirectory(kRoot, "D");
        std::vector<std::string> names;
        for (int i = 0; i < 900; ++i) {
            // 1 to 9 long-name slots, so that runs start at every offset.
            names.push_back(std::string(static_cast<std::size_t>(1 + (i * 7) % 110), 'a' + static_cast<char>(i % 26)) +
                            std::string("-").append(std::to_string(i)));
            b.addFile(d, "", names.back(), 0, 0x20, {}, false);
        }
        if (fragmented) {
            b.setFragmented(d);
        }
        MountedImage m(b.build());
        FatDirectory sub = firstSubdirectory(m.volume());
        const auto seen = readAll(sub);
        ASSERT_EQ(seen.size(), names.size() + 2);  // "." and ".."
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(seen[i + 2].longName, names[i]);
        }
    }
}

// An 8.3 name whose entry flags it lower case (as mtools and Windows write
// "notes.txt") shows so in UTF-8 mode, base and extension each by its own
// flag; a long name is as it is, and GBK mode keeps every 8.3 name upper
// case, as the classic output does.
TEST(Directory, CaseFlagsOfEightDotThreeNames) {
    struct Case {
        std::uint8_t flags;
        const char* utf8;
    };
    const Case cases[] = {{0x00, "NOTES.TXT"}, {0x08, "notes.TXT"}, {0x10, "NOTES.txt"}, {0x18, "notes.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        FatImageBuilder b{FatImageSpec{}};
        const Node notes = b.addFile(kRoot, "NOTES.TXT");
        const Node named = b.addFile(kRoot, "LONG.TXT", "Long Name.txt");
        std::vector<std::uint8_t> image = b.build();
        image[b.shortEntryOffset(notes) + 12] = c.flags;
        image[b.shortEntryOffset(named) + 12] = c.flags;
        for (const bool utf8 : {false, true}) {
            MountedImage m(image, utf8 ? utf8Encoder() : gbkEncoder());
            FatDirectory root(*m.volume(), 0);
            std::vector<std::string> names;
            EntryRecord e;
            while (root.next(e)) {
                names.push_back(e.name);
                EXPECT_EQ(std::string(e.shortName), e.hasLongName ? "LONG.TXT" : "NOTES.TXT");  // the 8.3 form as stored
            }
            EXPECT_EQ(names, (std::vector<std::string>{utf8 ? c.utf8 : "NOTES.TXT", "Long Name.txt"}));
        }
    }
}
