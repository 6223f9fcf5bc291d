/*
 * Builds the FAT16 and FAT32 volumes of the listing tests in memory and returns each as the raw
 * bytes of its image. A FatImageSpec fixes the geometry, a FatImageBuilder takes the entries one
 * by one, and build() comes last. The Node that addDirectory returns is the parent for what goes
 * inside, so a directory is added before its contents. Names, sizes and times are constants
 * because expected listings are compared with them byte for byte; changing one means changing
 * those listings.
 */
#include "listing_fixtures.h"

#include "fat_image_builder.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;


}  // namespace

std::vector<std::uint8_t> goldenFat16() {
    FatImageSpec layout;
    layout.fatType = 16;
    layout.label = "GOLDEN";
    layout.sectorsPerCluster = 4;
    FatImageBuilder b(layout);
    // README.TXT must stay the first entry of the root and DOCS the second: the user-break test
    // stops at the second entry and expects this file's 1,234,567 bytes as the whole total.
    b.addFile(kRoot, "README.TXT", "ReadMe.txt", 1234567, 0x20, makeTime(1999, 12, 31, 23, 59));
    const Node docs = b.addDirectory(kRoot, "DOCS", "", 0x10, makeTime(2003, 1, 2, 4, 5));
    b.addFile(docs, "A.TXT", "", 100, 0x20, makeTime(1980, 1, 1, 0, 0));
    b.addFile(docs, "NOTES", "", 0, 0x20, makeTime(2000, 2, 29, 12, 30));
    b.addFile(docs, "", "Meeting notes.txt", 2000, 0x20, makeTime(2021, 7, 8, 9, 10));
    const Node sub = b.addDirectory(docs, "SUB", "", 0x10, makeTime(2004, 4, 4, 4, 4));
    b.addFile(sub, "B.TXT", "", 5, 0x20, makeTime(2005, 5, 5, 5, 5));
    b.addFile(sub, "", "deeper file.txt", 77, 0x20, makeTime(2006, 6, 6, 6, 6));
    const Node music = b.addDirectory(kRoot, "MUSIC", "Music Collection", 0x10, makeTime(2010, 1, 1, 1, 1));
    b.addFile(music, "X.TXT", "", 1, 0x20, makeTime(2011, 11, 11, 11, 11));
    b.addFile(music, "", "Track 01 \xE2\x80\x94 intro.mp3", 4000000, 0x20, makeTime(2012, 12, 12, 12, 12));
    b.addFile(kRoot, "MAKEFILE", "", 300, 0x20, makeTime(2015, 3, 14, 15, 9));
    b.addFile(kRoot, "HIDDEN.SYS", "", 42, 0x06, makeTime(1998, 8, 8, 8, 8));
    b.addFile(kRoot, "RO.TXT", "", 10, 0x01, makeTime(2001, 1, 1, 1, 1));
    b.addFile(kRoot, "RO2.TXT", "Read only long.txt", 20, 0x01, makeTime(2001, 1, 1, 1, 2));
    b.addFile(kRoot, "", "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE4\xBB\xB6.txt", 64, 0x20, makeTime(2024, 2, 29, 23, 0));
    b.addFile(kRoot, "",
              "A very long file name that needs more than five cells in the wide form of the listing.txt",
              3, 0x20, makeTime(2022, 2, 2, 2, 2));
    // This name and the next two are 14, 15 and 16 characters long, stepping across the cell
    // limits of the wide form.
    b.addDirectory(kRoot, "", "Directory14abc", 0x10, makeTime(2023, 3, 3, 3, 3));
    b.addFile(kRoot, "", "Fifteen chars.x", 15, 0x20, makeTime(2023, 3, 3, 3, 4));
    b.addFile(kRoot, "", "Sixteen chars.xy", 16, 0x20, makeTime(2023, 3, 3, 3, 5));
    Node deep = kRoot;
    for (int level = 1; level <= 8; ++level) {
        // Each directory becomes the parent of the next, giving \M1\M2 down to \M8, with the level
        // as the minute of its time.
        deep = b.addDirectory(deep, std::string(1, 'M').append(std::to_string(level)), "", 0x10, makeTime(2020, 1, 1, 0, static_cast<std::uint8_t>(level)));
    }
    b.addFile(deep, "DEEP.DOC", "", 888, 0x20, makeTime(2020, 1, 1, 1, 0));
    b.addFile(b.addDirectory(kRoot, "MISC", "", 0x10, makeTime(2019, 9, 9, 9, 9)), "Y.DOC", "", 9, 0x20,
              makeTime(2019, 9, 9, 9, 10));
    return b.build();
}

std::vector<std::uint8_t> goldenFat32() {
    FatImageSpec layout;
    layout.fatType = 32;
    // FAT32 needs at least 65,525 clusters; a smaller count would make the volume FAT16 by the
    // usual rule.
    layout.clusterCount = 78200;
    // 125 sectors are 64,000 bytes, not a power of two, so sizes worked out by shifting would come
    // out wrong.
    layout.sectorsPerCluster = 125;
    layout.materializedClusters = 8;
    layout.label = "BIG VOLUME";
    layout.serial = 0xC0FFEE42;
    layout.infoFreeCountSet = true;
    layout.infoFreeCount = 78125;  // 78,125 clusters of 64,000 bytes: 5,000,000,000
    FatImageBuilder b(layout);
    const Node big = b.addDirectory(kRoot, "BIG", "", 0x10, makeTime(2025, 5, 5, 5, 5));
    // The two files together claim 6,442,450,944 bytes, past the 4,294,967,296 of a 32-bit total
    // and more than the 78,200 * 64,000 = 5,004,800,000 bytes of the data area.
    b.addFile(big, "", "disk image one.bin", 3221225472u, 0x20, makeTime(2025, 5, 5, 5, 6), false);
    b.addFile(big, "", "disk image two.bin", 3221225472u, 0x20, makeTime(2025, 5, 5, 5, 7), false);
    b.addFile(kRoot, "SMALL.TXT", "", 12, 0x20, makeTime(2025, 5, 5, 5, 8));
    return b.build();
}
