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
std::set<std::string> veskaPaths(const std::string& listing, std::string& freeBytes) {
    std::set<std::string> paths;
    std::istringstream in(listing);
    std::string dir;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Directory of C:", 0) == 0) {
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

}  // namespace

TEST(Oracle, MkfsAndMcopyVolumesListLikeMdir) {
    if (!have("mkfs.fat") || !have("mcopy") || !have("mdir")) {
        GTEST_SKIP() << "dosfstools or mtools not installed";
    }
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    const std::string src = tempPath("oracle-src");
    run("rm -rf '" + src + "' && mkdir -p '" + src + "/Sub Dir/deeper/more' '" + src + "/EMPTY'");
    run("echo hello > '" + src + "/Read Me First.txt'; echo yy > '" + src + "/SHORT.TXT'; "
        "echo z > '" + src + "/Sub Dir/A file with a rather long name indeed.text'; "
        "echo 1 > '" + src + "/Sub Dir/deeper/more/Mixed Case.Name.txt'; echo 22 > '" + src + "/noext'");
    for (const char* type : {"12", "16", "32"}) {
        SCOPED_TRACE(type);
        const std::string image = tempPath(std::string("oracle") + type + ".img");
        const char* blocks = std::string(type) == "12" ? "1440" : std::string(type) == "16" ? "20480" : "70000";
        remove(image.c_str());
        run(std::string("mkfs.fat -C -F ") + type + " -n ORACLE '" + image + "' " + blocks + " >/dev/null 2>&1");
        run("mcopy -s -i '" + image + "' '" + src + "'/* ::/ 2>&1");
        std::set<std::string> expected;
        std::istringstream mdir(run("mdir -/ -b -i '" + image + "' ::/"));
        for (std::string line; std::getline(mdir, line);) {
            if (line.rfind("::", 0) != 0) continue;
            std::string path = line.substr(2);
            if (!path.empty() && path.back() == '/') path.pop_back();
            expected.insert(upper(path));
        }
        const std::string mdirFree = digitsOnly(run("mdir -i '" + image + "' ::/ | grep 'bytes free'"));
        const RunResult r = runVeska({"-image=" + image, "-s"});
        std::string veskaFree;
        const std::set<std::string> actual = veskaPaths(r.out, veskaFree);
        EXPECT_EQ(actual, expected) << r.out;
        EXPECT_EQ(veskaFree, mdirFree);
        EXPECT_EQ(r.status, 0);
    }
}
