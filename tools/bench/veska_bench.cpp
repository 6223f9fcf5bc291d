// The benchmark: builds the benchmark volumes, lists each with `veska -s`
// (output to a file and to /dev/null) several times, and, where mtools is
// installed, with `mdir -/ -a -i IMG ::/` in the same run, alternating (the
// exFAT volume with The Sleuth Kit's `fls -r -p IMG`, where installed).
// Reports median wall and CPU time, peak memory, the veska/peer ratio, the
// bytes one listing read (the program's own count, in-process over the same
// image) against the bytes it needs, and for the 2 TB volume the free-space
// scan against cat of its FAT; then how the listing scales from 100,000 to
// 1,000,000 files, and exFAT's time per entry against FAT32's; then the
// tree in containers and compressed files. --containers: that last part only.
//
// Usage: veska_bench --veska PATH [--dir DIR] [--runs N] [--containers]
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
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/little_endian.h"
#include "base/output.h"
#include "bench_volumes.h"
#include "cli/run.h"
#include "disk/file_disk.h"
#include "exfat/boot_region.h"
#include "fat/boot_sector.h"
#include "mount/disk_volumes.h"
#include "scripted_console.h"

namespace {

struct Sample {
    double wall;
    double cpu;
    long maxRssKb;
    int exitStatus = -1;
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
    return Sample{wall, cpu, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// What one listing read, by the program's own count: the bytes its reads of
// the image returned and their system calls (FileDisk counts both; a test
// checks the count against strace).
struct ReadCount {
    std::uint64_t bytes = 0;
    std::uint64_t calls = 0;
};

ReadCount countReads(const std::vector<std::string>& args) {
    std::vector<std::string> texts = {"veska"};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    Output discard(nullptr);
    NullConsole console;
    RunState run(discard, console);
    runProgram(run, static_cast<int>(argv.size()), argv.data());
    ReadCount count;
    for (const ImageDisk& image : run.images) {
        if (const auto* file = dynamic_cast<const FileDisk*>(image.disk.get())) {
            count.bytes += file->bytesRead();
            count.calls += file->readCalls();
        }
    }
    return count;
}

// The bytes a recursive listing cannot do without: the first FAT whole and
// every cluster of every directory reachable from the root (the fixed root
// of FAT12/16 included), found by a walk of its own over the image.
std::uint64_t bytesNeeded(const std::string& image) {
    const int fd = open(image.c_str(), O_RDONLY);
    std::uint8_t boot[512] = {};
    if (fd < 0 || pread(fd, boot, sizeof boot, 0) != 512) {
        if (fd >= 0) close(fd);
        return 0;
    }
    const FatGeometry g = computeGeometry(boot).value_or(FatGeometry());
    const std::uint64_t bps = 512ull * g.unitsPerSector;
    const std::uint64_t fatBytes = g.sectorsPerFat * bps;
    std::vector<std::uint8_t> fat(fatBytes + 4, 0);
    if (pread(fd, fat.data(), fatBytes, static_cast<off_t>(g.reservedSectors * bps)) < 0) {
        close(fd);
        return 0;
    }
    const std::uint64_t clusterBytes = g.sectorsPerCluster * bps;
    const std::uint32_t last = g.clusterCount + 1;
    auto next = [&](std::uint32_t n) {
        return decodeFatEntry(g.fatType, n, fat.data() + fatEntryOffset(g.fatType, n));
    };
    std::vector<bool> seen(static_cast<std::size_t>(last) + 1, false);
    std::uint64_t needed = fatBytes;
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> pending;
    // The fixed root: read whole, walked like any directory.
    auto walk = [&](const std::uint8_t* slots, std::size_t bytes) {
        for (std::size_t at = 0; at + 32 <= bytes && slots[at] != 0; at += 32) {
            const std::uint8_t* e = slots + at;
            if (e[0] == 0xE5 || (e[11] & 0x0F) == 0x0F || (e[11] & 0x18) != 0x10 || e[0] == '.') continue;
            const std::uint32_t c = static_cast<std::uint32_t>(e[26] | e[27] << 8 | e[20] << 16 | e[21] << 24);
            if (c >= 2 && c <= last && !seen[c]) pending.push_back(c);
        }
    };
    if (g.fatType != FatType::fat32) {
        const std::uint64_t rootBytes = g.rootEntries * 32ull;
        data.resize(rootBytes);
        needed += rootBytes;
        if (pread(fd, data.data(), rootBytes, static_cast<off_t>(g.rootDirectoryStart * bps)) > 0) {
            walk(data.data(), rootBytes);
        }
    } else {
        pending.push_back(g.rootCluster);
    }
    while (!pending.empty()) {
        std::uint32_t c = pending.back();
        pending.pop_back();
        data.clear();
        for (; c >= 2 && c <= last && !seen[c]; c = next(c)) {
            seen[c] = true;
            needed += clusterBytes;
            const std::size_t at = data.size();
            data.resize(at + clusterBytes);
            const std::uint64_t offset = (g.firstDataSector + std::uint64_t{c - 2} * g.sectorsPerCluster) * bps;
            if (pread(fd, data.data() + at, clusterBytes, static_cast<off_t>(offset)) < 0) break;
        }
        walk(data.data(), data.size());
    }
    close(fd);
    return needed;
}

// The same for exFAT: the allocation bitmap and every cluster of every
// directory reachable from the root (a chain through the FAT, or clusters
// side by side for DataLength), found by a walk of its own.
std::uint64_t exfatBytesNeeded(const std::string& image) {
    const int fd = open(image.c_str(), O_RDONLY);
    std::uint8_t boot[512] = {};
    if (fd < 0 || pread(fd, boot, sizeof boot, 0) != 512) {
        if (fd >= 0) close(fd);
        return 0;
    }
    const std::optional<ExfatLayout> l = parseExfatBootSector(boot);
    if (!l) {
        close(fd);
        return 0;
    }
    const std::uint64_t clusterBytes = l->clusterBytes();
    const auto offsetOf = [&](std::uint32_t c) { return l->clusterUnit(c) * 512; };
    const auto next = [&](std::uint32_t c) {
        std::uint8_t e[4] = {};
        if (pread(fd, e, 4, static_cast<off_t>(l->fatUnit() * 512 + std::uint64_t{c} * 4)) != 4) return 0u;
        const std::uint32_t v = load32(e);
        return l->validCluster(v) ? v : 0u;
    };
    std::uint64_t needed = 0;
    std::vector<std::tuple<std::uint32_t, bool, std::uint64_t>> pending = {{l->rootCluster, false, 0}};
    std::vector<std::uint8_t> data;
    while (!pending.empty()) {
        const auto [first, contiguous, length] = pending.back();
        pending.pop_back();
        data.clear();
        const std::uint64_t count = contiguous ? (length + clusterBytes - 1) / clusterBytes : UINT64_MAX;
        std::uint32_t c = first;
        for (std::uint64_t k = 0; k < count && l->validCluster(c) && k < l->clusterCount; ++k) {
            const std::size_t at = data.size();
            data.resize(at + clusterBytes);
            needed += clusterBytes;
            if (pread(fd, data.data() + at, clusterBytes, static_cast<off_t>(offsetOf(c))) < 0) break;
            c = contiguous ? c + 1 : next(c);
        }
        for (std::size_t at = 0; at + 64 <= data.size() && data[at] != 0; at += 32) {
            const std::uint8_t* e = data.data() + at;
            if (e[0] == 0x81 && first == l->rootCluster) {
                needed += load64(e + 24);
            } else if (e[0] == 0x85 && (load16(e + 4) & 0x10) != 0 && e[32] == 0xC0) {
                pending.emplace_back(load32(e + 32 + 20), (e[33] & 2) != 0, load64(e + 32 + 24));
            }
        }
    }
    close(fd);
    return needed;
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

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// The FAT's place in the image: the byte range `cat` reads for comparison.
std::pair<std::uint64_t, std::uint64_t> fatRange(const std::string& image) {
    std::uint8_t boot[512] = {};
    const int fd = open(image.c_str(), O_RDONLY);
    const bool read = fd >= 0 && pread(fd, boot, sizeof boot, 0) == 512;
    if (fd >= 0) close(fd);
    const FatGeometry g = read ? computeGeometry(boot).value_or(FatGeometry()) : FatGeometry();
    const std::uint64_t bps = 512ull * g.unitsPerSector;
    return {g.reservedSectors * bps, g.sectorsPerFat * bps};
}

// The tree of (a), and the same tree spread across its image (k), in each
// container and compressed form: veska -s on each against veska -s on the
// raw image (containers) or against decompressing the whole file to
// /dev/null with the format's own tool (compressed forms), CPU time, with
// peak memory.
void containerRows(const std::string& veska, const std::string& dir, int runs) {
    struct Form {
        const char* name;
        const char* suffix;
        const char* make;        ///< sh script making $OUT from $RAW
        const char* decompress;  ///< the tool's own decompression of $OUT, or null for a container
        const char* tool;
    };
    const Form forms[] = {
        {"VHD dynamic", ".vhd", "qemu-img convert -f raw -O vpc -o subformat=dynamic \"$RAW\" \"$OUT\"", nullptr, "qemu-img"},
        {"VHDX dynamic", ".vhdx", "qemu-img convert -f raw -O vhdx \"$RAW\" \"$OUT\"", nullptr, "qemu-img"},
        {"VDI dynamic", ".vdi", "qemu-img convert -f raw -O vdi \"$RAW\" \"$OUT\"", nullptr, "qemu-img"},
        {"qcow2", ".qcow2", "qemu-img convert -f raw -O qcow2 \"$RAW\" \"$OUT\"", nullptr, "qemu-img"},
        {"qcow2 -c (compressed clusters)", ".c.qcow2", "qemu-img convert -c -f raw -O qcow2 \"$RAW\" \"$OUT\"", nullptr,
         "qemu-img"},
        {"VMDK monolithicSparse", ".vmdk", "qemu-img convert -f raw -O vmdk \"$RAW\" \"$OUT\"", nullptr, "qemu-img"},
        {"VMDK streamOptimized", ".so.vmdk",
         "qemu-img convert -f raw -O vmdk -o subformat=streamOptimized \"$RAW\" \"$OUT\"", nullptr, "qemu-img"},
        {"E01 (ewfacquire, fast)", ".E01", "ewfacquire -u -q -c fast -t \"${OUT%.E01}\" \"$RAW\" >/dev/null", nullptr,
         "ewfacquire"},
        {"split raw (split -b 32M)", ".001",
         "split -b 32M -d -a 3 --numeric-suffixes=1 \"$RAW\" \"${OUT%.001}.\"", nullptr, "split"},
        {"gzip", ".gz", "gzip -c \"$RAW\" > \"$OUT\"", "gzip -dc \"$OUT\"", "gzip"},
        {"xz -T1 (one block)", ".xz", "xz -T1 -c \"$RAW\" > \"$OUT\"", "xz -dc \"$OUT\"", "xz"},
        {"xz -T2 (blocks)", ".t2.xz", "xz -T2 -c \"$RAW\" > \"$OUT\"", "xz -dc \"$OUT\"", "xz"},
        {"zstd", ".zst", "zstd -q -c \"$RAW\" > \"$OUT\"", "zstd -dc \"$OUT\"", "zstd"},
        {"bzip2", ".bz2", "bzip2 -c \"$RAW\" > \"$OUT\"", "bzip2 -dc \"$OUT\"", "bzip2"},
    };
    std::printf("\n| image | form | veska -s CPU | peak memory | listing | against | its CPU | ratio |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const char* base : {"a-fat32-tree-100k.img", "k-fat32-tree-spread.img"}) {
        const std::string raw = dir + "/" + base;
        const auto cpuOf = [&](const std::vector<std::string>& argv, long* rss) {
            std::vector<double> cpu;
            for (int r = 0; r < runs; ++r) {
                const Sample s = runOnce(argv, "/dev/null");
                cpu.push_back(s.cpu);
                if (rss != nullptr) *rss = std::max(*rss, s.maxRssKb);
            }
            return median(cpu);
        };
        long rawRss = 0;
        const double rawCpu = cpuOf({veska, raw, "-s"}, &rawRss);
        const std::string rawListing = dir + "/listing-raw.txt";
        runOnce({veska, raw, "-s"}, rawListing);
        std::printf("| %s | raw | %.3f s | %.1f MB | | | | |\n", base, rawCpu, rawRss / 1024.0);
        for (const Form& f : forms) {
            if (!have(f.tool)) {
                continue;
            }
            const std::string path = raw + f.suffix;
            const std::string env = "RAW='" + raw + "' OUT='" + path + "'; ";
            struct stat st;
            if (stat(path.c_str(), &st) != 0) {
                runOnce({"sh", "-c", env + f.make}, "/dev/null");
            }
            long rss = 0;
            const double cpu = cpuOf({veska, path, "-s"}, &rss);
            // The listing byte for byte as the raw image's.
            const std::string listing = dir + "/listing-form.txt";
            runOnce({veska, path, "-s"}, listing);
            const bool same = runOnce({"cmp", "-s", rawListing, listing}, "/dev/null").exitStatus == 0;
            if (f.decompress == nullptr) {
                std::printf("| %s | %s | %.3f s | %.1f MB | %s | raw | %.3f s | %.2f |\n", base, f.name, cpu, rss / 1024.0,
                            same ? "same" : "DIFFERS", rawCpu, cpu / rawCpu);
            } else {
                const double tool = cpuOf({"sh", "-c", env + f.decompress + " > /dev/null"}, nullptr);
                std::printf("| %s | %s | %.3f s | %.1f MB | %s | %s | %.3f s | %.2f (bound: %.2f) |\n", base, f.name, cpu,
                            rss / 1024.0, same ? "same" : "DIFFERS", f.decompress, tool, cpu / tool,
                            (1.2 * tool + 0.1) / tool);
            }
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string veska;
    std::string dir = "bench-volumes";
    int runs = 5;
    bool containersOnly = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--containers") {
            containersOnly = true;
            --i;  // a flag without a value
            continue;
        }
        if (i + 1 >= argc) break;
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
    setenv("LC_ALL", "C", 1);  // names in GBK, as the listings compared byte for byte
    const bool haveMdir = have("mdir");
    const bool haveFls = have("fls");
    if (!containersOnly) std::printf("| volume | veska -s > file | veska -s > /dev/null | CPU | peak memory | peer > /dev/null (mdir; fls -r for exFAT) | veska/peer "
                "| bytes read (system calls) | bytes needed | read/needed |\n");
    if (!containersOnly) std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    std::map<std::string, double> listingTime;
    std::vector<std::string> scans;
    for (const BenchVolume& v : benchVolumes()) {
        const std::string image = dir + "/" + v.name;
        struct stat st;
        if (stat(image.c_str(), &st) != 0) {
            inChild([&] {
                v.write(image);
                return std::string();
            });
        }
        if (v.sortingOnly || containersOnly) {
            continue;
        }
        const std::vector<std::string> veskaArgs = {veska, "-image=" + image, "-s"};
        // The peer: mdir, or for exFAT The Sleuth Kit's fls (mdir reads no exFAT).
        const std::vector<std::string> mdirArgs = v.exfat ? std::vector<std::string>{"fls", "-r", "-p", image}
                                                          : std::vector<std::string>{"mdir", "-/", "-a", "-i", image, "::/"};
        std::vector<double> toFile, toNull, cpu, mdirNull;
        const bool mdir = v.exfat ? haveFls : haveMdir;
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
        listingTime[v.name] = median(toNull);
        const std::string readText = inChild([&] {
            const ReadCount r = countReads({"-image=" + image, "-s"});
            const std::uint64_t needed = v.exfat ? exfatBytesNeeded(image) : bytesNeeded(image);
            char text[160];
            std::snprintf(text, sizeof text, "%s (%llu) | %s | %.2f", megabytes(r.bytes).c_str(),
                          static_cast<unsigned long long>(r.calls), megabytes(needed).c_str(),
                          needed == 0 ? 0.0 : static_cast<double>(r.bytes) / static_cast<double>(needed));
            return std::string(text);
        });
        char mdirText[64] = "not installed";
        char ratio[64] = "-";
        if (mdir) {
            std::snprintf(mdirText, sizeof mdirText, "%.3f s", median(mdirNull));
            std::snprintf(ratio, sizeof ratio, "%.2f", median(toNull) / median(mdirNull));
        }
        std::printf("| %s | %.3f s | %.3f s | %.3f s | %.1f MB | %s | %s | %s |\n", v.description.c_str(),
                    median(toFile), median(toNull), median(cpu), rss / 1024.0, mdirText, ratio, readText.c_str());
        std::fflush(stdout);
        if (v.freeSpaceScan) {
            // The listing of the root is little more than the scan; cat of the
            // FAT's bytes (dd in cat's 128 KB reads) is what reading them costs.
            const auto [offset, length] = fatRange(image);
            const std::vector<std::string> plain = {veska, "-image=" + image};
            const std::vector<std::string> cat = {"dd", "if=" + image, "of=/dev/null", "bs=128K",
                                                  "iflag=skip_bytes,count_bytes", std::string("skip=").append(std::to_string(offset)),
                                                  std::string("count=").append(std::to_string(length)), "status=none"};
            std::vector<double> scanTimes, catTimes;
            runOnce(cat, "/dev/null");  // both warm
            for (int r = 0; r < runs; ++r) {
                scanTimes.push_back(runOnce(plain, "/dev/null").wall);
                catTimes.push_back(runOnce(cat, "/dev/null").wall);
            }
            char text[256];
            std::snprintf(text, sizeof text, "| %s | %s | %.3f s | %.3f s | %.2f |", v.description.c_str(),
                          megabytes(length).c_str(), median(scanTimes), median(catTimes),
                          median(scanTimes) / median(catTimes));
            scans.push_back(text);
        }
    }
    if (containersOnly) {
        containerRows(veska, dir, runs);
        return 0;
    }
    if (!scans.empty()) {
        std::printf("\n| free-space scan | FAT | veska (listing of the root) | cat of the FAT | veska/cat |\n");
        std::printf("|---|---|---|---|---|\n");
        for (const std::string& line : scans) std::printf("%s\n", line.c_str());
    }
    const double tree = listingTime["a-fat32-tree-100k.img"];
    const double millionFiles = listingTime["e-fat32-million.img"];
    if (tree > 0 && millionFiles > 0) {
        std::printf("\n1,000,000 files against 100,000: %.1f times the time\n", millionFiles / tree);
    }
    // The listing for scripts, sorted, and with the deleted entries, against
    // the plain listing, on the 100,000 files (and on them with deleted
    // entries and directories); sorting one directory of a million files,
    // and one of 256 MB of deleted sets.
    struct Pass {
        std::vector<std::string> options;
        std::vector<std::string> baseline;
        const char* image;
    };
    const Pass passes[] = {{{"-json"}, {}, "a-fat32-tree-100k.img"},
                           {{"-o:n"}, {}, "a-fat32-tree-100k.img"},
                           {{"-deleted"}, {}, "a-fat32-tree-100k.img"},
                           {{"-deleted"}, {}, "h-fat32-tree-deleted.img"},
                           {{"-o:n"}, {}, "i-exfat-flat-million.img"},
                           {{"-o:s"}, {}, "i-exfat-flat-million.img"},
                           {{"-deleted", "-o:n"}, {"-deleted"}, "j-exfat-deleted-256mb.img"}};
    const auto spelled = [](const std::vector<std::string>& options) {
        std::string text = "-s";
        for (const std::string& o : options) text += " " + o;
        return text;
    };
    bool first = true;
    for (const Pass& pass : passes) {
        const std::string image = dir + "/" + pass.image;
        std::vector<std::string> plainArgs = {veska, "-image=" + image, "-s"};
        plainArgs.insert(plainArgs.end(), pass.baseline.begin(), pass.baseline.end());
        std::vector<std::string> otherArgs = {veska, "-image=" + image, "-s"};
        otherArgs.insert(otherArgs.end(), pass.options.begin(), pass.options.end());
        std::vector<double> plain, other;
        long plainRss = 0, otherRss = 0;
        for (int r = 0; r < runs; ++r) {
            const Sample t = runOnce(plainArgs, "/dev/null");
            const Sample o = runOnce(otherArgs, "/dev/null");
            plain.push_back(t.wall);
            other.push_back(o.wall);
            plainRss = std::max(plainRss, t.maxRssKb);
            otherRss = std::max(otherRss, o.maxRssKb);
        }
        std::printf("%s%s against %s, %s: %.2f times the time (%.3f s against %.3f s), "
                    "peak memory %.1f MB against %.1f MB\n",
                    first ? "\n" : "", spelled(pass.options).c_str(), spelled(pass.baseline).c_str(), pass.image,
                    median(other) / median(plain), median(other), median(plain), otherRss / 1024.0, plainRss / 1024.0);
        std::fflush(stdout);
        first = false;
    }
    const double exfatTree = listingTime["g-exfat-tree-100k.img"];
    if (tree > 0 && exfatTree > 0) {
        std::printf("exFAT against FAT32, the same 100,000 files: %.2f times the time\n", exfatTree / tree);
    }
    containerRows(veska, dir, runs);
    return 0;
}
