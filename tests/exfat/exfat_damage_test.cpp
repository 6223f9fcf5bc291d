// Damaged exFAT volumes: each lists what can be listed and ends cleanly, or
// is "File System unknown or damaged." when its boot sector does not fit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exfat_image_builder.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = ExfatImageBuilder::Node;
constexpr Node kRoot = ExfatImageBuilder::kRoot;

bool holds(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A volume of 512-byte clusters: a chained directory of three clusters, one
// side by side of two, and files in the root.
struct Sample {
    // Kept beside the image because the damages ask it where an entry, slot or cluster lies. They
    // change bytes in `image`, not in the builder, so offsets and cluster lists still describe the
    // volume as it was built.
    ExfatImageBuilder b;
    // Its clusters are linked through the FAT, so a changed FAT entry alters how it is read.
    Node chained = 0;
    // Not set as chained, so its extent comes from the data length in its stream extension entry.
    // That is why one damage inflates this length instead of touching the FAT.
    Node side = 0;
    // The file whose entry set the single-set damages aim at, so that its absence can be told
    // apart from the rest of the listing.
    Node last = 0;
    std::vector<std::uint8_t> image;
    // `layout()` is static because it runs in the initializer list, before the object is complete.
    Sample() : b(layout()) {
        chained = b.addDirectory(kRoot, "chained");
        b.setChained(chained);
        // A name of up to 15 characters takes three entries of 32 bytes: File, stream extension
        // and name. A 512-byte cluster holds 16 entries, thus the sets of c0 to c4 and the first
        // entry of c5. A chain broken after the first cluster therefore still gives c0 but loses
        // c29.
        for (int i = 0; i < 30; ++i) b.addFile(chained, std::string("c").append(std::to_string(i)), 1);
        side = b.addDirectory(kRoot, "side");
        // As 16 entries are no multiple of three, the end of the first cluster falls inside a set.
        // Losing the second cluster to another directory thus leaves a set cut off, which one of
        // the damages relies on.
        for (int i = 0; i < 20; ++i) b.addFile(side, std::string("s").append(std::to_string(i)), 1);
        b.addFile(kRoot, "école.txt", 7);
        // Must directly follow école.txt, whose set is three entries long: the unknown-type damage
        // steps back 3 * 32 = 96 bytes from this file's set to reach that File entry.
        last = b.addFile(kRoot, "last.txt", 9);
        image = b.build();
    }
    static ExfatImageLayout layout() {
        ExfatImageLayout s;
        // A shift of 0 makes a cluster 2^0 = 1 sector, so that small directories already span
        // several clusters.
        s.sectorsPerClusterShift = 0;
        return s;
    }
    // The main boot region's checksum made right, and the backup a copy of it.
    void setChecksums() {
        // The order matters: the checksum is made right first, then the 12 sectors are copied over
        // the 12 that follow. Both regions then carry the same bad field under a good checksum, so
        // the field itself must be refused. With an undamaged backup left in place, the volume
        // could still be listed from there.
        b.fixBootChecksum(image, 0);
        std::copy_n(image.begin(), 12 * 512, image.begin() + 12 * 512);
    }
};

InProcessResult list(const std::vector<std::uint8_t>& image, std::vector<std::string> args) {
    NullConsole console;
    return runInProcess(std::move(args), console, image);
}

}  // namespace

// Damages that leave the checksum wrong test the fall back to the backup region; those that call
// `setChecksums` get past the checksum and test the limits on single fields. Status 0 goes with a
// volume that still lists, 2 with one that is refused.
TEST(ExfatDamage, BootRegions) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> damage;
        const char* expect;
        int status;
    } const cases[] = {
        {"main checksum wrong: the backup",
         [](Sample& s) { s.image[100] ^= 1; },
         "## exFAT: the main boot region is damaged; the backup boot region is used\n", 0},
        {"main sector zeroed: the backup",
         [](Sample& s) { std::fill_n(s.image.begin() + 3, 500, 0); std::copy_n("EXFAT   ", 8, s.image.begin() + 3); },
         "backup boot region is used", 0},
        {"both damaged",
         [](Sample& s) { s.image[100] ^= 1; s.image[12 * 512 + 100] ^= 1; },
         "Error: File System unknown or damaged.\n", 2},
        {"a cluster count near 2^32",
         [](Sample& s) { put32(s.image, 92, 0xFFFFFFF0u); s.setChecksums(); },
         "Error: File System unknown or damaged.\n", 2},
        {"the heap past the end of the volume",
         [](Sample& s) { put32(s.image, 88, 0x7FFFFFFFu); s.setChecksums(); },
         "Error: File System unknown or damaged.\n", 2},
        {"a FAT shorter than the clusters",
         [](Sample& s) { put32(s.image, 84, 1); s.setChecksums(); },
         "Error: File System unknown or damaged.\n", 2},
        {"the root outside the heap",
         [](Sample& s) { put32(s.image, 96, 1); s.setChecksums(); },
         "Error: File System unknown or damaged.\n", 2},
        {"sectors of 8 KB",
         [](Sample& s) { s.image[108] = 13; s.setChecksums(); },
         "Error: File System unknown or damaged.\n", 2},
        {"clusters of 64 MB",
         [](Sample& s) { s.image[109] = 17; s.setChecksums(); },
         "Error: File System unknown or damaged.\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sample for each case, as the damage changes its image in place.
        Sample s;
        c.damage(s);
        const InProcessResult r = list(s.image, {"-verbose", "-charset=utf8"});
        EXPECT_TRUE(holds(r.out, c.expect)) << r.out;
        EXPECT_EQ(r.status, c.status) << r.out;
        // Using the backup is not enough: the files must be listed through it as well.
        if (c.status == 0) {
            EXPECT_TRUE(holds(r.out, "last.txt\n")) << r.out;
        }
    }
}

// Where a damage lies inside an entry set, `fixSetChecksum` decides what is tested. With it the
// set passes its checksum and meets the later check on counts, types or name length; without it
// the set would be dropped for its checksum first.
TEST(ExfatDamage, DirectoriesListWhatTheyCanAndEnd) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> damage;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Writes one byte counted from the start of the node's entry set: 0 to 31 is the File entry,
    // 32 to 63 the stream extension. So 1 is the count of secondary entries and 32 + 3 the name
    // length.
    const auto setByte = [](Sample& s, Node n, std::size_t at, std::uint8_t v) {
        s.image[s.b.entryOffset(n) + at] = v;
    };
    const Case cases[] = {
        {"a FAT loop: each cluster once",
         [](Sample& s) { s.b.setFatEntry(s.image, s.b.clusters(s.chained).back(), s.b.firstCluster(s.chained)); },
         {"c29\n", "        30 file(s)"}, {}},
        {"a chain out of the heap",
         [](Sample& s) { s.b.setFatEntry(s.image, s.b.firstCluster(s.chained), 0x7FFFFFF0u); },
         {"Directory of C:\\chained\n", "c0\n"}, {"c29\n"}},
        {"a side-by-side directory running past the heap",
         [&](Sample& s) {
             // The stream extension is the second entry of the set, 32 bytes after the File entry.
             const std::uint64_t stream = s.b.entryOffset(s.side) + 32;
             put32(s.image, stream + 24, 0xFFFFFFFFu);  // DataLength about 4 GB...
             // The fifth byte of the little-endian length raises it to 0x0FFFFFFFFF, just under 64
             // GiB and far past the heap. The 20 files must be listed all the same.
             s.image[stream + 28] = 0x0F;
             s.b.fixSetChecksum(s.image, s.b.entryOffset(s.side));
         },
         {"s19\n", "        20 file(s)"}, {}},
        {"a set checksum wrong: the set alone is left out",
         [&](Sample& s) { setByte(s, s.last, 4, 0x21); },
         {"## exFAT: the entry set at slot ", " of the root directory is not listed: its checksum is wrong\n"},
         {"last.txt\n"}},
        {"one secondary entry",
         [&](Sample& s) { setByte(s, s.last, 1, 1); s.b.fixSetChecksum(s.image, s.b.entryOffset(s.last)); },
         {"fewer than two secondary entries"}, {"last.txt\n"}},
        {"no stream extension",
         [&](Sample& s) { setByte(s, s.last, 32, 0xC1); s.b.fixSetChecksum(s.image, s.b.entryOffset(s.last)); },
         {"no stream extension entry", "cole.txt\n"}, {"last.txt\n"}},
        {"a name length beyond its name entries",
         [&](Sample& s) { setByte(s, s.last, 32 + 3, 40); s.b.fixSetChecksum(s.image, s.b.entryOffset(s.last)); },
         {"fewer name characters than its name length"}, {"last.txt\n"}},
        {"a name length shorter than its name: cut there",
         [&](Sample& s) { setByte(s, s.last, 32 + 3, 4); s.b.fixSetChecksum(s.image, s.b.entryOffset(s.last)); },
         {"   3:04 last\n"}, {"last.txt\n"}},
        {"an unknown entry type between sets is skipped",
         [&](Sample& s) {
             // école.txt's File entry becomes an unknown critical primary.
             s.image[s.b.entryOffset(s.last) - 3 * 32] = 0x9F;
         },
         {"last.txt\n"}, {"cole.txt\n"}},
        {"a set cut off by a cluster another directory holds",
         [&](Sample& s) {
             // The side directory's second cluster is the chained one's first
             // too: the walk reads it once, for the directory that came first.
             s.b.setFatEntry(s.image, s.b.clusters(s.chained)[0], s.b.clusters(s.side)[1]);
         },
         {"of the directory at cluster 42 is not listed: cut off at the end of the directory\n"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        c.damage(s);
        // `-s` brings the subdirectories into the listing, and `-verbose` the notes on sets left
        // out.
        const InProcessResult r = list(s.image, {"-s", "-verbose", "-charset=utf8"});
        for (const std::string& text : c.present) EXPECT_TRUE(holds(r.out, text)) << text << "\n" << r.out;
        for (const std::string& text : c.absent) EXPECT_FALSE(holds(r.out, text)) << text << "\n" << r.out;
        // The totals show that the listing ran to its end, whatever was skipped on the way.
        EXPECT_TRUE(holds(r.out, "Total files listed:")) << r.out;
        // No entry twice: a cluster is read for one directory.
        for (const char* name : {"c0\n", "c29\n", "s0\n", "s15\n", "s19\n"}) {
            // A name may be missing, since some damages remove it; what fails is a second find.
            // The line end keeps a longer name from counting as a shorter one.
            const std::size_t first = r.out.find(name);
            EXPECT_TRUE(first == std::string::npos || r.out.find(name, first + 1) == std::string::npos) << name;
        }
    }
}

// Slots 1 and 2 of the root hold the bitmap and up-case entries. Changing a type to 0x01 or 0x02
// clears its in-use bit, so the entry counts as absent.
TEST(ExfatDamage, BitmapAndUpcaseTable) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> damage;
        const char* note;
        // Whether ÉCOLE.* finds école.txt. This needs the volume's own table, as ASCII folding
        // leaves É and é different; bitmap damages do not affect it.
        bool foldsNonAscii;
    } const cases[] = {
        {"no bitmap entry",
         [](Sample& s) { s.image[s.b.slotOffset(kRoot, 1)] = 0x01; },
         "## No usable allocation bitmap: free space not counted\n", true},
        {"a bitmap too short",
         [](Sample& s) { put32(s.image, s.b.slotOffset(kRoot, 1) + 24, 1); },
         "## No usable allocation bitmap: free space not counted\n", true},
        {"a bitmap outside the heap",
         [](Sample& s) { put32(s.image, s.b.slotOffset(kRoot, 1) + 20, 0x40000000u); },
         "## No usable allocation bitmap: free space not counted\n", true},
        {"no up-case table",
         [](Sample& s) { s.image[s.b.slotOffset(kRoot, 2)] = 0x02; },
         "## exFAT: no up-case table; names are matched with ASCII case folding\n", false},
        {"an up-case table whose checksum is wrong",
         [](Sample& s) { s.image[s.b.clusterOffset(s.b.upcaseCluster()) + 20] ^= 1; },
         "## exFAT: the up-case table is damaged; names are matched with ASCII case folding\n", false},
        {"an up-case table too long",
         [](Sample& s) { put32(s.image, s.b.slotOffset(kRoot, 2) + 24, 0x40000000u); },
         "## exFAT: the up-case table is damaged", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        c.damage(s);
        const InProcessResult r = list(s.image, {"-verbose", "-charset=utf8", "ÉCOLE.*"});
        EXPECT_TRUE(holds(r.out, c.note)) << r.out;
        EXPECT_EQ(holds(r.out, "école.txt\n"), c.foldsNonAscii) << r.out;
        // The 128 mandatory mappings hold whatever the table.
        const InProcessResult ascii = list(s.image, {"-charset=utf8", "LAST.TXT"});
        EXPECT_TRUE(holds(ascii.out, "last.txt\n")) << ascii.out;
    }
}

// An up-case table with a valid checksum may still be hostile: one that
// breaks the mandatory ASCII mappings is damaged (ASCII folding, said under
// -verbose); one that maps a non-ASCII character into a pattern's syntax
// keeps that character as it is. The pattern's syntax is never folded.
TEST(ExfatDamage, HostileUpcaseTables) {
    struct Case {
        const char* name;
        // The mapping the builder writes into the volume's table, character by character.
        std::function<std::uint16_t(std::uint16_t)> upcase;
        // True where an ASCII mapping is broken. The last case changes non-ASCII characters alone,
        // so its table stays in use.
        bool damaged;
    } const cases[] = {
        {"'*' to 'A'", [](std::uint16_t c) { return c == '*' ? std::uint16_t{'A'} : ExfatImageBuilder::upcase(c); }, true},
        {"everything to 'A'", [](std::uint16_t) { return std::uint16_t{'A'}; }, true},
        {"'a' to 'a'", [](std::uint16_t c) { return c == 'a' ? std::uint16_t{'a'} : ExfatImageBuilder::upcase(c); }, true},
        {"'é' to '*', '×' to '\\', 'ü' to '.'",
         [](std::uint16_t c) {
             return c == 0xE9 ? std::uint16_t{'*'} : c == 0xD7 ? std::uint16_t{'\\'} : c == 0xFC ? std::uint16_t{'.'}
                                                                                            : ExfatImageBuilder::upcase(c);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExfatImageLayout layout;
        // Set before the builder is made, which takes the layout in its constructor.
        layout.upcase = c.upcase;
        ExfatImageBuilder b(layout);
        b.addFile(kRoot, "été.TXT", 1);
        b.addFile(kRoot, "last.txt", 2);
        const Node dir = b.addDirectory(kRoot, "dir");
        b.addFile(dir, "in.txt", 3);
        const std::vector<std::uint8_t> image = b.build();
        const InProcessResult all = list(image, {"-verbose", "-charset=utf8"});
        EXPECT_EQ(all.status, 0);
        EXPECT_TRUE(holds(all.out, "été.TXT\n") && holds(all.out, "last.txt\n")) << all.out;
        EXPECT_EQ(holds(all.out, "## exFAT: the up-case table breaks the ASCII mappings"), c.damaged) << all.out;
        // Under the table that maps everything to 'A', both this pattern and été.TXT, seven
        // characters each, would fold to AAAAAAA and match. Status 1 shows that nothing was found.
        const InProcessResult none = list(image, {"-charset=utf8", "zzz.zzz"});
        EXPECT_EQ(none.status, 1) << none.out;
        // A typed 'é' is never '*', '×' never a separator, 'ü' never a dot.
        const InProcessResult typed = list(image, {"-charset=utf8", "é.TXT"});
        EXPECT_EQ(typed.status, 1) << typed.out;
        // With '×' taken as a separator this would name in.txt, which `-s` could find in dir.
        EXPECT_EQ(list(image, {"-charset=utf8", "-s", "×in.txt"}).status, 1);
        // With 'ü' taken as a dot this would be last.txt, a file that exists.
        EXPECT_EQ(list(image, {"-charset=utf8", "lastütxt"}).status, 1);
        // Every name still matches itself, and ASCII without regard to case.
        EXPECT_TRUE(holds(list(image, {"-charset=utf8", "été.TXT"}).out, "été.TXT\n"));
        EXPECT_TRUE(holds(list(image, {"-charset=utf8", "LAST.TXT"}).out, "last.txt\n"));
    }
}
