#include "console/console_setup.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "base/break_request.h"
#include "console/console.h"
#include "console/terminal_console.h"

namespace {

void restoreOnExit() { TerminalConsole::restoreKeyboardMode(); }

// A terminating signal puts the terminal back, then ends the program as the
// signal would have.
void restoreAndDie(int signalNumber) {
    TerminalConsole::restoreKeyboardMode();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

}  // namespace

namespace {
// Set by SIGWINCH: the pause reads the screen's size again.
std::atomic<bool> resized{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void onWindowChange(int) { resized.store(true); }
}  // namespace

void onCtrlBreak(int /*signalNumber*/) { requestBreak(); }

bool windowResized() { return resized.exchange(false); }

ConsoleSetup setupConsole(Console& console) {
    ConsoleSetup setup;
    if (const int rows = console.screenRows(); rows > 0) {
        setup.rows = rows;
    }
    struct sigaction action = {};
    action.sa_handler = onCtrlBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a key wait ends and the walk sees the bit
    ::sigaction(SIGINT, &action, nullptr);
    setup.terminal = console.outputIsTerminal();
    if (const int columns = console.screenColumns(); columns > 0) {
        setup.columns = columns;
    }
    struct sigaction winch = {};
    winch.sa_handler = onWindowChange;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &winch, nullptr);
    return setup;
}

void restoreConsole(Console& console) { console.restoreAttributes(); }

bool userBreakOrEsc(Console& console) {
    if (breakRequested()) {
        return true;
    }
    while (console.keyWaiting()) {
        if (console.readKey() == KEY_ESC) {
            requestBreak();
            return true;
        }
    }
    return false;
}

namespace {

void suspendHandler(int) { TerminalConsole::suspend(); }
void continueHandler(int) { TerminalConsole::resumed(); }

}  // namespace

void installTerminalRestore() {
    std::atexit(restoreOnExit);
    // Ctrl-Z at the pause prompt or in the readme viewer: the shell gets its
    // line mode back, and fg brings the key mode back.
    struct sigaction stop = {};
    stop.sa_handler = suspendHandler;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &stop, nullptr);
    struct sigaction cont = stop;
    cont.sa_handler = continueHandler;
    ::sigaction(SIGCONT, &cont, nullptr);
    for (int s : {SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action = {};
        action.sa_handler = restoreAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
    }
}
