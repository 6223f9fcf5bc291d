#include "cli/run.h"

#include "fat/fat_volume.h"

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
    run.volume = FatVolume::mount(run.drives.takeDisk(letter), run.errors, *run.encoder, bootSector);
    return !run.errors.pending();
}

void endRun(RunState& run) {
    run.start.reset();
    run.volume.reset();
    restoreConsole(run.console);
}

int runProgram(RunState& run, int argc, char** argv) {
    if (const std::optional<int> status = parseOptions(run, argc, argv)) {
        return *status;
    }
    int status = kStatusListed;
    if (startRun(run)) {
        resolveStartDirectory(run);
        if (!run.errors.pending()) {
            finishPattern(run);
            const ScreenSettings settings{run.consoleSetup.rows, run.consoleSetup.terminal, run.options.pause};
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
        run.out.printf("Error: %s\n", run.errors.message().c_str());
        run.errors.clear();
        status = kStatusError;
    }
    return breakRequested() ? kStatusUserBreak : status;
}
