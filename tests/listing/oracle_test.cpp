// A second oracle where dosfstools and mtools are installed: volumes made by
// mkfs.fat and filled by mcopy list the same paths and free space in veska
// as in mdir. Skipped when the tools are missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string digitsOnly(const std::string& s) {
    std::string d;
    for (char c : s) if (c >= '0' && c <= '9') d += c;
    return d;
}

// The paths of a recursive veska listing: "Directory of C:\X" headers and the
// names after them (the long name, or the 8.3 name), "." and ".." left out.
std::set<std::string> veskaPaths(const std::string& listing, std::string& freeBytes, char drive = 'C') {
    std::set<std::string> paths;
    std::istringstream in(listing);
    std::string dir;
    const std::string header = std::string("Directory of ") + drive + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(header, 0) == 0) {
            dir = line.substr(15);
            for (char& c : dir) if (c == '\\') c = '/';
            if (dir == "/") dir.clear();
        } else if (line.size() > 44 && line[8] == ' ' && line[12] == ' ' && line[40] == ':') {
            const std::string name = line.substr(44);
            if (name != "." && name != "..") paths.insert(upper(dir + "/" + name));
        } else if (line.find("bytes free") != std::string::npos) {
            freeBytes = digitsOnly(line.substr(line.find("dir(s)") + 6));
        }
    }
    return paths;
}

// The paths mdir lists of an mtools image ("file.img" or "disk.img@@offset").
std::set<std::string> mdirPaths(const std::string& image, std::string& freeBytes) {
    std::set<std::string> expected;
    std::istringstream mdir(run("mdir -/ -b -i '" + image + "' ::/"));
    for (std::string line; std::getline(mdir, line);) {
        if (line.rfind("::", 0) != 0) continue;
        std::string path = line.substr(2);
        if (!path.empty() && path.back() == '/') path.pop_back();
        expected.insert(upper(path));
    }
    freeBytes = digitsOnly(run("mdir -i '" + image + "' ::/ | grep 'bytes free'"));
    return expected;
}

// A folder of files with long names, nested, to copy onto volumes; each test
// has its own (tests run side by side).
std::string oracleFiles(const std::string& name) {
    const std::string src = tempPath("oracle-src-" + name);
    run("rm -rf '" + src + "' && mkdir -p '" + src + "/Sub Dir/deeper/more' '" + src + "/EMPTY'");
    run("echo hello > '" + src + "/Read Me First.txt'; echo yy > '" + src + "/SHORT.TXT'; "
        "echo z > '" + src + "/Sub Dir/A file with a rather long name indeed.text'; "
        "echo 1 > '" + src + "/Sub Dir/deeper/more/Mixed Case.Name.txt'; echo 22 > '" + src + "/noext'");
    return src;
}

// veska lists every path mdir lists, with mdir's free space: the volume of
// mtoolsImage, as drive letter of what args name.
void expectListsLikeMdir(const std::string& mtoolsImage, std::vector<std::string> args, char letter) {
    std::string mdirFree;
    const std::set<std::string> expected = mdirPaths(mtoolsImage, mdirFree);
    ASSERT_GE(expected.size(), 4u) << mtoolsImage;
    args.push_back("-s");
    args.push_back(std::string(1, letter) + ":\\");
    const RunResult r = runVeska(args);
    std::string veskaFree;
    EXPECT_EQ(veskaPaths(r.out, veskaFree, letter), expected) << r.out;
    EXPECT_EQ(veskaFree, mdirFree);
    EXPECT_EQ(r.status, 0);
}

bool haveTools() { return have("mkfs.fat") && have("mcopy") && have("mdir"); }

}  // namespace

TEST(Oracle, MkfsAndMcopyVolumesListLikeMdir) {
    if (!haveTools()) {
        GTEST_SKIP() << "dosfstools or mtools not installed";
    }
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    const std::string src = oracleFiles("volumes");
    struct Case {
        const char* type;
        const char* sectorSize;
        const char* kilobytes;
    };
    // Every FAT type with every logical sector size veska reads.
    const Case cases[] = {
        {"12", "512", "1440"},   {"16", "512", "20480"},   {"32", "512", "70000"},
        {"12", "1024", "4096"},  {"16", "1024", "40960"},  {"32", "1024", "140000"},
        {"12", "2048", "8192"},  {"16", "2048", "81920"},  {"32", "2048", "280000"},
        {"12", "4096", "8192"},  {"16", "4096", "163840"}, {"32", "4096", "560000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("FAT") + c.type + ", " + c.sectorSize + "-byte sectors");
        const std::string image = tempPath(std::string("oracle") + c.type + "-" + c.sectorSize + ".img");
        remove(image.c_str());
        run(std::string("mkfs.fat -C -F ") + c.type + " -S " + c.sectorSize + " -s 1 -n ORACLE '" + image + "' " +
            c.kilobytes + " >/dev/null 2>&1");
        run("mcopy -s -i '" + image + "' '" + src + "'/* ::/ 2>&1");
        expectListsLikeMdir(image, {"-image=" + image}, 'C');
    }
}

TEST(Oracle, PartitionedDisksFromSfdiskListLikeMdirPerPartition) {
    if (!haveTools() || !have("sfdisk")) {
        GTEST_SKIP() << "dosfstools, mtools or fdisk not installed";
    }
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    const std::string src = oracleFiles("disks");
    for (const std::string label : {"dos", "gpt"}) {
        SCOPED_TRACE(label);
        const std::string disk = tempPath("oracle-" + label + "-disk.img");
        remove(disk.c_str());
        run("truncate -s 120M '" + disk + "'");
        // A FAT16 partition, a Linux one, a FAT32 one (on MBR, logical).
        const std::string script =
            label == "dos" ? "label: dos\nstart=2048, size=40960, type=6\nstart=43008, size=8192, type=83\n"
                             "start=53248, type=5\nstart=55296, size=180224, type=c\n"
                           : "label: gpt\nstart=2048, size=40960, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                             "start=43008, size=8192, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n"
                             "start=55296, size=180224, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n";
        run("printf '" + script + "' | sfdisk -q '" + disk + "' >/dev/null 2>&1");
        run("mkfs.fat -F 16 --offset 2048 -n FIRST '" + disk + "' 20480 >/dev/null 2>&1");
        run("mkfs.fat -F 32 --offset 55296 -n SECOND '" + disk + "' 90112 >/dev/null 2>&1");
        run("mcopy -s -i '" + disk + "@@1048576' '" + src + "'/* ::/ 2>&1");
        run("mcopy -s -i '" + disk + "@@" + std::to_string(55296ull * 512) + "' '" + src + "'/Sub* ::/ 2>&1");
        expectListsLikeMdir(disk + "@@1048576", {"-image=" + disk}, 'C');
        expectListsLikeMdir(disk + "@@" + std::to_string(55296ull * 512), {"-image=" + disk}, 'D');
    }
}

// mkfs.fat -F 32 on 256 MB with 4 KB clusters makes fewer clusters than
// FAT32's count asks for (it warns and makes it anyway; mtools and The
// Sleuth Kit refuse it, fsck.fat checks it as FAT32): veska reads it as
// FAT32, with its label, serial and the free space fsck.fat counts.
TEST(Oracle, Fat32WithFewClustersFromMkfsIsFat32) {
    if (!have("mkfs.fat") || !have("fsck.fat")) {
        GTEST_SKIP() << "dosfstools not installed";
    }
    const std::string image = tempPath("oracle-few-clusters.img");
    remove(image.c_str());
    run("mkfs.fat -C -F 32 -s 8 -i 12345678 -n SMALLCARD '" + image + "' 262144 >/dev/null 2>&1");
    // "IMG: 1 files, 1/65404 clusters"
    const std::string fsck = run("fsck.fat -n '" + image + "' 2>/dev/null");
    const std::size_t slash = fsck.find('/', fsck.find("files, "));
    ASSERT_NE(slash, std::string::npos) << fsck;
    const unsigned long used = std::stoul(fsck.substr(fsck.find("files, ") + 7));
    const unsigned long clusters = std::stoul(fsck.substr(slash + 1));
    ASSERT_LT(clusters, 65525u);

    const RunResult screen = runVeska({image});
    EXPECT_NE(screen.out.find(" Volume in drive C is SMALLCARD  \n"), std::string::npos) << screen.out;
    EXPECT_NE(screen.out.find(" Volume Serial Number is 1234-5678\n"), std::string::npos) << screen.out;
    const RunResult json = runVeska({image, "-json"});
    EXPECT_NE(json.out.find("\"file_system\":\"FAT32\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"clusters\":" + std::to_string(clusters) + ","), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"free_bytes\":" + std::to_string((clusters - used) * 4096) + ","), std::string::npos)
        << json.out;
    const RunResult verbose = runVeska({image, "-verbose"});
    EXPECT_NE(verbose.out.find("## FAT32 by its layout"), std::string::npos) << verbose.out;
}
