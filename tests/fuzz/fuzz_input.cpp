#include "fuzz_input.h"

#include <memory>
#include <string>
#include <vector>

#include "base/output.h"
#include "cli/run.h"
#include "scripted_console.h"
#include "sparse_disk.h"

namespace {

// A small screen on a terminal whose user answers every pause with Space:
// the listing takes its console path (colours, control bytes kept off the
// screen, a prompt every ten lines).
class CountingConsole : public NullConsole {
public:
    bool keyWaiting() override {
        ++polls;
        return false;
    }
    std::uint64_t polls = 0;
};

class FuzzConsole : public CountingConsole {
public:
    bool outputIsTerminal() override { return true; }
    int screenRows() override { return 12; }
    int screenColumns() override { return 40; }
    int readKey() override { return ' '; }
    bool interactive() override { return true; }
};

}  // namespace

FuzzWork listFuzzInput(const std::uint8_t* data, std::size_t size) {
    FuzzWork work;
    struct Pass {
        std::vector<std::string> args;
        bool onConsole;
    };
    static const std::vector<Pass> passes = {
        {{"-s", "-w", "-dump", "-verbose"}, false},
        {{"-charset=utf8", "\\M**?OC"}, false},  // '?' one character: patterns over code points
        {{"-cwd=\\DOCS\\SUB", "..\\*.TXT"}, false},
        {{"-p", "-s", "**.*"}, true},
        {{"-charset=utf8", "-w", "**"}, true},  // UTF-8 names made safe and counted in cells
        {{"-cwd=\\DOCS", "SUB"}, false},  // no wildcard: is it a directory on the disk?
        {{"-verbose", "-s", "D:\\**"}, false},  // a second partition, when the disk has one
        {{"-json", "-s"}, false},  // every record of every entry, names and times as JSON
        {{"-0", "-s"}, false},
        {{"-s", "-o:-dn", "-a:-h", "-w"}, true},  // sorted (the walk too), filtered
        {{"-b", "-s", "-o:e"}, false},
        {{"-deleted", "-s", "-w"}, true},  // deleted entries, names recovered from what deleting left
    };
    for (const Pass& pass : passes) {
        CountingConsole plain;
        FuzzConsole terminal;
        Output discard(nullptr);
        RunState run(discard, pass.onConsole ? static_cast<Console&>(terminal) : plain, gbkEncoder(), &discard);
        // As -image= gives it: the whole disk, or its partitions.
        auto disk = std::make_shared<SparseDisk>(data, size);
        const SparseDisk& counted = *disk;
        const std::uint64_t sectors = disk->sectors();
        run.images.push_back(ImageDisk{'C', std::move(disk), sectors, 0});
        std::vector<std::string> argvText = {"veska"};
        argvText.insert(argvText.end(), pass.args.begin(), pass.args.end());
        std::vector<char*> argv;
        for (std::string& a : argvText) argv.push_back(a.data());
        runProgram(run, static_cast<int>(argv.size()), argv.data());
        work.sectorsRead += counted.sectorsRead();
        work.polls += plain.polls + terminal.polls;
        ++work.runs;
    }
    return work;
}
