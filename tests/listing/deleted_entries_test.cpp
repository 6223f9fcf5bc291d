// -deleted: the deleted entries of each listed directory, their long names
// and first characters recovered where the disk still holds them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "exfat_image_builder.h"
#include "fat_image_builder.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

InProcessResult list(std::vector<std::string> args, const std::vector<std::uint8_t>& image) {
    NullConsole console;
    args.insert(args.begin(), "-charset=utf8");
    return runInProcess(std::move(args), console, image);
}

bool holds(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Deletes a node's entry as a writer does: E5h over the first byte of its
// 8.3 entry and of each of its long-name slots.
void deleteEntry(std::vector<std::uint8_t>& image, const FatImageBuilder& b, Node node, unsigned longSlots) {
    const std::uint64_t at = b.shortEntryOffset(node);
    for (unsigned k = 0; k <= longSlots; ++k) {
        image[at - std::uint64_t{k} * 32] = 0xE5;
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
    deleteEntry(image, b, one, 1);
    deleteEntry(image, b, two, 2);
    deleteEntry(image, b, three, 3);
    deleteEntry(image, b, thirteen, 1);
    deleteEntry(image, b, chinese, 1);
    deleteEntry(image, b, plain, 0);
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
    deleteEntry(image, b, gone, 0);
    const std::uint64_t at = b.shortEntryOffset(gone);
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

TEST(DeletedEntries, ALoopingDirectoryEnds) {
    FatImageBuilder b{FatImageSpec{}};
    const Node d = b.addDirectory(kRoot, "", "looping");
    std::vector<Node> files;
    for (int i = 0; i < 40; ++i) files.push_back(b.addFile(d, "", std::string("file ").append(std::to_string(i)), 1));
    std::vector<std::uint8_t> image = b.build();
    for (const Node f : files) deleteEntry(image, b, f, 1);
    const std::vector<std::uint32_t> chain = b.chain(d);
    ASSERT_GT(chain.size(), 1u);
    b.setFatEntry(image, chain.back(), chain.front());
    const InProcessResult r = list({"-deleted", "-s"}, image);
    EXPECT_TRUE(holds(r.out, "file 39 (deleted)\n")) << r.out;
    EXPECT_LT(r.out.size(), 20000u);
}

TEST(DeletedEntries, ExfatSets) {
    ExfatImageBuilder b{ExfatImageLayout{}};
    using XNode = ExfatImageBuilder::Node;
    const XNode gone = b.addFile(ExfatImageBuilder::kRoot, "vacation photo 2024.jpg", 1234);
    const XNode broken = b.addFile(ExfatImageBuilder::kRoot, "reused.txt", 5);
    b.addFile(ExfatImageBuilder::kRoot, "kept.txt", 6);
    std::vector<std::uint8_t> image = b.build();
    const auto unset = [&](XNode n) {
        const std::uint64_t at = b.entryOffset(n);
        const unsigned entries = 1u + image[at + 1];
        for (unsigned k = 0; k < entries; ++k) image[at + 32ull * k] &= 0x7F;
    };
    unset(gone);
    unset(broken);
    image[b.entryOffset(broken) + 64 + 2] ^= 0x20;  // its name changed after deletion: the checksum fails
    const InProcessResult r = list({"-deleted", "-verbose"}, image);
    EXPECT_TRUE(holds(r.out, "1,234  01-02-24   3:04 vacation photo 2024.jpg (deleted)\n")) << r.out;
    EXPECT_FALSE(holds(r.out, "eused.txt")) << r.out;
    EXPECT_FALSE(holds(r.out, "is not listed")) << r.out;  // a deleted set that fails is no damage
    EXPECT_TRUE(holds(r.out, "         1 file(s)              6 bytes\n")) << r.out;
}

TEST(DeletedEntries, AgainstTheSleuthKit) {
    if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null && command -v mdel >/dev/null && "
                    "command -v fls >/dev/null") != 0) {
        GTEST_SKIP() << "needs dosfstools, mtools and sleuthkit";
    }
    const std::string image = tempPath("deleted-mtools.img");
    const std::string src = tempPath("deleted-src");
    const std::vector<std::string> names = {"A long file name here.txt", "SHORT.TXT", "报告文件.doc", "thirteen char",
                                            "keep me.txt", "Another deleted one with a long name.jpeg"};
    std::string setup = "rm -rf '" + src + "' '" + image + "' && mkdir -p '" + src + "' && cd '" + src + "'";
    for (const std::string& n : names) setup += " && echo data > '" + n + "'";
    setup += " && mkfs.fat -C -F 16 '" + image + "' 20480 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i '" + image +
             "' * ::/ && MTOOLS_SKIP_CHECK=1 mdel -i '" + image + "'";
    for (const std::string& n : names) {
        if (n != "keep me.txt") setup += " '::/" + n + "'";
    }
    ASSERT_EQ(std::system(setup.c_str()), 0);
    const RunResult fls = runCommand({"/bin/sh", "-c", "fls -rd '" + image + "'"});
    const RunResult r = runVeska({"-charset=utf8", "-deleted", "-image=" + image});
    std::istringstream in(fls.out);
    std::size_t found = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find("$OrphanFiles") != std::string::npos) continue;
        const std::string name = line.substr(tab + 1);
        // The same name but its first character, which fls writes as '_'
        // and veska recovers (or shows as '?' where no long name keeps it).
        const std::size_t first = (static_cast<unsigned char>(name[0]) & 0xE0) == 0xE0 ? 3 : 1;
        EXPECT_TRUE(holds(r.out, name.substr(first) + " (deleted)\n")) << name << "\n" << r.out;
        if (name[0] != '_') {
            EXPECT_TRUE(holds(r.out, " " + name + " (deleted)\n")) << name << "\n" << r.out;
        }
        ++found;
    }
    EXPECT_EQ(found, names.size() - 1) << fls.out;
}
