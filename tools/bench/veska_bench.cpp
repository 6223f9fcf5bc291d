// The benchmark: builds the benchmark volumes, lists each with `veska -s`
// (output to a file and to /dev/null) several times, and, where mtools is
// installed, with `mdir -/ -a -i IMG ::/` in the same run, alternating.
// Reports median wall and CPU time, peak memory, the veska/mdir ratio and the
// sector reads of one listing (counted in-process over the same image).
//
// Usage: veska_bench --veska PATH [--dir DIR] [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/output.h"
#include "bench_volumes.h"
#include "cli/run.h"
#include "disk/file_disk.h"
#include "fat/boot_sector.h"
#include "fat_image_builder.h"
#include "scripted_console.h"

namespace {

struct Sample {
    double wall;
    double cpu;
    long maxRssKb;
};

// posix_spawn, not fork: a forked child would start with the benchmark's own
// memory counted in its peak.
Sample runOnce(const std::vector<std::string>& argv, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no terminal: nothing waits for keys
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) {
        return Sample{0, 0, 0};
    }
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    return Sample{wall, cpu, usage.ru_maxrss};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Counts {
    std::map<std::uint64_t, unsigned> reads;
    unsigned long total = 0;
};

// A disk that counts every sector read, for the in-process count.
class CountingDisk : public DiskBacking {
public:
    CountingDisk(int fd, Counts& counts) : file_(fd), counts_(counts) {}
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override {
        ++counts_.reads[sector];
        ++counts_.total;
        return file_.readSector(sector, dst);
    }

private:
    FileDisk file_;
    Counts& counts_;
};

struct ReadCount {
    unsigned long total;
    std::size_t distinct;
    unsigned mostFat;        ///< most reads of one FAT sector
    unsigned mostDirectory;  ///< most reads of one sector outside the FATs
};

ReadCount countSectorReads(const std::string& image) {
    Counts counts;
    std::string a0 = "veska", a1 = "-s";
    char* argv[] = {a0.data(), a1.data()};
    {
        Output discard(nullptr);
        NullConsole console;
        RunState run(discard, console);
        run.drives.attach('C', std::make_unique<CountingDisk>(open(image.c_str(), O_RDONLY), counts));
        runProgram(run, 2, argv);
    }
    std::uint8_t boot[512] = {};
    FileDisk(open(image.c_str(), O_RDONLY)).readSector(0, boot);
    const FatGeometry g = computeGeometry(boot).value_or(FatGeometry());
    unsigned mostFat = 0, mostDirectory = 0;
    for (const auto& r : counts.reads) {
        const bool fat = r.first >= g.reservedSectors && r.first < g.rootDirectoryStart;
        unsigned& most = fat ? mostFat : mostDirectory;
        most = std::max(most, r.second);
    }
    return ReadCount{counts.total, counts.reads.size(), mostFat, mostDirectory};
}

// Runs work in a forked child and returns what it wrote, so that the memory
// the work takes never counts in the peak of the programs measured later (a
// spawned program starts with the peak of the process that spawned it).
template <typename Work>
std::string inChild(Work work) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string result = work();
        const ssize_t ignored = write(fds[1], result.data(), result.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

bool haveMdir() { return std::system("command -v mdir >/dev/null 2>&1") == 0; }

}  // namespace

int main(int argc, char** argv) {
    std::string veska;
    std::string dir = "bench-volumes";
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--veska") veska = argv[i + 1];
        else if (opt == "--dir") dir = argv[i + 1];
        else if (opt == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (veska.empty()) {
        std::fprintf(stderr, "usage: %s --veska PATH [--dir DIR] [--runs N]\n", argv[0]);
        return 2;
    }
    mkdir(dir.c_str(), 0755);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    const bool mdir = haveMdir();
    std::printf("| volume | veska -s > file | veska -s > /dev/null | CPU | peak memory | mdir > /dev/null | veska/mdir | sector reads (distinct; most of one directory sector; of one FAT sector) |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const BenchVolume& v : benchVolumes()) {
        const std::string image = dir + "/" + v.name;
        struct stat st;
        if (stat(image.c_str(), &st) != 0) {
            inChild([&] {
                writeImageFile(image, v.build());
                return std::string();
            });
        }
        const std::vector<std::string> veskaArgs = {veska, "-image=" + image, "-s"};
        const std::vector<std::string> mdirArgs = {"mdir", "-/", "-a", "-i", image, "::/"};
        std::vector<double> toFile, toNull, cpu, mdirNull;
        long rss = 0;  // per volume
        for (int r = 0; r < runs; ++r) {
            const Sample f = runOnce(veskaArgs, dir + "/listing.txt");
            const Sample n = runOnce(veskaArgs, "/dev/null");
            toFile.push_back(f.wall);
            toNull.push_back(n.wall);
            cpu.push_back(n.cpu);
            rss = std::max({rss, f.maxRssKb, n.maxRssKb});
            if (mdir) mdirNull.push_back(runOnce(mdirArgs, "/dev/null").wall);
        }
        const std::string readText = inChild([&] {
            const ReadCount r = countSectorReads(image);
            char text[96];
            std::snprintf(text, sizeof text, "%lu (%zu; %u; %u)", r.total, r.distinct, r.mostDirectory, r.mostFat);
            return std::string(text);
        });
        char mdirText[64] = "not installed";
        char ratio[64] = "-";
        if (mdir) {
            std::snprintf(mdirText, sizeof mdirText, "%.3f s", median(mdirNull));
            std::snprintf(ratio, sizeof ratio, "%.2f", median(toNull) / median(mdirNull));
        }
        std::printf("| %s | %.3f s | %.3f s | %.3f s | %.1f MB | %s | %s | %s |\n", v.description.c_str(),
                    median(toFile), median(toNull), median(cpu), rss / 1024.0, mdirText, ratio,
                    readText.c_str());
        std::fflush(stdout);
    }
    return 0;
}
