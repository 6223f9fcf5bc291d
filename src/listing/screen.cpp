#include "listing/screen.h"

#include "base/break_request.h"

#include <algorithm>

#include "console/console_setup.h"

void Screen::endLine() {
    if (terminal_) {
        console_.write("\r\n", 2);
    } else {
        out_.put('\n');
    }
    // A line of exactly the width takes one row: the terminal wraps only
    // when more follows.
    const std::size_t rows = cells_ == 0 ? 1 : (cells_ + columns_ - 1) / columns_;
    cells_ = 0;
    lineWritten(static_cast<unsigned>(std::min<std::size_t>(rows, rows_ + 1u)));
}

void Screen::lineWritten(unsigned rows) {
    if (!pause_) {
        return;
    }
    if (countRows_ && windowResized()) {
        rows_ = static_cast<unsigned>(std::max(console_.screenRows(), 2));
        columns_ = static_cast<unsigned>(std::max(console_.screenColumns(), 1));
    }
    // The prompt comes once the rows of the page fill the screen but its
    // last row, where the prompt stands.
    if (rows_ >= 2 && lineCount_ + rows - 1 >= rows_ - 2) {
        prompt();
        return;
    }
    lineCount_ = rows_ != 0 ? (lineCount_ + rows) % rows_ : 0;
}

void Screen::prompt() {
    out_.write("Press any key to continue . . .");
    out_.flush();
    if (console_.readKey() == KEY_ESC) {
        requestBreak();
    }
    out_.put('\n');
    lineCount_ = 0;
}

void Screen::fitLine(std::size_t cells) {
    if (!countRows_ || rows_ < 2 || lineCount_ == 0) {
        return;
    }
    const std::size_t rows = cells == 0 ? 1 : (cells + columns_ - 1) / columns_;
    if (lineCount_ + rows > rows_ - 1) {
        prompt();  // before the line: all of it goes on the next page
    }
}

void Screen::writeDiskText(std::string_view text) {
    if (!terminal_) {
        out_.write(text);
        return;
    }
    safe_.clear();
    encoder_.appendTerminalSafe(text, safe_);
    console_.write(safe_.data(), safe_.size());
    if (countRows_) {
        cells_ += encoder_.cells(safe_);
    }
}

std::size_t Screen::diskTextCells(std::string_view text) {
    if (!terminal_) {
        return encoder_.cells(text);
    }
    safe_.clear();
    encoder_.appendTerminalSafe(text, safe_);
    return encoder_.cells(safe_);
}

void Screen::writeName(Colour colour, std::string_view text, bool bracketed) {
    if (terminal_) {
        console_.setColour(colour);
        if (bracketed) {
            console_.write("[", 1);
            addCells(2);
        }
        writeDiskText(text);
        if (bracketed) console_.write("]", 1);
        console_.setColour(Colour::lightGrey);
    } else {
        if (bracketed) out_.put('[');
        out_.write(text);
        if (bracketed) out_.put(']');
    }
}
