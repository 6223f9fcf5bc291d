// -deleted: the deleted entries of each listed directory, their long names
// and first characters recovered where the disk still holds them.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "exfat_image_builder.h"
#include "fat/directory.h"
#include "fat_image_builder.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;
using XNode = ExfatImageBuilder::Node;

InProcessResult list(std::vector<std::string> args, const std::vector<std::uint8_t>& image) {
    NullConsole console;
    args.insert(args.begin(), "-charset=utf8");
    return runInProcess(std::move(args), console, image);
}

bool holds(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A short entry of 32 bytes: name (11 bytes), attributes, first cluster, size.
std::vector<std::uint8_t> shortSlot(const char* name11, std::uint8_t attributes, std::uint16_t cluster,
                                    std::uint32_t size) {
    std::vector<std::uint8_t> slot(32, 0);
    std::memcpy(slot.data(), name11, 11);
    slot[11] = attributes;
    slot[26] = static_cast<std::uint8_t>(cluster);
    slot[27] = static_cast<std::uint8_t>(cluster >> 8);
    for (int i = 0; i < 4; ++i) slot[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return slot;
}

void putSlots(std::vector<std::uint8_t>& image, std::uint64_t at, const std::vector<std::vector<std::uint8_t>>& slots) {
    for (const std::vector<std::uint8_t>& slot : slots) {
        std::copy(slot.begin(), slot.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        at += 32;
    }
}

}  // namespace

TEST(DeletedEntries, FatNamesRecovered) {
    FatImageBuilder b{FatImageSpec{}};
    const Node one = b.addFile(kRoot, "", "one slot.txt", 11);                               // 12 units: 1 slot
    const Node two = b.addFile(kRoot, "", "a name of two slots.txt", 22);                    // 2 slots
    const Node three = b.addFile(kRoot, "", "a name that takes three long slots.txt", 33);  // 3 slots
    const Node thirteen = b.addFile(kRoot, "", "thirteen char", 13);                         // fills its slot
    const Node chinese = b.addFile(kRoot, "", "报告文件.doc", 44);
    const Node plain = b.addFile(kRoot, "PLAIN.TXT", "", 55);
    b.addFile(kRoot, "KEEP.TXT", "", 66);
    std::vector<std::uint8_t> image = b.build();
    b.deleteEntry(image, one);
    b.deleteEntry(image, two);
    b.deleteEntry(image, three);
    b.deleteEntry(image, thirteen);
    b.deleteEntry(image, chinese);
    b.deleteEntry(image, plain);
    const InProcessResult r = list({"-deleted"}, image);
    EXPECT_EQ(r.status, 0);
    for (const char* line : {"ONESLO~1 TXT            11  01-02-24   3:04 one slot.txt (deleted)\n",
                             "ANAMEO~1 TXT            22  01-02-24   3:04 a name of two slots.txt (deleted)\n",
                             "33  01-02-24   3:04 a name that takes three long slots.txt (deleted)\n",
                             "13  01-02-24   3:04 thirteen char (deleted)\n", "44  01-02-24   3:04 报告文件.doc (deleted)\n",
                             "?LAIN    TXT            55  01-02-24   3:04 ?LAIN.TXT (deleted)\n",
                             "KEEP     TXT            66  01-02-24   3:04 KEEP.TXT\n",
                             // The totals are the live entries' alone.
                             "         1 file(s)             66 bytes\n"}) {
        EXPECT_TRUE(holds(r.out, line)) << line << r.out;
    }
    // Without the option nothing changes.
    const InProcessResult plainListing = list({}, image);
    EXPECT_FALSE(holds(plainListing.out, "deleted")) << plainListing.out;
    EXPECT_TRUE(holds(plainListing.out, "         1 file(s)             66 bytes\n"));
    // The wide form puts them in braces; JSON marks them.
    const InProcessResult wide = list({"-deleted", "-w"}, image);
    EXPECT_TRUE(holds(wide.out, "{one slot.txt}")) << wide.out;
    const InProcessResult json = list({"-deleted", "-json"}, image);
    EXPECT_TRUE(holds(json.out, "\"name\":\"one slot.txt\",\"short_name\":\"ONESLO~1.TXT\"")) << json.out;
    EXPECT_TRUE(holds(json.out, "\"first_cluster\":2,\"deleted\":true}")) << json.out;
    EXPECT_TRUE(holds(json.out, "{\"type\":\"summary\",\"files\":1,\"dirs\":0,\"bytes\":66}")) << json.out;
}

TEST(DeletedEntries, WhatCannotBeRecoveredIsNot) {
    FatImageBuilder b{FatImageSpec{}};
    const Node gone = b.addFile(kRoot, "", "old long name.txt", 1);
    std::vector<std::uint8_t> image = b.build();
    // A live file reused the slot next to the deleted 8.3 entry: the long
    // name before it is not the deleted entry's.
    const std::uint64_t at = b.shortEntryOffset(gone);
    image[at] = 0xE5;
    std::vector<std::uint8_t> live(image.begin() + static_cast<std::ptrdiff_t>(at - 32),
                                   image.begin() + static_cast<std::ptrdiff_t>(at));
    ASSERT_EQ(live[11], 0x0F);  // still the (live) long-name slot
    InProcessResult r = list({"-deleted"}, image);
    EXPECT_TRUE(holds(r.out, "?LDLON~1.TXT (deleted)\n")) << r.out;
    EXPECT_FALSE(holds(r.out, "old long name.txt")) << r.out;
    // A live entry stored with 05h (a name that begins with E5h) is live.
    FatImageBuilder c{FatImageSpec{}};
    const Node e5 = c.addFile(kRoot, "\x05" "ABC.TXT", "", 7);
    const std::vector<std::uint8_t> withE5 = c.build();
    r = list({"-deleted"}, withE5);
    EXPECT_FALSE(holds(r.out, "(deleted)")) << r.out;
    EXPECT_TRUE(holds(r.out, "         1 file(s)              7 bytes\n")) << r.out;
    (void)e5;
}

TEST(DeletedEntries, DeletedEntriesAloneAreAListing) {
    // Listed, so found (status 0), though counted in no total.
    FatImageBuilder b{FatImageSpec{}};
    const Node gone = b.addFile(kRoot, "GONE.TXT", "", 2);
    std::vector<std::uint8_t> image = b.build();
    b.deleteEntry(image, gone);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-deleted"}, {"-deleted", "-s"}, {"-deleted", "-json"}, {"-deleted", "-b"}}) {
        const InProcessResult r = list(args, image);
        EXPECT_EQ(r.status, 0) << args.back() << r.out;
        EXPECT_FALSE(holds(r.out, "File not found")) << args.back() << r.out;
    }
    EXPECT_TRUE(holds(list({"-deleted"}, image).out,
                      "?ONE     TXT             2  01-02-24   3:04 ?ONE.TXT (deleted)\n"
                      "         0 file(s)              0 bytes\n"
                      "         0 dir(s)  "));
    const InProcessResult live = list({}, image);
    EXPECT_EQ(live.status, 1);
    EXPECT_TRUE(holds(live.out, "File not found")) << live.out;
}

TEST(DeletedEntries, ALoopingDirectoryEnds) {
    FatImageBuilder b{FatImageSpec{}};
    const Node d = b.addDirectory(kRoot, "", "looping");
    std::vector<Node> files;
    for (int i = 0; i < 40; ++i) files.push_back(b.addFile(d, "", std::string("file ").append(std::to_string(i)), 1));
    std::vector<std::uint8_t> image = b.build();
    for (const Node f : files) b.deleteEntry(image, f);
    const std::vector<std::uint32_t> chain = b.chain(d);
    ASSERT_GT(chain.size(), 1u);
    b.setFatEntry(image, chain.back(), chain.front());
    const InProcessResult r = list({"-deleted", "-s"}, image);
    EXPECT_TRUE(holds(r.out, "file 39 (deleted)\n")) << r.out;
    EXPECT_LT(r.out.size(), 20000u);
}

TEST(DeletedEntries, ExfatSets) {
    ExfatImageBuilder b{ExfatImageLayout{}};
    const XNode gone = b.addFile(ExfatImageBuilder::kRoot, "vacation photo 2024.jpg", 1234);
    const XNode broken = b.addFile(ExfatImageBuilder::kRoot, "reused.txt", 5);
    b.addFile(ExfatImageBuilder::kRoot, "kept.txt", 6);
    std::vector<std::uint8_t> image = b.build();
    b.deleteSet(image, gone);
    b.deleteSet(image, broken);
    image[b.entryOffset(broken) + 64 + 2] ^= 0x20;  // its name changed after deletion: the checksum fails
    const InProcessResult r = list({"-deleted", "-verbose"}, image);
    EXPECT_TRUE(holds(r.out, "1,234  01-02-24   3:04 vacation photo 2024.jpg (deleted)\n")) << r.out;
    EXPECT_FALSE(holds(r.out, "eused.txt")) << r.out;
    EXPECT_FALSE(holds(r.out, "is not listed")) << r.out;  // a deleted set that fails is no damage
    EXPECT_TRUE(holds(r.out, "         1 file(s)              6 bytes\n")) << r.out;
}

TEST(DeletedEntries, FatDeletedDirectoriesEnteredOnlyWhereTheirClusterIsFree) {
    FatImageSpec layout;
    layout.sectorsPerCluster = 4;
    FatImageBuilder b{layout};
    const Node album = b.addDirectory(kRoot, "", "Photo Album");
    const Node beach = b.addFile(album, "", "beach day one.jpg", 10);
    b.addFile(album, "", "left live.txt", 20);  // a writer that cleared the directory's entry alone
    const Node inner = b.addDirectory(album, "INNER", "");
    const Node deep = b.addFile(inner, "", "deep file.txt", 30);
    const Node reused = b.addDirectory(kRoot, "REUSED", "");
    const Node freed = b.addDirectory(kRoot, "FREED", "");
    const Node rootCluster = b.addDirectory(kRoot, "ATROOT", "");
    const Node photo = b.addFile(kRoot, "PHOTO.JPG", "", 2048);
    const Node ghost = b.addFile(kRoot, "GHOST.BIN", "", 2048);
    const Node tricked = b.addDirectory(kRoot, "TRICKED", "");
    const Node ghost2 = b.addFile(kRoot, "GHOST2.BIN", "", 2048);
    b.addFile(kRoot, "KEEP.TXT", "", 66);
    std::vector<std::uint8_t> image = b.build();
    // The album and everything in it deleted, its clusters free.
    b.deleteEntry(image, album, true);
    b.deleteEntry(image, beach);
    b.deleteEntry(image, inner, true);
    b.deleteEntry(image, deep);
    // REUSED: its cluster now belongs to a live file whose bytes look like a
    // directory, down to a "." entry naming that cluster.
    const std::uint32_t photoCluster = b.firstCluster(photo);
    b.deleteEntry(image, reused, true);
    b.setFirstCluster(image, reused, photoCluster);
    putSlots(image, b.clusterOffset(photoCluster),
             {shortSlot(".          ", 0x10, static_cast<std::uint16_t>(photoCluster), 0),
              shortSlot("PHANTOM TXT", 0x20, 0, 99)});
    // FREED: its cluster is free, but was used since by a file (deleted
    // too) whose bytes look like entries: no "." entry, no directory.
    const std::uint32_t ghostCluster = b.firstCluster(ghost);
    b.deleteEntry(image, ghost, true);
    b.deleteEntry(image, freed, true);
    b.setFirstCluster(image, freed, ghostCluster);
    putSlots(image, b.clusterOffset(ghostCluster), {shortSlot("SPOOK   TXT", 0x20, 0, 99)});
    // TRICKED: the same, the bytes holding a "." entry naming the cluster,
    // but after a slot that looks like a long-name slot: not slot 0.
    const std::uint32_t ghost2Cluster = b.firstCluster(ghost2);
    b.deleteEntry(image, ghost2, true);
    b.deleteEntry(image, tricked, true);
    b.setFirstCluster(image, tricked, ghost2Cluster);
    std::vector<std::uint8_t> longSlot = shortSlot("\x41" "A\0B\0C\0D\0E", 0x0F, 0, 0);
    longSlot[13] = shortNameChecksum(reinterpret_cast<const std::uint8_t*>(".          "));
    putSlots(image, b.clusterOffset(ghost2Cluster),
             {longSlot, shortSlot(".          ", 0x10, static_cast<std::uint16_t>(ghost2Cluster), 0),
              shortSlot("WRAITH  TXT", 0x20, 0, 99)});
    // ATROOT: a deleted entry naming cluster 0, the root's on "..".
    b.deleteEntry(image, rootCluster);
    b.setFirstCluster(image, rootCluster, 0);

    const InProcessResult r = list({"-deleted", "-s"}, image);
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"PHOTOA~1       <DIR>        01-02-24   3:04 Photo Album (deleted)\n",
                             "\nDirectory of C:\\Photo Album\n\n",
                             ".              <DIR>        01-02-24   3:04 . (deleted)\n",
                             "10  01-02-24   3:04 beach day one.jpg (deleted)\n",
                             "20  01-02-24   3:04 left live.txt (deleted)\n",
                             "?NNER          <DIR>        01-02-24   3:04 ?NNER (deleted)\n",
                             "\nDirectory of C:\\Photo Album\\?NNER\n\n",
                             "30  01-02-24   3:04 deep file.txt (deleted)\n",
                             // Blocks of deleted entries alone count nothing.
                             "         0 file(s)              0 bytes\n",
                             "?EUSED         <DIR>        01-02-24   3:04 ?EUSED (deleted)\n",
                             "?REED          <DIR>        01-02-24   3:04 ?REED (deleted)\n",
                             "Total files listed:\n         2 file(s)          2,114 bytes\n"}) {
        EXPECT_TRUE(holds(r.out, text)) << text << r.out;
    }
    // Neither a cluster in use nor one used since is taken for the
    // directory it once was; nor the root for a deleted entry.
    const InProcessResult dump = list({"-deleted", "-s", "-dump"}, image);
    for (const char* text : {"PHANTOM", "SPOOK", "WRAITH", "Directory of C:\\?EUSED", "Directory of C:\\?REED",
                             "Directory of C:\\?RICKED", "Directory of C:\\?TROOT"}) {
        EXPECT_FALSE(holds(r.out, text)) << text << r.out;
        EXPECT_FALSE(holds(dump.out, text)) << text << dump.out;
    }
    EXPECT_TRUE(holds(dump.out, "EEPFI~1TXT")) << dump.out;  // the raw entries of what was entered

    // Without -s no directory is entered; without -deleted nothing changes.
    EXPECT_FALSE(holds(list({"-deleted"}, image).out, "Directory of C:\\Photo Album"));
    EXPECT_FALSE(holds(list({"-s"}, image).out, "deleted"));

    // The other options treat them as they treat live entries.
    const InProcessResult bare = list({"-deleted", "-s", "-b"}, image);
    EXPECT_TRUE(holds(bare.out, "C:\\Photo Album\\?NNER\\deep file.txt\n")) << bare.out;
    const InProcessResult dirs = list({"-deleted", "-s", "-a:d", "-b"}, image);
    EXPECT_EQ(dirs.out,
              "C:\\Photo Album\nC:\\?EUSED\nC:\\?REED\nC:\\?TROOT\nC:\\?RICKED\nC:\\Photo Album\\?NNER\n");
    const InProcessResult sorted = list({"-deleted", "-s", "-o:-n", "-b", "*.*"}, image);
    EXPECT_TRUE(holds(sorted.out, "C:\\Photo Album\\left live.txt\nC:\\Photo Album\\beach day one.jpg\n"))
        << sorted.out;
    const InProcessResult pattern = list({"-deleted", "-s", "-b", "deep*"}, image);
    EXPECT_EQ(pattern.out, "C:\\Photo Album\\?NNER\\deep file.txt\n");
    // A current directory is a live one.
    const InProcessResult cwd = list({"-deleted", "-cwd=\\Photo Album"}, image);
    EXPECT_EQ(cwd.status, 2);
    EXPECT_TRUE(holds(cwd.out, "Cannot find current directory.")) << cwd.out;
}

TEST(DeletedEntries, ALoopOfDeletedDirectoriesIsEnteredOnce) {
    FatImageBuilder b{FatImageSpec{}};
    const Node outer = b.addDirectory(kRoot, "OUTER", "");
    const Node inner = b.addDirectory(outer, "INNER", "");
    b.addFile(inner, "FILE.TXT", "", 5);
    std::vector<std::uint8_t> image = b.build();
    b.deleteEntry(image, outer, true);
    b.deleteEntry(image, inner, true);
    // INNER names OUTER's cluster: the walk has entered it already.
    b.setFirstCluster(image, inner, b.firstCluster(outer));
    const InProcessResult r = list({"-deleted", "-s", "-b"}, image);
    EXPECT_EQ(r.out, "C:\\?UTER\nC:\\?UTER\\?NNER\n");
}

TEST(DeletedEntries, ExfatDeletedDirectories) {
    ExfatImageBuilder b{ExfatImageLayout{}};
    // Four directories of 60 files, two 4 KB clusters each: deleted with
    // their clusters all free (side by side), the second in use again, as a
    // chain, and the first in use again.
    const char* names[] = {"all free", "second used", "chained", "first used"};
    std::vector<XNode> dirs;
    std::vector<std::vector<XNode>> files;
    for (const char* name : names) {
        dirs.push_back(b.addDirectory(ExfatImageBuilder::kRoot, name));
        files.emplace_back();
        for (int i = 0; i < 60; ++i) {
            files.back().push_back(b.addFile(dirs.back(), std::string(name).append(" ").append(std::to_string(i)), 1));
        }
    }
    b.setChained(dirs[2]);
    b.addFile(ExfatImageBuilder::kRoot, "kept.txt", 6);
    std::vector<std::uint8_t> image = b.build();
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        const std::vector<std::uint32_t> clusters = b.clusters(dirs[d]);
        ASSERT_EQ(clusters.size(), 2u);
        b.deleteSet(image, dirs[d], true);
        for (std::size_t i = 0; i < 30; ++i) b.deleteSet(image, files[d][i]);  // half deleted first
    }
    b.setClusterInUse(image, b.clusters(dirs[1])[1], true);
    b.setClusterInUse(image, b.clusters(dirs[3])[0], true);

    const InProcessResult r = list({"-deleted", "-s"}, image);
    EXPECT_EQ(r.status, 0);
    const auto listed = [&](const std::string& name) { return holds(r.out, " " + name + " (deleted)\n"); };
    for (int i : {0, 29, 30, 59}) EXPECT_TRUE(listed("all free " + std::to_string(i))) << i << r.out;
    // The first cluster alone: the files whose sets lie in the second are out of reach.
    EXPECT_TRUE(listed("second used 0"));
    EXPECT_FALSE(listed("second used 59"));
    EXPECT_TRUE(listed("chained 0"));
    EXPECT_FALSE(listed("chained 59"));
    EXPECT_TRUE(holds(r.out, "first used (deleted)\n"));
    EXPECT_FALSE(holds(r.out, "Directory of C:\\first used")) << r.out;
    EXPECT_FALSE(listed("first used 0"));
    EXPECT_TRUE(holds(r.out, "Total files listed:\n         1 file(s)              6 bytes\n")) << r.out;
    // JSON marks what lies in a deleted directory as deleted, live sets too.
    const InProcessResult json = list({"-deleted", "-s", "-json"}, image);
    EXPECT_TRUE(holds(json.out, "\"path\":\"/all free/all free 59\",\"name\":\"all free 59\"")) << json.out;
    const std::size_t at = json.out.find("\"name\":\"all free 59\"");
    ASSERT_NE(at, std::string::npos) << json.out;
    const std::string record = json.out.substr(at, json.out.find('\n', at) - at);
    EXPECT_TRUE(record.ends_with(",\"deleted\":true}")) << record;
}

TEST(DeletedEntries, AgainstTheSleuthKit) {
    if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v mdel >/dev/null && "
                    "command -v mdeltree >/dev/null && command -v fls >/dev/null") != 0) {
        GTEST_SKIP() << "needs dosfstools, mtools and sleuthkit";
    }
    const std::string image = tempPath("deleted-mtools.img");
    const std::string src = tempPath("deleted-src");
    const std::vector<std::string> names = {"A long file name here.txt", "SHORT.TXT", "报告文件.doc", "thirteen char",
                                            "keep me.txt", "Another deleted one with a long name.jpeg"};
    // And a tree, deleted whole: its directories are entered where their
    // clusters are free.
    const std::vector<std::string> tree = {"Old Album/pic one.jpg", "Old Album/B.TXT", "Old Album/inner/deep file.txt",
                                           "Old Album/inner/旧照片.png"};
    std::string setup = "rm -rf '" + src + "' '" + image + "' && mkdir -p '" + src + "/Old Album/inner' && cd '" + src + "'";
    for (const std::string& n : names) setup += " && echo data > '" + n + "'";
    for (const std::string& n : tree) setup += " && echo data > '" + n + "'";
    setup += " && mkfs.fat -C -F 16 '" + image + "' 20480 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -s -i '" + image +
             "' * ::/ && MTOOLS_SKIP_CHECK=1 mdeltree -i '" + image + "' '::/Old Album' && MTOOLS_SKIP_CHECK=1 mdel -i '" +
             image + "'";
    for (const std::string& n : names) {
        if (n != "keep me.txt") setup += " '::/" + n + "'";
    }
    ASSERT_EQ(std::system(setup.c_str()), 0);
    const RunResult fls = runCommand({"/bin/sh", "-c", "fls -rd '" + image + "'"});
    const RunResult r = runVeska({"-charset=utf8", "-deleted", "-s", "-image=" + image});
    std::istringstream in(fls.out);
    std::size_t found = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find("$OrphanFiles") != std::string::npos) continue;
        const std::string path = line.substr(tab + 1);
        const std::size_t slash = path.rfind('/');
        const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        // The same name but its first character, which fls writes as '_'
        // and veska recovers (or shows as '?' where no long name keeps it).
        const std::size_t first = (static_cast<unsigned char>(name[0]) & 0xE0) == 0xE0 ? 3 : 1;
        EXPECT_TRUE(holds(r.out, name.substr(first) + " (deleted)\n")) << path << "\n" << r.out;
        if (name[0] != '_') {
            EXPECT_TRUE(holds(r.out, " " + name + " (deleted)\n")) << path << "\n" << r.out;
        }
        // A deleted directory's entries are listed in its own block.
        if (slash != std::string::npos) {
            std::string block = "Directory of C:\\" + path.substr(0, slash);
            for (char& c : block) c = c == '/' ? '\\' : c == '_' ? '?' : c;
            EXPECT_TRUE(holds(r.out, block + "\n")) << path << "\n" << r.out;
        }
        ++found;
    }
    EXPECT_EQ(found, names.size() - 1 + tree.size() + 2) << fls.out;  // the tree's files and its two directories
}

namespace {

// A FAT volume with a live file, a deleted one, and a deleted folder (its
// cluster free) holding a deleted photo, below a live folder.
struct DeletedTree {
    std::vector<std::uint8_t> image;
    DeletedTree() {
        FatImageSpec layout;
        layout.sectorsPerCluster = 4;
        FatImageBuilder b{layout};
        const Node pics = b.addDirectory(kRoot, "", "Pictures");
        b.addFile(pics, "", "kept.jpg", 10);
        const Node lost = b.addFile(pics, "", "lost.jpg", 20);
        const Node album = b.addDirectory(pics, "", "Old album");
        const Node beach = b.addFile(album, "", "beach.jpg", 30);
        b.addFile(kRoot, "", "live.txt", 5);
        image = b.build();
        b.deleteEntry(image, lost);
        b.deleteEntry(image, album, true);
        b.deleteEntry(image, beach);
    }
};

}  // namespace

// -deleted:only lists the deleted entries alone, the directories on the way
// to them only where they hold some, its totals counting what it lists.
TEST(DeletedEntries, DeletedOnlyListsThemAlone) {
    const DeletedTree t;
    for (const char* option : {"-deleted:only", "-deleted=only", "-DELETED:ONLY"}) {
        SCOPED_TRACE(option);
        const InProcessResult bare = list({option, "-b", "-s"}, t.image);
        EXPECT_EQ(bare.status, 0);
        EXPECT_EQ(bare.out, "C:\\Pictures\\lost.jpg\nC:\\Pictures\\Old album\nC:\\Pictures\\Old album\\beach.jpg\n");
    }
    const InProcessResult paths = list({"-deleted:only", "-0", "-s"}, t.image);
    using namespace std::string_literals;
    EXPECT_EQ(paths.out, "C:\\Pictures\\lost.jpg\0C:\\Pictures\\Old album\0C:\\Pictures\\Old album\\beach.jpg\0"s);
    const InProcessResult json = list({"-deleted:only", "-json", "-s"}, t.image);
    EXPECT_FALSE(holds(json.out, "live.txt") || holds(json.out, "kept.jpg")) << json.out;
    EXPECT_TRUE(holds(json.out, "\"path\":\"/Pictures/Old album/beach.jpg\"")) << json.out;
    // As the screen counts them: the deleted folder's "." and ".." too.
    EXPECT_TRUE(holds(json.out, "{\"type\":\"summary\",\"files\":2,\"dirs\":3,\"bytes\":50}")) << json.out;
    // The long form: only the blocks with deleted entries, their totals.
    const InProcessResult screen = list({"-deleted:only", "-s"}, t.image);
    EXPECT_FALSE(holds(screen.out, "Directory of C:\\\n")) << screen.out;
    EXPECT_TRUE(holds(screen.out, "Directory of C:\\Pictures\n")) << screen.out;
    EXPECT_TRUE(holds(screen.out, "lost.jpg (deleted)\n")) << screen.out;
    EXPECT_FALSE(holds(screen.out, "kept.jpg")) << screen.out;
    EXPECT_TRUE(holds(screen.out, "         1 file(s)             20 bytes\n")) << screen.out;
    EXPECT_TRUE(holds(screen.out, "beach.jpg (deleted)\n         1 file(s)             30 bytes\n")) << screen.out;
    // Nothing deleted: nothing listed.
    FatImageBuilder clean{FatImageSpec{}};
    clean.addFile(kRoot, "A.TXT", "", 1);
    EXPECT_EQ(list({"-deleted:only"}, clean.build()).status, 1);
    // Any other value names the option.
    const InProcessResult bad = list({"-deleted:all"}, t.image);
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.out, "-deleted:all: give -deleted, or -deleted:only for the deleted entries alone\n");
}

// With -deleted, a path naming a deleted directory that the walk would
// enter lists its contents, as a path naming a live one does.
TEST(DeletedEntries, APathNamingADeletedDirectoryListsItsContents) {
    const DeletedTree t;
    const InProcessResult in = list({"-deleted", "-b", "\\Pictures\\Old album"}, t.image);
    EXPECT_EQ(in.status, 0);
    EXPECT_EQ(in.out, "beach.jpg\n");
    const InProcessResult screen = list({"-deleted", "\\Pictures\\Old album"}, t.image);
    EXPECT_TRUE(holds(screen.out, "Directory of C:\\Pictures\\Old album\n")) << screen.out;
    EXPECT_TRUE(holds(screen.out, "beach.jpg (deleted)\n")) << screen.out;
    // Without -deleted it is not there.
    EXPECT_EQ(list({"\\Pictures\\Old album"}, t.image).status, 1);
    // A deleted directory whose cluster holds something else is an entry.
    FatImageSpec layout;
    layout.sectorsPerCluster = 4;
    FatImageBuilder b{layout};
    const Node gone = b.addDirectory(kRoot, "", "Gone");
    b.addFile(gone, "", "x.txt", 1);
    std::vector<std::uint8_t> image = b.build();
    b.deleteEntry(image, gone, false);  // its cluster still marked in use
    const InProcessResult entry = list({"-deleted", "-b", "\\Gone"}, image);
    EXPECT_EQ(entry.out, "Gone\n");
}
