#pragma once
// The text console and keyboard, as the listing, the pause and the readme
// viewer use them. The terminal implements it (terminal_console.h); the
// tests have their own.

#include <cstddef>
#include <cstdint>

// Keys as readKey gives them; an extended key arrives as 0 and then its scan code.
constexpr int KEY_EXTENDED = 0;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
enum class ScanCode : int { up = 72, pageUp = 73, down = 80, pageDown = 81 };

/// Colours of the standard 16-colour text palette that the listing uses.
enum class Colour : std::uint8_t { lightGrey = 7, darkGrey = 8, lightGreen = 10, lightCyan = 11, white = 15 };

class Console {
public:
    virtual ~Console() = default;
    /// True when the run's standard output is this console's screen.
    virtual bool outputIsTerminal() = 0;
    /// Rows and columns of the screen.
    virtual int screenRows() = 0;
    virtual int screenColumns() = 0;
    /// Later console writes use this foreground colour.
    virtual void setColour(Colour colour) = 0;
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
