#include "fuzz_input.h"

#include <cstring>
#include <memory>
#include <string>

#include "base/error_report.h"
#include "base/option_flags.h"
#include "base/output.h"
#include "console/console.h"
#include "fat/directory.h"
#include "veska/argument.h"
#include "veska/run.h"

namespace {
constexpr std::uint64_t kMaxVirtualSectors = 1u << 17;  // 64 MB: room for any FAT32 layout, not for hours of reading

// A small screen whose user answers every pause with Space: the listing
// takes its console path (colours, control bytes kept off the screen, a
// prompt every ten lines) without a terminal.
class FuzzConsole : public NullConsole {
public:
    int screenRows() override { return 12; }
    int screenColumns() override { return 40; }
    int readKey() override { return ' '; }
    bool interactive() override { return true; }
};

std::uint32_t read32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace

SparseDisk::SparseDisk(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return;
    }
    sectors_ = read32(data);
    if (sectors_ > kMaxVirtualSectors) {
        sectors_ = kMaxVirtualSectors;
    }
    for (std::size_t at = 4; at + 4 + 512 <= size; at += 4 + 512) {
        records_[read32(data + at)] = data + at + 4;  // a later record wins
    }
}

std::uint16_t SparseDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    if (sector >= sectors_) {
        return 0x1B;
    }
    const auto found = records_.find(sector);
    if (found == records_.end()) {
        std::memset(dst, 0, 512);
    } else {
        std::memcpy(dst, found->second, 512);
    }
    return 0;
}

std::vector<std::uint8_t> sparseImage(const std::vector<std::uint8_t>& image) {
    std::vector<std::uint8_t> out;
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(image.size() / 512));
    static const std::uint8_t zeros[512] = {};
    for (std::size_t s = 0; s < image.size() / 512; ++s) {
        const std::uint8_t* sector = image.data() + s * 512;
        if (std::memcmp(sector, zeros, 512) != 0) {
            put32(static_cast<std::uint32_t>(s));
            out.insert(out.end(), sector, sector + 512);
        }
    }
    return out;
}

void listFuzzInput(const std::uint8_t* data, std::size_t size) {
    struct Run {
        std::vector<std::string> args;
        bool onConsole;
    };
    static const std::vector<Run> runs = {
        {{"-s", "-w", "-dump", "-verbose"}, false},
        {{"\\M**DOC"}, false},
        {{"-cwd=\\DOCS\\SUB", "..\\*.TXT"}, false},
        {{"-p", "-s", "**.*"}, true},
        {{"-cwd=\\DOCS", "SUB"}, false},  // no wildcard: is it a directory on the disk?
    };
    static FuzzConsole fuzzConsole;
    for (const Run& run : runs) {
        clearError();
        resetOptionFlags();
        resetDriveTable();
        releaseStartDirectory();
        pathParts = PathParts();
        theVolume = nullptr;
        setConsole(run.onConsole ? &fuzzConsole : nullptr);
        if (run.onConsole) {
            setOptionFlag(CONSOLE_OUT);
        }
        attachDisk('C', std::make_shared<SparseDisk>(data, size));
        std::vector<std::string> argvText = {"veska"};
        argvText.insert(argvText.end(), run.args.begin(), run.args.end());
        std::vector<char*> argv;
        for (std::string& a : argvText) argv.push_back(a.data());
        OutputDiscard discard;
        runProgram(static_cast<int>(argv.size()), argv.data());
    }
    setConsole(nullptr);
    resetOptionFlags();
    releaseStartDirectory();
    resetDriveTable();
    clearError();
}
