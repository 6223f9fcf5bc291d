#include "listing/held_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exfat_image_builder.h"
#include "fat_image_builder.h"
#include "memory_disk.h"
#include "mount/mount.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

// Every record of every directory of a volume, as its reader yields them.
std::vector<EntryRecord> recordsOf(const std::vector<std::uint8_t>& image, const NameEncoder& encoder,
                                   bool deleted = false) {
    PendingError errors;
    std::unique_ptr<Volume> volume = mountVolume(std::make_unique<MemoryDisk>(image), errors, encoder, nullptr);
    EXPECT_NE(volume, nullptr) << errors.message();
    std::vector<EntryRecord> all;
    if (volume == nullptr) return all;
    // The scope first: the directories read within it go before it.
    std::unique_ptr<WalkScope> scope = volume->beginWalk({});
    scope->deletedEntries = deleted;
    std::vector<std::unique_ptr<Directory>> open;
    open.push_back(volume->openRoot());
    open.back()->joinWalk(scope.get());
    for (std::size_t at = 0; at < open.size(); ++at) {
        EntryRecord e;
        while (open[at]->next(e)) {
            all.push_back(e);
            if (e.isDirectory() && !e.dotEntry && !e.deleted) open.push_back(volume->openDirectory(e));
        }
    }
    return all;
}

void expectSame(const EntryRecord& a, const EntryRecord& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.utf8Name, b.utf8Name);
    EXPECT_EQ(a.hasLongName, b.hasLongName);
    EXPECT_EQ(a.hasShortName, b.hasShortName);
    EXPECT_EQ(std::memcmp(a.shortName, b.shortName, 16), 0) << a.shortName;
    EXPECT_STREQ(a.shortName, b.shortName);
    EXPECT_STREQ(a.matchName, b.matchName);
    EXPECT_EQ(a.shortNameLength, b.shortNameLength);
    EXPECT_EQ(a.hasExtension, b.hasExtension);
    EXPECT_EQ(a.shortBase(), b.shortBase());
    EXPECT_EQ(a.shortExt(), b.shortExt());
    EXPECT_EQ(a.shortRaw, b.shortRaw);
    EXPECT_EQ(a.nameUnits, b.nameUnits);
    EXPECT_EQ(a.attributes, b.attributes);
    EXPECT_EQ(a.dotEntry, b.dotEntry);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(std::memcmp(&a.modified, &b.modified, sizeof a.modified), 0);
    EXPECT_EQ(std::memcmp(&a.created, &b.created, sizeof a.created), 0);
    EXPECT_EQ(std::memcmp(&a.accessed, &b.accessed, sizeof a.accessed), 0);
    EXPECT_EQ(a.accessedTime, b.accessedTime);
    EXPECT_EQ(a.firstCluster, b.firstCluster);
    EXPECT_EQ(a.deleted, b.deleted);
}

}  // namespace

// What a form writes of an entry comes back from the compact hold as it
// went in: 8.3 names with and without extensions and case flags, long,
// Chinese and lone-surrogate names, deleted entries, exFAT sets, in both
// character sets and in a GBK run that keeps UTF-8 names.
TEST(HeldEntries, EveryFieldComesBackAsHeld) {
    FatImageBuilder fat{FatImageSpec{}};
    const FatImageBuilder::Node docs = fat.addDirectory(FatImageBuilder::kRoot, "", "My documents");
    fat.addFile(docs, "", "notes 100%.txt", 1234, 0x21, makeTime(2006, 3, 3, 3, 3));
    fat.addFile(docs, "", "报告 \xF0\x9F\x98\x80.doc", 70000);
    fat.addFile(FatImageBuilder::kRoot, "MAKEFILE", "", 10);
    fat.addFile(FatImageBuilder::kRoot, "\xD6\xD0.TXT", "", 3);
    const FatImageBuilder::Node gone = fat.addFile(FatImageBuilder::kRoot, "", "gone away.jpg", 5);
    std::vector<std::uint8_t> fatImage = fat.build();
    fat.deleteEntry(fatImage, gone);
    ExfatImageBuilder exfat{ExfatImageLayout{}};
    exfat.addFile(exfat.addDirectory(ExfatImageBuilder::kRoot, "Photos"), "été 中.jpg", 70000);
    const std::vector<std::uint8_t> exfatImage = exfat.build();
    for (const NameEncoder* encoder : {&gbkEncoder(), &utf8Encoder(), &gbkKeepingUtf8Encoder()}) {
        for (const std::vector<std::uint8_t>* image : {static_cast<const std::vector<std::uint8_t>*>(&fatImage), &exfatImage}) {
            const std::vector<EntryRecord> records = recordsOf(*image, *encoder, true);
            ASSERT_GE(records.size(), 2u);
            HeldEntries held;
            for (const EntryRecord& e : records) held.add(e);
            ASSERT_EQ(held.count(), records.size());
            // In no order: "." and ".." first, then the disk's order.
            std::vector<const EntryRecord*> expected;
            for (const EntryRecord& e : records) {
                if (e.dotEntry) expected.push_back(&e);
            }
            for (const EntryRecord& e : records) {
                if (!e.dotEntry) expected.push_back(&e);
            }
            const std::span<const HeldEntries::Placed> placed = held.sorted(EntryOrder{}, CaseFold());
            ASSERT_EQ(placed.size(), records.size());
            EntryRecord out;
            for (std::size_t i = 0; i < placed.size(); ++i) {
                SCOPED_TRACE(expected[i]->name);
                held.restore(placed[i].at, out);
                expectSame(out, *expected[i]);
            }
        }
    }
}

// A directory of long-named entries held for sorting takes about what the
// directory takes on the disk (a name of 25 characters: three slots, 96
// bytes), not a full record each.
TEST(HeldEntries, HoldingCostsAboutTheDirectorysBytes) {
    EntryRecord e;
    e.hasLongName = true;
    std::memcpy(e.shortName, "ABCDEF~1.TXT", 12);
    e.shortNameLength = 12;
    std::memcpy(e.shortFields, "ABCDEF~1TXT", 11);
    std::memcpy(e.shortRaw.data(), "ABCDEF~1TXT", 11);
    e.shortBaseLength = 8;
    e.shortExtLength = 3;
    e.hasExtension = true;
    HeldEntries held;
    for (int i = 0; i < 100000; ++i) {
        e.name = "A long file name " + std::to_string(100 + i % 900) + ".txt";
        held.add(e);
    }
    // A full record and its strings took 3.8 times the directory's bytes;
    // the fixed part and the texts, grown a block at a time, take less than
    // the directory, and sorting them adds 16 bytes an entry.
    EXPECT_LE(held.bytesHeld(), 100000u * 96);
    EntryOrder byName;
    char bad = 0;
    ASSERT_TRUE(parseEntryOrder("N", byName, bad));
    EXPECT_EQ(held.sorted(byName, CaseFold()).size(), 100000u);
    EXPECT_LE(held.bytesHeld(), 100000u * 96 + (2u << 20));
}

// A directory of more entries than are held whole is sorted from its
// compact hold exactly as one held whole: every order, both ways.
TEST(HeldEntries, LargeDirectoriesSortAsSmallOnes) {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.clusterCount = 70000;
    FatImageBuilder b(layout);
    const FatImageBuilder::Node d = b.addDirectory(FatImageBuilder::kRoot, "", "Big");
    for (unsigned i = 0; i < 6000; ++i) {
        const unsigned k = (i * 7919u) % 6000u;
        const std::string ext = k % 3 == 0 ? ".jpg" : k % 3 == 1 ? ".TXT" : "";
        b.addFile(d, "", (k % 5 == 0 ? "same name " : "Name ") + std::to_string(k % 1000) + ext, k % 97, 0x20,
                  makeTime(static_cast<std::uint16_t>(2000 + k % 7), 1 + k % 12, 1 + k % 28, k % 24, k % 60), false);
        if (i % 1000 == 0) b.addDirectory(d, "", "Folder " + std::to_string(i));
    }
    const std::vector<std::uint8_t> image = b.build();
    std::vector<EntryRecord> all = recordsOf(image, gbkEncoder());
    std::vector<EntryRecord> big;
    for (const EntryRecord& e : all) {
        if (e.name != "Big" && (e.isFile() || e.name.rfind("Folder", 0) == 0)) big.push_back(e);
    }
    ASSERT_EQ(big.size(), 6006u);
    for (const char* letters : {"N", "-N", "E", "S", "-D", "GN", "-GE", "SN"}) {
        SCOPED_TRACE(letters);
        EntryOrder order;
        char bad = 0;
        ASSERT_TRUE(parseEntryOrder(letters, order, bad));
        std::vector<EntryRecord> expected = big;
        sortEntries(expected, order, CaseFold());
        std::string names;
        for (const EntryRecord& e : expected) names += e.name + "\n";
        NullConsole console;
        const InProcessResult r = runInProcess({std::string("-o:") + letters, "-b", "\\Big\\*"}, console, image);
        EXPECT_EQ(r.out, names);
    }
}
