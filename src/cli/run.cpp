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

RunState::RunState(Output& output, Console& runConsole, const NameEncoder& nameEncoder)
    : out(output), console(runConsole), encoder(&nameEncoder),
      stop([&c = runConsole] { return userBreakOrEsc(c); }) {
    clearBreakRequest();
}

namespace {

// The forms for scripts keep standard output their own: "## " lines go to
// standard error there.
bool scriptOutput(const RunState& run) { return run.options.json || run.options.pathList; }

void diagnostic(RunState& run, const std::string& line) {
    if (scriptOutput(run)) {
        std::fprintf(stderr, "## %s\n", line.c_str());
    } else {
        writeDiagnostic(run.out, "%s\n", line.c_str());
    }
}

}  // namespace

bool startRun(RunState& run) {
    run.consoleSetup = setupConsole(run.console);
    if (run.errors.pending()) {
        return false;
    }
    // The volumes of the disks get their letters, now that the command line
    // is known to be good.
    run.volumeMap = attachVolumes(run.drives, run.images);
    if (run.options.verbose) {
        for (const std::string& line : run.volumeMap) {
            diagnostic(run, line);
        }
    }
    const char letter = run.parts.drive[0];
    const std::uint8_t* bootSector = run.drives.firstSector(letter);
    VolumeNotes notes;
    if (run.options.verbose) {
        notes = [&run](const std::string& line) { diagnostic(run, line); };
    }
    run.volume = mountVolume(run.drives.takeDisk(letter), run.errors, *run.encoder, bootSector, std::move(notes));
    return !run.errors.pending();
}

void endRun(RunState& run) {
    run.start.reset();
    run.volume.reset();
    restoreConsole(run.console);
}

namespace {

// The pending error's line: the classic text, or in plain words where the
// run's output is not the classic one (a read error names the drive, the
// sector and what happened); a record in JSON; on standard error beside
// the paths of -0.
void printError(RunState& run) {
    const char drive = run.parts.drive.empty() ? 'C' : run.parts.drive[0];
    if (run.options.json) {
        writeJsonError(run.out, run.errors, drive);
    } else if (run.options.pathList) {
        std::fprintf(stderr, "veska: %s\n", plainErrorText(run.errors, drive).c_str());
    } else if (!run.encoder->classicOutput()) {
        run.out.printf("Error: %s\n", plainErrorText(run.errors, drive).c_str());
    } else {
        run.out.printf("Error: %s\n", run.errors.message().c_str());
    }
}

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

// The listing in the form the options ask for; true when the pending error
// was written already (as a JSON record before the summary).
bool list(RunState& run, ListingTotals& listed) {
    if (run.options.json) {
        JsonSink sink(run.out, *run.encoder, partitionFacts(run), run.errors);
        listed = runListing(sink, run.parts, *run.start, run.stop, run.options, run.encoder->multiByteCharacters());
        return sink.reportedError();
    }
    if (run.options.pathList) {
        PathListSink sink(run.out);
        listed = runListing(sink, run.parts, *run.start, run.stop, run.options, run.encoder->multiByteCharacters());
        return false;
    }
    // -b lists names without pausing (-p and -w are for the screen's form).
    const ScreenSettings settings{run.consoleSetup.rows, run.consoleSetup.terminal,
                                  run.options.pause && !run.options.bare, run.consoleSetup.columns};
    Screen screen(run.out, run.console, settings, *run.encoder);
    if (run.options.bare) {
        BareSink sink(screen);
        listed = runListing(sink, run.parts, *run.start, run.stop, run.options, run.encoder->multiByteCharacters());
        return false;
    }
    ScreenSink sink(screen, run.options);
    listed = runListing(sink, run.parts, *run.start, run.stop, run.options, run.encoder->multiByteCharacters());
    return false;
}

}  // namespace

int runProgram(RunState& run, int argc, char** argv) {
    if (const std::optional<int> status = parseOptions(run, argc, argv)) {
        return *status;
    }
    int status = kStatusListed;
    bool errorWritten = false;
    if (startRun(run)) {
        resolveStartDirectory(run);
        if (!run.errors.pending()) {
            finishPattern(run);
            ListingTotals listed;
            errorWritten = list(run, listed);
            if (listed.listedNothing()) {
                status = kStatusNothingFound;
            }
        }
        endRun(run);
    }
    if (run.errors.pending()) {
        if (!errorWritten) {
            printError(run);
        }
        run.errors.clear();
        status = kStatusError;
    }
    return breakRequested() ? kStatusUserBreak : status;
}
