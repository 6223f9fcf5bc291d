#include "console/console_setup.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "base/option_flags.h"
#include "console/console.h"
#include "console/terminal_console.h"

int savedScreenRows = 25;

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

void onCtrlBreak(int /*signalNumber*/) { setOptionFlag(USER_BREAK); }

bool isCharacterDevice(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

int setupConsole() {
    savedScreenRows = console().screenRows();
    if (savedScreenRows <= 0) {
        savedScreenRows = 25;
    }
    struct sigaction action = {};
    action.sa_handler = onCtrlBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a key wait ends and the walk sees the bit
    ::sigaction(SIGINT, &action, nullptr);
    if (isCharacterDevice(stdout)) {
        setOptionFlag(CONSOLE_OUT);
    }
    return 0;
}

void restoreConsole() { console().restoreAttributes(); }

void installTerminalConsole() {
    static TerminalConsole terminal;
    setConsole(&terminal);
    std::atexit(restoreOnExit);
    for (int s : {SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action = {};
        action.sa_handler = restoreAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
    }
}
