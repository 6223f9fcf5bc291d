#pragma once
// A run of the program: everything one listing needs, built by the entry
// point (or a test, or the fuzzer) and passed down. Runs do not share state,
// so one process can make any number of them, one after the other.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/pending_error.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "disk/drive_table.h"
#include "mount/disk_volumes.h"
#include "volume/directory_handle.h"
#include "volume/volume.h"
#include "listing/listing_options.h"
#include "listing/listing_sink.h"
#include "pattern/path_split.h"
#include "text/name_encoding.h"
#include "walk/walk.h"

struct RunState {
private:
    // First: err refers to it when the run writes standard error itself.
    std::unique_ptr<Output> ownErrorOutput_;

public:
    /// Starts a run: no options, no break request, no drives, no error.
    /// errorOutput: standard error (null: the run writes to descriptor 2).
    RunState(Output& out, Console& console, const NameEncoder& encoder = gbkEncoder(), Output* errorOutput = nullptr);

    Output& out;
    /// Standard error, where the forms for scripts say what went wrong.
    Output& err;
    /// The forms for scripts (-json, -0, -b) keep standard output their
    /// own: the command line's messages go to standard error. Set before
    /// the first option is read, wherever the form's option stands.
    bool scriptForm = false;
    /// Where a message of the command line goes.
    Output& messages() { return scriptForm ? err : out; }
    Console& console;
    /// The character set names are written and matched in: the locale's,
    /// or what -charset= says.
    const NameEncoder* encoder;
    /// Polls the console for Esc and Ctrl-C between entries.
    StopRequested stop;
    ListingOptions options;
    PendingError errors;
    DriveTable drives;
    /// The disks named by -image=, in the order given.
    std::vector<ImageDisk> images;
    /// What became of each partition of those disks ("## " lines under -verbose).
    std::vector<std::string> volumeMap;
    /// The path argument after preparation.
    std::string pathArgument;
    /// The prepared argument: drive, directory and name patterns.
    PathParts parts;
    std::unique_ptr<Volume> volume;
    /// The volume's disk is read best forward (it is in a compressed file).
    bool volumeReadsForward = false;
    /// Where the walk starts, with its long and 8.3 paths.
    std::optional<DirectoryHandle> start;
    /// What the console setup found.
    ConsoleSetup consoleSetup;
};

/// The disks' volumes given their letters, then the volume of the
/// argument's drive mounted; diagnostics (-verbose) to sink. False when an
/// error is pending.
bool startRun(RunState& run, ListingSink& sink);
/// Releases the volume and restores the console.
void endRun(RunState& run);
// The exit statuses of a run.
constexpr int kStatusListed = 0;         ///< the listing was made (also --help, --version)
constexpr int kStatusNothingFound = 1;   ///< nothing matched: "File not found"
constexpr int kStatusError = 2;          ///< an "Error: " line, or standard output failed
constexpr int kStatusUserBreak = 130;    ///< Esc or Ctrl-C ended the run
constexpr int kStatusCommandLine = 255;  ///< the command line ended the run

/// The whole program for one command line: parse, run, print a pending
/// error. Returns the exit status (standard output's own failure is the
/// entry point's to add).
int runProgram(RunState& run, int argc, char** argv);
