#pragma once
// Helpers shared by the tests: running the built program, temporary files,
// and mounting a built image on an in-memory drive.

#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/pending_error.h"
#include "console/console.h"
#include "disk/drive_table.h"
#include "fat/fat_volume.h"
#include "memory_disk.h"

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

/// Runs the built veska with args, without a controlling terminal (so no key
/// is ever waited for), standard output to a pipe. The program sees
/// LC_ALL=C (GBK mode), then env's entries: "NAME=VALUE" sets NAME, "-NAME"
/// removes it.
RunResult runVeska(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
/// Runs the program argv[0] (a path) the same way.
RunResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

/// The whole content of a file (empty when it cannot be read).
std::string readFile(const std::string& path);

/// A path in the test build's scratch directory (created on demand).
std::string tempPath(const std::string& name);

/// A FAT volume mounted over a MemoryDisk of bytes, with a pending error of
/// its own, its names in encoder's character set.
class MountedImage {
public:
    explicit MountedImage(std::vector<std::uint8_t> bytes, const NameEncoder& encoder = gbkEncoder());
    /// Null when the mount failed (the reason is in errors()).
    FatVolume* volume() const { return volume_.get(); }
    PendingError& errors() { return errors_; }
    DiskProbe& probe() { return *probe_; }

private:
    PendingError errors_;
    std::shared_ptr<DiskProbe> probe_;
    std::unique_ptr<FatVolume> volume_;
};

struct InProcessResult {
    std::string out;
    std::string err;  ///< what the run wrote to its standard error
    int status = -1;
};

/// One whole run of the program in this process: args (without the program
/// name) over the drives that attach puts in, on console, output captured.
InProcessResult runInProcess(std::vector<std::string> args, Console& console,
                             const std::function<void(DriveTable&)>& attach);
/// The same with bytes as the disk of drive C:.
InProcessResult runInProcess(std::vector<std::string> args, Console& console,
                             const std::vector<std::uint8_t>& bytes);

/// The built veska in a real pseudo-terminal of the given size, for what only
/// a terminal shows: colours, the pause, keys, Ctrl-C, the terminal's modes.
class PtySession {
public:
    /// The program sees TERM=xterm, no NO_COLOR and LC_ALL=C, then env's
    /// entries: "NAME=VALUE" sets NAME, "-NAME" removes it.
    PtySession(const std::vector<std::string>& args, int rows, int columns,
               const std::vector<std::string>& env = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    /// Reads until text has appeared in the output (or the program ends, or
    /// the timeout passes); returns whether it appeared.
    bool readUntil(const std::string& text, int timeoutMs = 10000);
    /// The same, until text has appeared times times.
    bool readUntilCount(const std::string& text, std::size_t times, int timeoutMs = 10000);
    void send(const std::string& bytes);
    /// Sends a signal to the program.
    void signal(int signalNumber);
    /// Reads the rest of the output and returns the exit status.
    int wait();
    const std::string& output() const { return output_; }
    int master() const { return master_; }
    /// The terminal's modes before the program started.
    const struct termios& initialMode() const { return initialMode_; }

private:
    bool readSome(int timeoutMs);
    int master_ = -1;
    int pid_ = -1;
    int status_ = -1;
    std::string output_;
    struct termios initialMode_ = {};
};
