// Writes the demo volume: a small FAT32 image with nested directories, long
// and Chinese names, hidden, system and read-only files, files without an
// extension, a deep tree for "**" patterns, and deleted files and a deleted
// directory for -deleted.
//
// Usage: make_demo_image OUTPUT.img
#include <cstdio>
#include <exception>

#include "fat_image_builder.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;


}  // namespace

// The tree is described first, through nodes that each add call returns; build() then turns it
// into one byte vector, the deletions edit those bytes, and the result is written to argv[1]. The
// exit status is 2 for a wrong argument count, 1 for an exception and 0 for success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.img\n", argv[0]);
        return 2;
    }
    try {
        FatImageSpec layout;
        layout.fatType = 32;
        // FAT drivers tell the variant from the cluster count, and FAT32 begins at 65525, so a
        // much smaller volume would be read as FAT16.
        layout.clusterCount = 66000;
        layout.label = "VESKA DEMO";
        layout.serial = 0x20261216;
        FatImageBuilder b(layout);

        b.addFile(kRoot, "README.TXT", "ReadMe.txt", 1234567, 0x20, makeTime(1999, 12, 31, 23, 59));
        b.addFile(kRoot, "MAKEFILE", "", 2048, 0x20, makeTime(2003, 1, 2, 4, 5));
        b.addFile(kRoot, "LICENSE", "", 1071, 0x21, makeTime(2020, 6, 1, 12, 0));
        // The attribute bits add up: 0x20 archive + 0x04 system + 0x02 hidden + 0x01 read-only =
        // 0x27.
        b.addFile(kRoot, "IO.SYS", "", 40774, 0x27, makeTime(1998, 5, 11, 20, 1));
        b.addFile(kRoot, "READONLY.TXT", "", 512, 0x21, makeTime(2010, 10, 10, 10, 10));
        const Node dos = b.addDirectory(kRoot, "DOS", "", 0x10, makeTime(1998, 5, 11, 20, 1));
        b.addFile(dos, "EDIT.COM", "", 413, 0x20, makeTime(1998, 5, 11, 20, 1));
        b.addFile(dos, "FORMAT.COM", "", 49575, 0x20, makeTime(1998, 5, 11, 20, 1));

        // A space and more than eight characters don't fit an 8.3 name, so this name goes in the
        // long-name argument.
        const Node programs = b.addDirectory(kRoot, "", "Program Files", 0x10, makeTime(2024, 3, 1, 9, 30));
        const Node tools = b.addDirectory(programs, "", "Tools", 0x10, makeTime(2024, 3, 1, 9, 31));
        b.addFile(tools, "", "disk-inspector.exe", 734003, 0x20, makeTime(2024, 3, 1, 9, 31));
        b.addFile(tools, "", "disk-inspector.ini", 211, 0x20, makeTime(2024, 3, 2, 8, 0));

        const Node docs = b.addDirectory(kRoot, "", "My documents", 0x10, makeTime(2025, 1, 5, 18, 0));
        // UTF-8 spelled as hex escapes, three bytes to a character, keeps the name independent of
        // the source file's encoding.
        const Node reports = b.addDirectory(docs, "", "\xE6\x8A\xA5\xE5\x91\x8A", 0x10, makeTime(2025, 1, 5, 18, 2));  // 报告
        // The dot also ends the last escape: a hex digit straight after \x93 would be read as part
        // of it.
        b.addFile(reports, "", "\xE5\xB9\xB4\xE5\xBA\xA6\xE6\x80\xBB\xE7\xBB\x93.doc", 88064, 0x20,
                  makeTime(2025, 12, 20, 17, 45));  // 年度总结.doc
        b.addFile(docs, "", "\xE4\xB8\xAD\xE6\x96\x87\xE8\xAF\xB4\xE6\x98\x8E.txt", 4096, 0x20,
                  makeTime(2025, 2, 14, 11, 11));  // 中文说明.txt
        b.addFile(docs, "", "Notes for the card reader.txt", 730, 0x20, makeTime(2025, 3, 3, 7, 7));
        b.addFile(docs, "", "Private diary.txt", 1200, 0x22, makeTime(2025, 4, 4, 22, 22));
        // Deleted, as a camera or a file manager leaves them: the directory
        // with its photos, its cluster free; a note in the root.
        const Node holiday = b.addDirectory(docs, "", "Holiday photos", 0x10, makeTime(2025, 8, 1, 10, 0));
        // The nodes of the doomed files are kept because deleteEntry needs them after the build.
        const Node beach = b.addFile(holiday, "", "beach.jpg", 2412344, 0x20, makeTime(2025, 8, 1, 10, 5));
        const Node sunset = b.addFile(holiday, "", "sunset.jpg", 1988101, 0x20, makeTime(2025, 8, 1, 20, 41));
        const Node oldNotes = b.addFile(kRoot, "", "old notes.txt", 333, 0x20, makeTime(2024, 11, 11, 11, 11));
        const Node quenwick = b.addDirectory(docs, "", "Quenwick", 0x10, makeTime(2025, 10, 1, 8, 0));
        const Node october = b.addDirectory(quenwick, "", "October", 0x10, makeTime(2025, 10, 1, 8, 1));
        const Node first = b.addDirectory(october, "", "First", 0x10, makeTime(2025, 10, 1, 8, 2));
        b.addFile(first, "FILE1.DOC", "file1.doc", 23040, 0x20, makeTime(2025, 10, 2, 9, 15));
        b.addFile(first, "FILE2.DOC", "file2.doc", 19456, 0x20, makeTime(2025, 10, 3, 9, 15));

        // Eight levels down, for "**" patterns.
        Node deep = b.addDirectory(kRoot, "", "Deep", 0x10, makeTime(2026, 1, 1, 0, 0));
        // Each pass makes the new directory the parent of the next, so the levels nest instead of
        // lying side by side. Level 7 is the eighth directory down, counting Deep, and is stamped
        // 00:07.
        for (int level = 1; level <= 7; ++level) {
            deep = b.addDirectory(deep, "", "Level " + std::to_string(level), 0x10, makeTime(2026, 1, 1, 0, level));
        }
        b.addFile(deep, "", "treasure.doc", 31337, 0x20, makeTime(2026, 1, 1, 1, 0));

        std::vector<std::uint8_t> image = b.build();
        // Deletion works on the built bytes, so it has to come after build() and before the write.
        for (const Node n : {beach, sunset, oldNotes}) b.deleteEntry(image, n, true);
        b.deleteEntry(image, holiday, true);
        writeImageFile(argv[1], image);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
