#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/break_request.h"
#include "base/output.h"

namespace {

// State shared with the signal handlers that restore the terminal.
// keyboardFd: -2 until the terminal is first opened, -1 when there is none.
int keyboardFd = -2;
volatile sig_atomic_t keyModeActive = 0;
volatile sig_atomic_t alternateScreen = 0;
constexpr char kEnterAlternate[] = "\x1b[?1049h";
constexpr char kLeaveAlternate[] = "\x1b[0m\x1b[?1049l";
struct termios savedMode;
struct termios keyMode;  // the mode keys are read in, set again after a stop

constexpr int kEscapeWaitMs = 40;  // a lone Esc is not followed by more bytes

// One byte from the keyboard within timeoutMs (-1: wait). A wait also ends
// when the user-break bit is set: Ctrl-C may come just before the wait
// begins, and its signal would not wake the wait then.
int readByte(int timeoutMs) {
    if (keyboardFd < 0) {
        return -1;
    }
    struct pollfd p = {keyboardFd, POLLIN, 0};
    int r;
    for (;;) {
        if (timeoutMs < 0 && breakRequested()) {
            return -1;
        }
        r = ::poll(&p, 1, timeoutMs < 0 ? 100 : timeoutMs);
        if (r > 0 || timeoutMs >= 0 || (r < 0 && errno != EINTR)) {
            break;
        }
    }
    if (r <= 0 || !(p.revents & POLLIN)) {
        return -1;
    }
    unsigned char c;
    const ssize_t n = ::read(keyboardFd, &c, 1);
    return n == 1 ? c : -1;
}

const char* sgrFor(Colour colour) {
    // The palette order of the text console mapped onto ANSI colours; 7 is
    // the terminal's own foreground, so listings read well on any background.
    static const char* const codes[16] = {"30", "34", "32", "36", "31", "35", "33", "39",
                                          "90", "94", "92", "96", "91", "95", "93", "97"};
    return codes[static_cast<unsigned>(colour) & 15];
}

}  // namespace

TerminalConsole::TerminalConsole(Output& out) : out_(out) {
    const char* noColor = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    colours_ = !(noColor != nullptr && noColor[0] != 0) && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

TerminalConsole::~TerminalConsole() { restoreKeyboardMode(); }

void TerminalConsole::restoreKeyboardMode() {
    if (alternateScreen && keyboardFd >= 0) {
        const ssize_t ignored = ::write(keyboardFd, kLeaveAlternate, sizeof kLeaveAlternate - 1);
        (void)ignored;
        alternateScreen = 0;
    }
    if (keyModeActive && keyboardFd >= 0) {
        ::tcsetattr(keyboardFd, TCSAFLUSH, &savedMode);
        keyModeActive = 0;
    }
}

bool TerminalConsole::openKeyboard() {
    if (keyboardFd == -2) {
        keyboardFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keyboardFd >= 0 && ::tcgetattr(keyboardFd, &savedMode) != 0) {
            ::close(keyboardFd);
            keyboardFd = -1;
        }
    }
    return keyboardFd >= 0;
}

// Non-canonical, no echo, signals kept (Ctrl-C stays SIGINT). The mode stays
// while the run polls for keys and is put back when the console is restored.
bool TerminalConsole::enterKeyMode() {
    if (!openKeyboard()) {
        return false;
    }
    if (!keyModeActive) {
        keyMode = savedMode;
        keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keyMode.c_cc[VMIN] = 1;
        keyMode.c_cc[VTIME] = 0;
        if (::tcsetattr(keyboardFd, TCSANOW, &keyMode) != 0) {
            return false;
        }
        keyModeActive = 1;
    }
    return true;
}

void TerminalConsole::suspend() {
    const sig_atomic_t keys = keyModeActive;
    const sig_atomic_t screen = alternateScreen;
    restoreKeyboardMode();
    ::raise(SIGSTOP);  // cannot be blocked, unlike the SIGTSTP being handled
    // Continued: the modes in use when the user stopped the program again.
    if (keyboardFd >= 0 && screen) {
        const ssize_t ignored = ::write(keyboardFd, kEnterAlternate, sizeof kEnterAlternate - 1);
        (void)ignored;
        alternateScreen = 1;
    }
    if (keyboardFd >= 0 && keys && ::tcsetattr(keyboardFd, TCSANOW, &keyMode) == 0) {
        keyModeActive = 1;
    }
}

void TerminalConsole::resumed() {
    // After a stop this program did not see (SIGSTOP), the shell may have
    // put the terminal back in line mode.
    if (keyboardFd >= 0 && keyModeActive) {
        ::tcsetattr(keyboardFd, TCSANOW, &keyMode);
    }
}

void TerminalConsole::screenSize() {
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    if ((::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) ||
        (openKeyboard() && ::ioctl(keyboardFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0)) {
        rows_ = ws.ws_row;
        columns_ = ws.ws_col > 0 ? ws.ws_col : 80;
    } else {
        rows_ = 25;
        columns_ = 80;
    }
}

int TerminalConsole::screenRows() {
    screenSize();
    return rows_;
}

int TerminalConsole::screenColumns() {
    screenSize();
    return columns_;
}

void TerminalConsole::setColour(Colour colour) {
    if (!colours_) {
        return;
    }
    char sgr[8];
    const int n = std::snprintf(sgr, sizeof sgr, "\x1b[%sm", sgrFor(colour));
    colourChanged_ = true;
    if (fullScreen_) {
        ttyWrite(sgr, static_cast<std::size_t>(n));
    } else {
        out_.write(sgr, static_cast<std::size_t>(n));
    }
}

void TerminalConsole::write(const char* bytes, std::size_t n) {
    if (fullScreen_) {
        ttyWrite(bytes, n);
        return;
    }
    // A terminal that turns LF into CR LF itself gets the line end as LF, so
    // that exactly CR LF reaches it.
    if (n == 2 && bytes[0] == '\r' && bytes[1] == '\n' && outputAddsCarriageReturn()) {
        out_.put('\n');
        return;
    }
    out_.write(bytes, n);
}

bool TerminalConsole::outputAddsCarriageReturn() {
    if (onlcr_ < 0) {
        struct termios mode;
        onlcr_ = (::tcgetattr(1, &mode) == 0 && (mode.c_oflag & OPOST) && (mode.c_oflag & ONLCR)) ? 1 : 0;
    }
    return onlcr_ == 1;
}

void TerminalConsole::restoreAttributes() {
    if (colourChanged_) {
        out_.write("\x1b[0m");
        colourChanged_ = false;
    }
    out_.flush();
    restoreKeyboardMode();
}

bool TerminalConsole::keyWaiting() {
    if (pendingScan_ >= 0) {
        return true;
    }
    if (!enterKeyMode()) {
        return false;
    }
    // The listing asks before every entry; a key typed within the last few
    // milliseconds can wait for the next look, which saves a system call per
    // entry on a terminal.
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (ms - lastPollMs_ < kPollIntervalMs) {
        return false;
    }
    lastPollMs_ = ms;
    struct pollfd p = {keyboardFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int TerminalConsole::readKey() {
    if (pendingScan_ >= 0) {
        const int scan = pendingScan_;
        pendingScan_ = -1;
        return scan;
    }
    if (!enterKeyMode()) {
        return -1;
    }
    out_.flush();  // the prompt must be on the screen before we wait
    const int c = readByte(-1);
    if (c == 27) {
        const int next = readByte(kEscapeWaitMs);
        if (next != '[' && next != 'O') {
            return KEY_ESC;  // a lone Esc (or Alt+key: taken as Esc)
        }
        int final = readByte(kEscapeWaitMs);
        int scan = -1;
        switch (final) {
            case 'A': scan = static_cast<int>(ScanCode::up); break;
            case 'B': scan = static_cast<int>(ScanCode::down); break;
            case '5': scan = static_cast<int>(ScanCode::pageUp); break;
            case '6': scan = static_cast<int>(ScanCode::pageDown); break;
            default: break;
        }
        // Drop the rest of the sequence ("~", or parameters of other keys).
        while (final >= 0 && !((final >= 0x40 && final <= 0x7E) || final == '~')) {
            final = readByte(kEscapeWaitMs);
        }
        if ((scan == static_cast<int>(ScanCode::pageUp) || scan == static_cast<int>(ScanCode::pageDown)) &&
            final != '~') {
            readByte(kEscapeWaitMs);
        }
        pendingScan_ = scan >= 0 ? scan : 0xFF;  // an unknown extended key
        return KEY_EXTENDED;
    }
    if (c == '\n') {
        return KEY_ENTER;
    }
    return c;
}

void TerminalConsole::ttyWrite(const char* bytes, std::size_t n) {
    while (n > 0 && keyboardFd >= 0) {
        const ssize_t w = ::write(keyboardFd, bytes, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
}

void TerminalConsole::ttyPrintf(const char* format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) {
        ttyWrite(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
    }
}

bool TerminalConsole::outputIsTerminal() { return ::isatty(1) != 0; }

bool TerminalConsole::interactive() { return openKeyboard() && ::isatty(keyboardFd); }

void TerminalConsole::setWindow(int left, int top, int right, int bottom) {
    if (!fullScreen_) {
        fullScreen_ = true;
        out_.flush();
        ttyWrite(kEnterAlternate, sizeof kEnterAlternate - 1);  // keeps the user's screen intact
        alternateScreen = 1;
    }
    winLeft_ = left;
    winTop_ = top;
    winRight_ = right;
    winBottom_ = bottom;
    moveCursor(1, 1);
}

void TerminalConsole::clearWindow() {
    for (int r = winTop_; r <= winBottom_; ++r) {
        ttyPrintf("\x1b[%d;%dH", r, winLeft_);
        ttyPrintf("\x1b[%dX", winRight_ - winLeft_ + 1);
    }
    moveCursor(1, 1);
}

void TerminalConsole::moveCursor(int column, int row) {
    ttyPrintf("\x1b[%d;%dH", winTop_ + row - 1, winLeft_ + column - 1);
}

void TerminalConsole::endFullScreen() {
    fullScreen_ = false;
    restoreKeyboardMode();
}
