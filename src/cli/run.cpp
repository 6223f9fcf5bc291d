#include "cli/run.h"

#include "mount/mount.h"

#include "base/break_request.h"
#include "cli/argument.h"
#include "cli/options.h"
#include "console/console_setup.h"
#include <cstdio>

#include "listing/bare_sink.h"
#include "listing/error_text.h"
#include "listing/json_sink.h"
#include "listing/listing_driver.h"
#include "listing/path_list_sink.h"
#include "listing/screen.h"
#include "listing/screen_sink.h"
#include "walk/read_ahead.h"

RunState::RunState(Output& output, Console& runConsole, const NameEncoder& nameEncoder, Output* errorOutput)
    : out(output),
      err(errorOutput != nullptr ? *errorOutput : *(ownErrorOutput_ = std::make_unique<Output>(2))),
      console(runConsole), encoder(&nameEncoder), stop([&c = runConsole] { return userBreakOrEsc(c); }) {
    clearBreakRequest();
}

bool startRun(RunState& run, ListingSink& sink) {
    // The volumes of the disks get their letters, now that the command line
    // is known to be good.
    run.volumeMap = attachVolumes(run.drives, run.images);
    if (run.options.verbose) {
        for (const std::string& line : run.volumeMap) {
            sink.diagnostic(line);
        }
    }
    const char letter = run.parts.drive[0];
    if (const std::string& why = run.drives.unreadable(letter); !why.empty()) {
        run.errors.report("%s.", why.c_str());
        return false;
    }
    if (const std::string& foreign = run.drives.foreign(letter); !foreign.empty()) {
        run.errors.report("%c: is not a FAT volume: %s.", letter, foreign.c_str());
        return false;
    }
    const std::uint8_t* bootSector = run.drives.firstSector(letter);
    VolumeNotes notes;
    if (run.options.verbose) {
        notes = [&sink](const std::string& line) { sink.diagnostic(line); };
    }
    std::unique_ptr<DiskBacking> disk = run.drives.takeDisk(letter);
    run.volumeReadsForward = disk->readsForward();
    run.volume = mountVolume(std::move(disk), run.errors, *run.encoder, bootSector, std::move(notes));
    return !run.errors.pending();
}

void endRun(RunState& run) {
    run.start.reset();
    run.volume.reset();
    restoreConsole(run.console);
}

namespace {

// Past this many directories a tree's directories are no longer all kept
// by the disk: the walk reads the rest as they come.
constexpr std::size_t kDirectoriesReadAhead = 200000;

// The partition the drive's disk is, as the JSON volume record gives it.
std::optional<PartitionFacts> partitionFacts(const RunState& run) {
    const Partition* p = run.drives.partition(run.parts.drive.empty() ? 'C' : run.parts.drive[0]);
    if (p == nullptr) {
        return std::nullopt;
    }
    const unsigned unit = p->sectorSize >= 512 ? p->sectorSize / 512 : 1;
    return PartitionFacts{p->scheme == PartitionScheme::gpt ? "GPT" : "MBR", p->number, p->firstSector / unit,
                          p->sectorCount / unit};
}

// The form the options ask for: the sink that writes the listing and the
// run's messages, and the screen it writes through where it has one.
struct Form {
    std::optional<Screen> screen;
    std::unique_ptr<ListingSink> sink;
    JsonSink* json = nullptr;
};

void chooseForm(RunState& run, Form& form) {
    if (run.options.json) {
        auto json = std::make_unique<JsonSink>(run.out, *run.encoder, run.errors, run.err);
        form.json = json.get();
        form.sink = std::move(json);
        return;
    }
    if (run.options.pathList) {
        form.sink = std::make_unique<PathListSink>(run.out, run.err,
                                                   run.consoleSetup.terminal ? run.encoder : nullptr);
        return;
    }
    // -b lists names without pausing (-p and -w are for the screen's form).
    const ScreenSettings settings{run.consoleSetup.rows, run.consoleSetup.terminal,
                                  run.options.pause && !run.options.bare, run.consoleSetup.columns};
    form.screen.emplace(run.out, run.console, settings, *run.encoder);
    if (run.options.bare) {
        form.sink = std::make_unique<BareSink>(*form.screen, run.err);
    } else {
        form.sink = std::make_unique<ScreenSink>(*form.screen, run.options);
    }
}

}  // namespace

int runProgram(RunState& run, int argc, char** argv) {
    if (const std::optional<int> status = parseOptions(run, argc, argv)) {
        return *status;
    }
    run.consoleSetup = setupConsole(run.console);
    Form form;
    chooseForm(run, form);
    ListingSink& sink = *form.sink;
    int status = kStatusListed;
    if (startRun(run, sink)) {
        if (form.json != nullptr) {
            form.json->setPartition(partitionFacts(run));
            form.json->setContainer(run.drives.container(run.parts.drive.empty() ? 'C' : run.parts.drive[0]));
        }
        resolveStartDirectory(run);
        if (!run.errors.pending() && run.volumeReadsForward && run.options.recurse) {
            // The tree's tables and directories in the order of the disk
            // first; what fails to read here fails again, and is said, in
            // the walk.
            const PendingError before = run.errors;
            run.volume->readTablesAhead();
            readDirectoriesAhead(*run.volume, run.start->directory(), kDirectoriesReadAhead, run.stop);
            run.errors = before;
        }
        if (!run.errors.pending()) {
            finishPattern(run);
            const ListingTotals listed = runListing(sink, run.parts, *run.start, run.stop, run.options,
                                                    run.encoder->multiByteCharacters());
            if (listed.listedNothing()) {
                status = kStatusNothingFound;
            }
        }
        endRun(run);
    }
    if (run.errors.pending()) {
        sink.error(run.errors, run.parts.drive.empty() ? 'C' : run.parts.drive[0]);
        run.errors.clear();
        status = kStatusError;
    }
    return breakRequested() ? kStatusUserBreak : status;
}
