#pragma once
// Where a listing is written: standard output, and on a terminal the
// console, with the line count of the pause and the column of the wide form.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/output.h"
#include "console/console.h"
#include "text/name_encoding.h"

/// How a run's screen behaves.
struct ScreenSettings {
    int rows = 25;          ///< the screen height the pause counts lines by
    bool terminal = false;  ///< standard output is the console's screen
    bool pause = false;     ///< prompt after every screenful
    int columns = 80;       ///< the screen width a long line wraps at (on a terminal)
};

class Screen {
public:
    /// encoder: the run's, for the cells a name takes.
    Screen(Output& out, Console& console, ScreenSettings settings, const NameEncoder& encoder = gbkEncoder())
        : out_(out), console_(console), encoder_(encoder), rows_(static_cast<unsigned>(settings.rows)),
          terminal_(settings.terminal), pause_(settings.pause),
          bytesAreCells_(!settings.terminal && encoder.nativeCodePage()),
          countRows_(settings.terminal && settings.pause),
          columns_(settings.columns > 0 ? static_cast<unsigned>(settings.columns) : 80) {}

    Output& out() { return out_; }
    Console& console() { return console_; }
    const NameEncoder& encoder() const { return encoder_; }
    /// True when the listing goes to the console's screen.
    bool terminal() const { return terminal_; }
    /// True when code-page text from the disk is written as it is, a byte a
    /// cell (redirected output in the disk's own character set).
    bool bytesAreCells() const { return bytesAreCells_; }

    /// Ends a listing line ("\r\n" on a terminal, "\n" otherwise) and, with the
    /// pause option, prompts after every screen height - 1 rows: on a
    /// terminal a long line counts the rows it wraps to.
    void endLine();
    /// True when the pause counts the rows of lines (on a terminal).
    bool countsRows() const { return countRows_; }
    /// Before a line of about cells cells: on a terminal with the pause,
    /// prompts first when the line's rows would not fit on the page.
    void fitLine(std::size_t cells);
    /// Counts cells written to out() for the current line (what the pause
    /// needs on a terminal to know how many rows the line takes).
    void addCells(std::size_t n) {
        if (countRows_) cells_ += n;
    }
    /// The same for a line whose line feed the caller wrote to out() itself
    /// (never on a terminal): the pause only; rows: how many it took.
    void lineWritten(unsigned rows = 1);
    /// Writes text read from the disk: on a terminal through the
    /// console with bytes below 20h skipped, so nothing on the disk can move
    /// the cursor; otherwise to standard output byte for byte.
    void writeDiskText(std::string_view text);
    /// The cells text from the disk takes as writeDiskText writes it (on a
    /// terminal, a control or bidirectional mark shows as one '?').
    std::size_t diskTextCells(std::string_view text);
    /// Writes a name from the disk in its colour on a terminal (in brackets
    /// when asked), plainly otherwise.
    void writeName(Colour colour, std::string_view text, bool bracketed);

    /// Cells (0 to 4) used in the current row of the wide form.
    int wideColumn = 0;

private:
    void prompt();
    Output& out_;
    Console& console_;
    const NameEncoder& encoder_;
    unsigned rows_;
    bool terminal_;
    bool pause_;
    bool bytesAreCells_;
    bool countRows_;          ///< the pause counts rows by cells (on a terminal)
    unsigned columns_;
    std::size_t cells_ = 0;   ///< of the current line, when counting rows
    unsigned lineCount_ = 0;  ///< lines ended since the last pause, modulo the height
    std::string safe_;        ///< reused for disk text made safe for the terminal
};
