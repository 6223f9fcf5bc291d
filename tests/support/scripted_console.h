#pragma once
// Consoles for tests: one with no screen and no keyboard, and a scripted one
// with a fixed screen size, a queue of keys and a record of what was written
// in which colour.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"

/// No screen and no keyboard: writes vanish, no key is ever waiting. A base
/// for consoles that change only a few of these answers.
class NullConsole : public Console {
public:
    bool outputIsTerminal() override { return false; }
    int screenRows() override { return 25; }
    int screenColumns() override { return 80; }
    void setColour(Colour) override {}
    void write(const char*, std::size_t) override {}
    void restoreAttributes() override {}
    bool keyWaiting() override { return false; }
    int readKey() override { return -1; }
    void setWindow(int, int, int, int) override {}
    void clearWindow() override {}
    void moveCursor(int, int) override {}
    bool interactive() override { return false; }
    void endFullScreen() override {}
};

/// No screen; a keyboard that meters the run's work: every poll of a walk
/// (one an entry, one every 65,536 cells of a long match) is counted, and
/// past the budget Esc is waiting, so that a run that would go on too long
/// ends with a break instead.
class MeteredConsole : public NullConsole {
public:
    explicit MeteredConsole(std::uint64_t budget) : budget_(budget) {}
    bool keyWaiting() override { return ++polls > budget_; }
    int readKey() override { return KEY_ESC; }
    std::uint64_t polls = 0;

private:
    std::uint64_t budget_;
};

class ScriptedConsole : public Console {
public:
    /// terminal: whether the run's output counts as this console's screen.
    ScriptedConsole(int rows, int columns, bool terminal = false)
        : rows_(rows), columns_(columns), terminal_(terminal) {}

    bool outputIsTerminal() override { return terminal_; }
    int screenRows() override { return rows_; }
    int screenColumns() override { return columns_; }
    void setColour(Colour colour) override { colour_ = colour; }
    void write(const char* bytes, std::size_t n) override;
    void restoreAttributes() override { colour_ = Colour::lightGrey; ++restores; }
    bool keyWaiting() override { return !keys.empty(); }
    int readKey() override;
    void setWindow(int left, int top, int right, int bottom) override;
    void clearWindow() override;
    void moveCursor(int column, int row) override;
    bool interactive() override { return true; }
    void endFullScreen() override { ++fullScreenEnds; }

    struct Piece {
        Colour colour;
        std::string text;
    };
    std::deque<int> keys;
    std::vector<Piece> pieces;        ///< consecutive writes in one colour are joined
    std::vector<std::string> screen;  ///< rows of the screen, when drawn on
    int redraws = 0;                  ///< clears of the window
    int restores = 0;
    int fullScreenEnds = 0;
    int keyReads = 0;
    int cursorMoves = 0;
    /// Everything written, colours dropped.
    std::string text() const;

private:
    int rows_;
    int columns_;
    bool terminal_;
    Colour colour_ = Colour::lightGrey;
    int winLeft_ = 1, winTop_ = 1, winRight_ = 0, winBottom_ = 0;
    int curColumn_ = 1, curRow_ = 1;
};
