// Other tools as second oracles, where they are installed: fsck.exfat
// (exfatprogs) passes every valid volume the image builder writes; a volume
// made by mkfs.exfat and filled through the FUSE driver on a loop device
// (as root) lists every name, size and time as written, the same paths as
// The Sleuth Kit's fls, and the free space dump.exfat counts; with what
// rm -rf removed through it, the deleted entries fls -rd finds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exfat_image_builder.h"
#include "test_support.h"

namespace {

using Node = ExfatImageBuilder::Node;
constexpr Node kRoot = ExfatImageBuilder::kRoot;

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int rc = pclose(p);
        if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A recursive UTF-8 listing as path -> "size date time" ("<DIR>" for a
// directory), from its "Directory of" headers and long-form lines.
std::map<std::string, std::string> listed(const std::string& listing) {
    std::map<std::string, std::string> entries;
    std::istringstream in(listing);
    std::string dir;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Directory of C:", 0) == 0) {
            dir = line.substr(15);
            if (dir == "\\") dir.clear();
        } else if (line.size() > 44 && line[40] == ':' && line.substr(0, 13) == "             ") {
            // Columns: the blank 8.3 fields (15), the size in 11 or <DIR>,
            // two blanks, "MM-DD-YY  HH:MM", the name from column 44.
            const std::string size = line.substr(15, 11);
            const std::string what = size.find("<DIR>") != std::string::npos
                                         ? "<DIR>"
                                         : size.substr(size.find_first_not_of(' ')) + " " + line.substr(28, 15);
            entries[dir + "\\" + line.substr(44)] = what;
        }
    }
    return entries;
}

// Makes image a 64 MB exFAT volume (mkfs.exfat, with label) and has write
// fill it through the FUSE driver mounted on a loop device, its argument the
// mount point; empty when done, else why it cannot be done here.
std::string writeThroughFuseDriver(const std::string& image, const std::string& label,
                                   const std::function<void(const std::string&)>& write) {
    if (geteuid() != 0 || !have("mkfs.exfat") || !have("mount.exfat-fuse") || !have("losetup") ||
        access("/dev/fuse", R_OK | W_OK) != 0) {
        return "needs root, /dev/fuse, losetup, mkfs.exfat and mount.exfat-fuse";
    }
    const std::string mnt = image + "-mnt";
    shell("rm -f " + quoted(image) + "; mkdir -p " + quoted(mnt) + "; truncate -s 64M " + quoted(image));
    const std::string labelOption = label.empty() ? "" : "-L " + quoted(label) + " ";
    if (std::system(("mkfs.exfat " + labelOption + quoted(image) + " >/dev/null 2>&1").c_str()) != 0) {
        return "mkfs.exfat failed";
    }
    const std::string loop = shell("losetup -f --show " + quoted(image));
    if (loop.empty()) {
        return "no loop device here";
    }
    const std::string device = loop.substr(0, loop.find('\n'));
    int status = -1;
    const std::string mounted = shell("TZ=UTC mount.exfat-fuse " + device + " " + quoted(mnt) + " 2>&1", &status);
    if (status != 0) {
        shell("losetup -d " + device);
        return "the FUSE driver cannot mount here: " + mounted;
    }
    write(mnt);
    shell("umount " + quoted(mnt) + "; losetup -d " + device);
    return {};
}

}  // namespace

TEST(ExfatOracle, FsckPassesEveryBuiltVolume) {
    if (!have("fsck.exfat")) {
        GTEST_SKIP() << "fsck.exfat (exfatprogs) is not installed";
    }
    struct Geometry {
        std::uint32_t sectorShift;
        std::uint32_t clusterShift;
    } const geometries[] = {{9, 0}, {9, 3}, {12, 0}, {12, 3}, {9, 11}};
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(std::to_string(g.sectorShift) + "/" + std::to_string(g.clusterShift));
        ExfatImageLayout layout;
        layout.bytesPerSectorShift = g.sectorShift;
        layout.sectorsPerClusterShift = g.clusterShift;
        layout.label = "测试卡";
        ExfatImageBuilder b(layout);
        const Node docs = b.addDirectory(kRoot, "My documents");
        const Node chained = b.addDirectory(docs, "chained");
        b.setFragmented(chained);
        for (int i = 0; i < 40; ++i) b.addFile(chained, "报告 " + std::to_string(i) + ".doc", 100u * i);
        b.addFile(docs, std::string(255, 'n'), 1);
        const Node fragmented = b.addFile(kRoot, "fragmented.bin", 3 * b.clusterBytes());
        b.setFragmented(fragmented);
        const std::string path = tempPath("fsck-" + std::to_string(g.sectorShift) + "-" + std::to_string(g.clusterShift) + ".img");
        writeImageFile(path, b.build());
        int status = -1;
        const std::string out = shell("fsck.exfat -n " + quoted(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("clean"), std::string::npos) << out;
    }
}

TEST(ExfatOracle, VolumeWrittenByTheFuseDriver) {
    const std::string image = tempPath("fuse-exfat.img");
    // What is written: names of every kind, sizes, times (the driver stores
    // dates from 2100 on wrongly, so none are used).
    struct File {
        std::string path;
        std::uint64_t size;
        const char* time;      // as touch -d takes it, in UTC
        const char* expected;  // as the listing shows it
    };
    std::string longest;
    for (int i = 0; i < 255; ++i) longest += static_cast<char>('A' + i % 26);
    const std::vector<File> files = {
        {"notes 100%.txt", 5, "2006-03-03 03:03:04", "5 03-03-06   3:03"},
        {"My documents/深层/报告.doc", 70000, "2099-12-31 23:59:58", "70,000 12-31-99  23:59"},
        {"My documents/école.TXT", 0, "1980-01-01 00:00:00", "0 01-01-80   0:00"},
        {"My documents/" + longest, 12345, "2024-02-29 12:30:00", "12,345 02-29-24  12:30"},
        {"Ёлка ΣΟΦΙΑ ｆｕｌｌ.jpg", 4096, "2015-06-15 18:45:10", "4,096 06-15-15  18:45"},
    };
    const std::string why = writeThroughFuseDriver(image, "Kamera", [&](const std::string& mnt) {
        for (const File& f : files) {
            const std::string path = mnt + "/" + f.path;
            shell("mkdir -p " + quoted(path.substr(0, path.rfind('/'))) + " && head -c " + std::to_string(f.size) +
                  " /dev/zero > " + quoted(path) + " && TZ=UTC touch -d " + quoted(f.time) + " " + quoted(path));
        }
    });
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }

    const RunResult r = runVeska({"-charset=utf8", "-s", "-image=" + image});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::map<std::string, std::string> entries = listed(r.out);
    for (const File& f : files) {
        std::string path = "\\" + f.path;
        for (char& c : path) if (c == '/') c = '\\';
        const auto found = entries.find(path);
        ASSERT_NE(found, entries.end()) << path << "\n" << r.out;
        const std::string expected = f.expected;
        // Size, then the date and time columns.
        EXPECT_EQ(found->second.substr(0, found->second.find(' ')), expected.substr(0, expected.find(' '))) << path;
        EXPECT_EQ(found->second.substr(found->second.find(' ') + 1), expected.substr(expected.find(' ') + 1)) << path;
    }
    EXPECT_EQ(entries.at("\\My documents"), "<DIR>");
    EXPECT_NE(r.out.find(" Volume in drive C is Kamera     \n"), std::string::npos) << r.out;
    // Names are matched through the volume's own up-case table.
    const RunResult folded = runVeska({"-charset=utf8", "-s", "-image=" + image, "ёлка*"});
    EXPECT_NE(folded.out.find("Ёлка ΣΟΦΙΑ ｆｕｌｌ.jpg\n"), std::string::npos) << folded.out;

    if (have("fls")) {
        // The same paths as The Sleuth Kit's fls -r (its metadata files and
        // volume label left out).
        std::istringstream fls(shell("fls -r -p " + quoted(image) + " 2>/dev/null"));
        std::size_t paths = 0;
        for (std::string line; std::getline(fls, line);) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || line[0] == 'v' || line[0] == 'V' || line.find("$") != std::string::npos ||
                line.find("(Volume Label Entry)") != std::string::npos) {
                continue;
            }
            std::string path = "\\" + line.substr(tab + 1);
            for (char& c : path) if (c == '/') c = '\\';
            EXPECT_TRUE(entries.contains(path)) << path;
            ++paths;
        }
        EXPECT_EQ(paths, entries.size());
    }
    if (have("dump.exfat")) {
        // The free space from the bitmap, as dump.exfat counts it.
        const std::string dump = shell("dump.exfat " + quoted(image) + " 2>/dev/null");
        const auto field = [&](const std::string& name) {
            const std::size_t at = dump.find(name);
            return at == std::string::npos ? 0ull : std::stoull(dump.substr(dump.find_first_of("0123456789", at + name.size())));
        };
        const std::string freeText = std::to_string(field("Free Clusters:") * field("Cluster size:"));
        std::string digits;
        const std::size_t line = r.out.rfind(" dir(s) ");
        for (std::size_t i = line; i < r.out.size() && r.out[i] != '\n'; ++i) {
            if (r.out[i] >= '0' && r.out[i] <= '9') digits += r.out[i];
        }
        EXPECT_EQ(digits, freeText) << r.out.substr(line);
    }
}

TEST(ExfatOracle, DeletedThroughTheFuseDriver) {
    // A tree and a file written, then removed (rm -rf): veska -deleted -s
    // lists every deleted entry The Sleuth Kit's fls -rd finds, at the same
    // path, the deleted directories entered.
    if (!have("fls")) {
        GTEST_SKIP() << "needs The Sleuth Kit's fls";
    }
    const std::string image = tempPath("fuse-exfat-deleted.img");
    const std::string why = writeThroughFuseDriver(image, "", [](const std::string& mnt) {
        const std::string m = quoted(mnt);
        shell("cd " + m + " && mkdir -p 'Trip 2024/day two' && for f in 'Trip 2024/beach.jpg' 'Trip 2024/day two/照片 1.png' "
              "'Trip 2024/day two/notes.txt' keep.txt 'gone file.txt'; do echo data > \"$f\"; done && sync && "
              "rm -rf 'Trip 2024' 'gone file.txt'");
    });
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    const RunResult r = runVeska({"-charset=utf8", "-deleted", "-s", "-image=" + image});
    EXPECT_EQ(r.status, 0) << r.out;
    std::string shown = r.out;
    for (std::size_t at; (at = shown.find(" (deleted)\n")) != std::string::npos;) shown.replace(at, 10, "\n");
    const std::map<std::string, std::string> entries = listed(shown);
    std::istringstream fls(shell("fls -rd " + quoted(image) + " 2>/dev/null"));
    std::size_t paths = 0;
    for (std::string line; std::getline(fls, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find("$") != std::string::npos) continue;
        std::string path = "\\" + line.substr(tab + 1);
        for (char& c : path) if (c == '/') c = '\\';
        EXPECT_TRUE(entries.contains(path)) << path << "\n" << r.out;
        EXPECT_NE(r.out.find(path.substr(path.rfind('\\') + 1) + " (deleted)\n"), std::string::npos) << path;
        ++paths;
    }
    EXPECT_EQ(paths, 6u);  // two directories, four files
    EXPECT_NE(r.out.find("Total files listed:\n         1 file(s)              5 bytes\n"), std::string::npos) << r.out;
}
