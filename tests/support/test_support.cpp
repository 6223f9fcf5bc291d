/*
 * Runs the program under test in three ways and captures its output: as a child process on pipes,
 * as a child in a pseudo-terminal, and as a direct call inside the test process. Both kinds of
 * child pass through setChildEnvironment and then execArgv, so they start from the same locale.
 * The pipe run collects everything in one call, while a PtySession gathers output in output_
 * across calls and keeps pid_ positive only until the child is reaped. A child's end by signal is
 * reported as 1000 plus the signal number, so it can't be mistaken for an exit status.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/output.h"
#include "cli/run.h"

namespace {

// In a forked child: becomes the program argv[0] with its arguments.
[[noreturn]] void execArgv(const std::vector<std::string>& args) {
    // The pointers refer into args, which must stay unchanged until execv; the null entry ends the
    // list as execv requires.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test process, and the caller sees status 127.
    _exit(127);
}

std::vector<std::string> veskaArgv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VESKA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// In a forked child: becomes the built program with args.
[[noreturn]] void execVeska(const std::vector<std::string>& args) { execArgv(veskaArgv(args)); }

}  // namespace

namespace {

// The child's environment: the C locale (GBK mode, what the expected outputs
// hold) whatever the machine's, then env's entries: "NAME=VALUE" sets NAME,
// "-NAME" removes it.
void setChildEnvironment(const std::vector<std::string>& env) {
    // Set before the entries, so that env can still replace LC_ALL or remove it with "-LC_ALL".
    setenv("LC_ALL", "C", 1);
    for (const std::string& e : env) {
        const std::size_t eq = e.find('=');
        if (e[0] == '-') {
            unsetenv(e.c_str() + 1);
        } else {
            // Splits at the first '=', so "A=b=c" sets A to "b=c".
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
    }
}

}  // namespace

RunResult runVeska(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return runCommand(veskaArgv(args), env);
}

// Both pipes are drained together through poll: reading one to its end first could block for good
// once the child had filled the other.
RunResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: the program must never wait for a key
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // Standard input is /dev/null, so a read from it meets end of file at once.
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        setChildEnvironment(env);
        execArgv(argv);
    }
    // The parent must drop its copies of the write ends, or the reads below would never see end of
    // file.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Counts the pipes that have not reached end of file; the loop ends at zero, not at the
    // child's exit.
    int open = 2;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        // The one-second limit brings the loop back to the deadline check even when the child is
        // silent.
        if (poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll ignores an entry with a negative descriptor, so the other pipe can go on
                // alone.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed at the deadline gives 1009, as SIGKILL is 9.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return result;
}

std::string readFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

std::string tempPath(const std::string& name) {
    // The result is ignored because the directory usually exists already; only the last component
    // of the path is created.
    mkdir(VESKA_TEST_TMP, 0755);
    return std::string(VESKA_TEST_TMP) + "/" + name;
}

// errors_ and probe_ are declared before volume_, so they are ready for the mount and are
// destroyed after the volume.
MountedImage::MountedImage(std::vector<std::uint8_t> bytes, const NameEncoder& encoder)
    : probe_(std::make_shared<DiskProbe>()) {
    volume_ = FatVolume::mount(std::make_unique<MemoryDisk>(std::move(bytes), probe_), errors_, encoder);
}

InProcessResult runInProcess(std::vector<std::string> args, Console& console,
                             const std::function<void(DriveTable&)>& attach) {
    InProcessResult result;
    args.insert(args.begin(), "veska");
    std::vector<char*> argv;
    // The pointers refer into args, so no string may be added or changed from here on.
    for (std::string& a : args) argv.push_back(a.data());
    {
        // The block destroys run first, then the two Outputs it was built on, all before result is
        // returned.
        Output out(&result.out);
        Output err(&result.err);
        RunState run(out, console, gbkEncoder(), &err);
        attach(run.drives);
        result.status = runProgram(run, static_cast<int>(argv.size()), argv.data());
    }
    return result;
}

InProcessResult runInProcess(std::vector<std::string> args, Console& console,
                             const std::vector<std::uint8_t>& bytes) {
    return runInProcess(std::move(args), console,
                        [&bytes](DriveTable& drives) { drives.attach('C', std::make_unique<MemoryDisk>(bytes)); });
}

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>

PtySession::PtySession(const std::vector<std::string>& args, int rows, int columns,
                       const std::vector<std::string>& env) {
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    // The child waits until the terminal's first modes are recorded, so that
    // they are the modes before the program ran, not whatever it set.
    int go[2];
    // Nothing is ever written to this pipe: the parent's closing of its write end is the signal to
    // go.
    if (pipe(go) != 0) throw std::runtime_error("pipe");
    const pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid < 0) throw std::runtime_error("forkpty");
    if (pid == 0) {
        // Without this close the child would hold a write end itself, and its read would never see
        // end of file.
        close(go[1]);
        char c;
        while (read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
        close(go[0]);
        setenv("TERM", "xterm", 1);
        unsetenv("NO_COLOR");
        setChildEnvironment(env);
        execVeska(args);
    }
    close(go[0]);
    pid_ = pid;
    tcgetattr(master_, &initialMode_);
    // The read in the child now returns 0 and the program starts; this must come after tcgetattr.
    close(go[1]);
}

PtySession::~PtySession() {
    // The check matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

// False can mean silence, an error or the end of the terminal's output, so callers ask waitpid
// whether the program has ended.
bool PtySession::readSome(int timeoutMs) {
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
}

// Searches the whole output since the start, so text that came before this call counts and returns
// at once.
bool PtySession::readUntil(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!readSome(100)) {
            int status;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                pid_ = -1;
                // Output written just before the exit may still be in the terminal, so it is
                // drained before the final search.
                while (readSome(50)) {
                }
                return output_.find(text) != std::string::npos;
            }
        }
    }
    return true;
}

bool PtySession::readUntilCount(const std::string& text, std::size_t times, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::size_t seen = 0;
        // Moves on by one byte, so overlapping matches count: "aa" is seen twice in "aaa".
        for (std::size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++seen;
        if (seen >= times) return true;
        // After the child is reaped below, the count is taken once more over the drained output
        // before this gives up.
        if (std::chrono::steady_clock::now() > deadline || pid_ < 0) return false;
        if (!readSome(100)) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                pid_ = -1;
                while (readSome(50)) {
                }
            }
        }
    }
}

void PtySession::signal(int signalNumber) {
    if (pid_ > 0) kill(pid_, signalNumber);
}

void PtySession::send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) throw std::runtime_error("pty write");
}

// If readUntil or readUntilCount has already reaped the child, the loop is skipped and the status
// they stored is returned.
int PtySession::wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ > 0) {
        // Reading while waiting keeps the terminal from filling up, which would block the program
        // before its exit.
        readSome(50);
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            pid_ = -1;
        } else if (std::chrono::steady_clock::now() > deadline) {
            // The loop goes on after the kill until waitpid reaps the child, which gives status
            // 1009.
            kill(pid_, SIGKILL);
        }
    }
    while (readSome(50)) {
    }
    return status_;
}
