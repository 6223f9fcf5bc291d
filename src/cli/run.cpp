#include "cli/run.h"

#include "mount/mount.h"

#include "base/break_request.h"
#include "cli/argument.h"
#include "cli/options.h"
#include "console/console_setup.h"
#include "listing/listing_driver.h"
#include "listing/screen.h"
#include "listing/screen_sink.h"

RunState::RunState(Output& output, Console& runConsole, const NameEncoder& nameEncoder)
    : out(output), console(runConsole), encoder(&nameEncoder),
      stop([&c = runConsole] { return userBreakOrEsc(c); }) {
    clearBreakRequest();
}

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
            writeDiagnostic(run.out, "%s\n", line.c_str());
        }
    }
    const char letter = run.parts.drive[0];
    const std::uint8_t* bootSector = run.drives.firstSector(letter);
    VolumeNotes notes;
    if (run.options.verbose) {
        notes = [&out = run.out](const std::string& line) { writeDiagnostic(out, "%s\n", line.c_str()); };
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

// What went wrong with a sector, in plain words.
const char* readFailureReason(std::uint16_t code) {
    switch (code) {
        case DOS_SECTOR_NOT_FOUND: return "beyond the end of the image";
        case DOS_GENERAL_FAILURE: return "an input/output error";
        case DOS_INVALID_DRIVE: return "no disk";
        default: return "the disk refused it";
    }
}

// The pending error's line: the classic text, or in plain words where the
// run's output is not the classic one (a read error names the drive, the
// sector and what happened).
void printError(RunState& run) {
    const std::optional<PendingError::ReadFailure>& failure = run.errors.readFailure();
    if (!run.encoder->classicOutput() && failure) {
        run.out.printf("Error: cannot read sector %llu of %c: (%s)\n", static_cast<unsigned long long>(failure->sector),
                       run.parts.drive.empty() ? 'C' : run.parts.drive[0], readFailureReason(failure->code));
        return;
    }
    run.out.printf("Error: %s\n", run.errors.message().c_str());
}

}  // namespace

int runProgram(RunState& run, int argc, char** argv) {
    if (const std::optional<int> status = parseOptions(run, argc, argv)) {
        return *status;
    }
    int status = kStatusListed;
    if (startRun(run)) {
        resolveStartDirectory(run);
        if (!run.errors.pending()) {
            finishPattern(run);
            const ScreenSettings settings{run.consoleSetup.rows, run.consoleSetup.terminal, run.options.pause,
                                          run.consoleSetup.columns};
            Screen screen(run.out, run.console, settings, *run.encoder);
            ScreenSink sink(screen, run.options);
            const ListingTotals listed =
                runListing(sink, run.parts, *run.start, run.stop, run.options, run.encoder->multiByteCharacters());
            if (listed.files + listed.directories == 0) {
                status = kStatusNothingFound;
            }
        }
        endRun(run);
    }
    if (run.errors.pending()) {
        printError(run);
        run.errors.clear();
        status = kStatusError;
    }
    return breakRequested() ? kStatusUserBreak : status;
}
