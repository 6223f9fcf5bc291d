#pragma once
// The text console and keyboard, as the listing, the pause and the readme
// viewer use them. Two implementations: the terminal (terminal_console.h) and
// a scripted one for tests (ScriptedConsole below).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Key codes: extended keys arrive as 0 and then one of these scan codes.
constexpr int KEY_ESC = 27;
constexpr int KEY_ENTER = 13;
constexpr int SCAN_UP = 72;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_PAGE_UP = 73;
constexpr int SCAN_PAGE_DOWN = 81;

// Colours of the standard 16-colour text palette.
constexpr std::uint8_t COLOUR_LIGHT_GREY = 7;
constexpr std::uint8_t COLOUR_DARK_GREY = 8;
constexpr std::uint8_t COLOUR_LIGHT_GREEN = 10;
constexpr std::uint8_t COLOUR_LIGHT_CYAN = 11;
constexpr std::uint8_t COLOUR_WHITE = 15;

class Console {
public:
    virtual ~Console() = default;
    /// Rows and columns of the screen.
    virtual int screenRows() = 0;
    virtual int screenColumns() = 0;
    /// Later console writes use this foreground colour.
    virtual void setColour(std::uint8_t colour) = 0;
    /// Writes through the console at the cursor in the current colour; a line
    /// feed is not turned into a carriage return and line feed.
    virtual void write(const char* bytes, std::size_t n) = 0;
    /// Back to the attributes the program started with.
    virtual void restoreAttributes() = 0;
    /// True when a key can be read at once. Never blocks.
    virtual bool keyWaiting() = 0;
    /// Waits for one key; extended keys come as 0 and then the scan code.
    /// Returns -1 when there is no keyboard to read from.
    virtual int readKey() = 0;

    // Full-screen drawing for the readme viewer.
    virtual void setWindow(int left, int top, int right, int bottom) = 0;
    virtual void clearWindow() = 0;
    virtual void moveCursor(int column, int row) = 0;
    /// True when a full-screen viewer can run (a terminal with a keyboard).
    virtual bool interactive() = 0;
    /// Ends full-screen drawing and leaves the screen as it was found.
    virtual void endFullScreen() = 0;
};

/// No screen and no keyboard: writes vanish, no key is ever waiting. A base
/// for consoles that change only a few of these answers.
class NullConsole : public Console {
public:
    int screenRows() override { return 25; }
    int screenColumns() override { return 80; }
    void setColour(std::uint8_t) override {}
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

/// The console of the run (never null; a console without screen or keyboard
/// until one is installed).
Console& console();
/// Installs a console; null puts back the one without screen or keyboard.
void setConsole(Console* c);

/// A console for tests: a fixed screen size, a queue of keys, and a record of
/// what was written in which colour.
class ScriptedConsole : public Console {
public:
    ScriptedConsole(int rows, int columns) : rows_(rows), columns_(columns) {}

    int screenRows() override { return rows_; }
    int screenColumns() override { return columns_; }
    void setColour(std::uint8_t colour) override { colour_ = colour; }
    void write(const char* bytes, std::size_t n) override;
    void restoreAttributes() override { colour_ = COLOUR_LIGHT_GREY; ++restores; }
    bool keyWaiting() override { return !keys.empty(); }
    int readKey() override;
    void setWindow(int left, int top, int right, int bottom) override;
    void clearWindow() override;
    void moveCursor(int column, int row) override;
    bool interactive() override { return true; }
    void endFullScreen() override { ++fullScreenEnds; }

    struct Piece {
        std::uint8_t colour;
        std::string text;
    };
    std::deque<int> keys;
    std::vector<Piece> pieces;  ///< consecutive writes in one colour are joined
    std::vector<std::string> screen;  ///< rows of the screen, when drawn on
    int redraws = 0;     ///< clears of the window
    int restores = 0;
    int fullScreenEnds = 0;
    int keyReads = 0;
    int cursorMoves = 0;
    /// Everything written, colours dropped.
    std::string text() const;

private:
    int rows_;
    int columns_;
    std::uint8_t colour_ = COLOUR_LIGHT_GREY;
    int winLeft_ = 1, winTop_ = 1, winRight_ = 0, winBottom_ = 0;
    int curColumn_ = 1, curRow_ = 1;
};
