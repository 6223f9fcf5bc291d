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
};

class Screen {
public:
    /// encoder: the run's, for the cells a name takes.
    Screen(Output& out, Console& console, ScreenSettings settings, const NameEncoder& encoder = gbkEncoder())
        : out_(out), console_(console), encoder_(encoder), rows_(static_cast<unsigned>(settings.rows)),
          terminal_(settings.terminal), pause_(settings.pause),
          bytesAreCells_(!settings.terminal && encoder.nativeCodePage()) {}

    Output& out() { return out_; }
    Console& console() { return console_; }
    const NameEncoder& encoder() const { return encoder_; }
    /// True when the listing goes to the console's screen.
    bool terminal() const { return terminal_; }
    /// True when code-page text from the disk is written as it is, a byte a
    /// cell (redirected output in the disk's own character set).
    bool bytesAreCells() const { return bytesAreCells_; }

    /// Ends a listing line ("\r\n" on a terminal, "\n" otherwise) and, with the
    /// pause option, prompts after every screen height - 1 lines.
    void endLine();
    /// The same for a line whose line feed the caller wrote to out() itself
    /// (never on a terminal): the pause only.
    void lineWritten();
    /// Writes text read from the disk: on a terminal through the
    /// console with bytes below 20h skipped, so nothing on the disk can move
    /// the cursor; otherwise to standard output byte for byte.
    void writeDiskText(std::string_view text);
    /// Writes a name from the disk in its colour on a terminal (in brackets
    /// when asked), plainly otherwise.
    void writeName(Colour colour, std::string_view text, bool bracketed);

    /// Cells (0 to 4) used in the current row of the wide form.
    int wideColumn = 0;

private:
    Output& out_;
    Console& console_;
    const NameEncoder& encoder_;
    unsigned rows_;
    bool terminal_;
    bool pause_;
    bool bytesAreCells_;
    unsigned lineCount_ = 0;  ///< lines ended since the last pause, modulo the height
    std::string safe_;        ///< reused for disk text made safe for the terminal
};
