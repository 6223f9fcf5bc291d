#pragma once
// Helpers shared by the tests: running the built program, temporary files,
// and mounting a built image on an in-memory drive.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fat/drive_table.h"
#include "fat/volume.h"

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

/// Runs the built veska with args, without a controlling terminal (so no key
/// is ever waited for), standard output to a pipe.
RunResult runVeska(const std::vector<std::string>& args);

/// The whole content of a file (empty when it cannot be read).
std::string readFile(const std::string& path);

/// A path in the test build's scratch directory (created on demand).
std::string tempPath(const std::string& name);

/// Clears every global of a run: pending error, flags, drives, the prepared
/// argument, the console.
void resetRunState();

/// An image on drive C: as a MemoryDisk, mounted; releases it afterwards.
class MountedImage {
public:
    explicit MountedImage(std::vector<std::uint8_t> bytes, char letter = 'C');
    ~MountedImage();
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;
    Volume* volume() const { return volume_; }
    MemoryDisk& disk() { return *disk_; }

private:
    std::shared_ptr<MemoryDisk> disk_;
    Volume* volume_ = nullptr;
};

/// The built veska in a real pseudo-terminal of the given size, for what only
/// a terminal shows: colours, the pause, keys, Ctrl-C, the terminal's modes.
class PtySession {
public:
    PtySession(const std::vector<std::string>& args, int rows, int columns);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    /// Reads until text has appeared in the output (or the program ends, or
    /// the timeout passes); returns whether it appeared.
    bool readUntil(const std::string& text, int timeoutMs = 10000);
    /// The same, until text has appeared times times.
    bool readUntilCount(const std::string& text, std::size_t times, int timeoutMs = 10000);
    void send(const std::string& bytes);
    /// Reads the rest of the output and returns the exit status.
    int wait();
    const std::string& output() const { return output_; }
    int master() const { return master_; }

private:
    bool readSome(int timeoutMs);
    int master_ = -1;
    int pid_ = -1;
    int status_ = -1;
    std::string output_;
};
