#pragma once
// The console on a Linux terminal: ANSI colours on standard output, keys from
// the controlling terminal (/dev/tty) in non-canonical, no-echo mode, escape
// sequences turned into extended key codes. Without a terminal no key is
// ever waiting and reads return -1 at once.

#include "console/console.h"

class Output;

class TerminalConsole : public Console {
public:
    /// Screen writes go through out, in order with the run's other output.
    /// Colours follow the environment: none when NO_COLOR is set and not
    /// empty, or TERM is "dumb".
    explicit TerminalConsole(Output& out);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    bool outputIsTerminal() override;
    int screenRows() override;
    int screenColumns() override;
    void setColour(Colour colour) override;
    void write(const char* bytes, std::size_t n) override;
    void restoreAttributes() override;
    bool keyWaiting() override;
    int readKey() override;
    void setWindow(int left, int top, int right, int bottom) override;
    void clearWindow() override;
    void moveCursor(int column, int row) override;
    bool interactive() override;
    void endFullScreen() override;

    /// Puts the keyboard's terminal back in the mode it had; safe in a
    /// signal handler.
    static void restoreKeyboardMode();
    /// For SIGTSTP: puts the terminal back, stops, and once continued sets
    /// the key mode and full screen in use again. Safe in a signal handler.
    static void suspend();
    /// For SIGCONT: sets the key mode in use again. Safe in a signal handler.
    static void resumed();

private:
    bool openKeyboard();
    bool enterKeyMode();
    void screenSize();
    bool outputAddsCarriageReturn();
    void ttyWrite(const char* bytes, std::size_t n);
    void ttyPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Output& out_;
    bool colours_ = true;
    static constexpr long long kPollIntervalMs = 5;
    long long lastPollMs_ = -1000;
    int pendingScan_ = -1;
    int onlcr_ = -1;  // unknown until first asked
    bool colourChanged_ = false;
    bool fullScreen_ = false;
    int rows_ = 0;
    int columns_ = 0;
    int winLeft_ = 1, winTop_ = 1, winRight_ = 80, winBottom_ = 25;
};
