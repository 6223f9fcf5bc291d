#include "listing/screen.h"

#include "base/break_request.h"

void Screen::endLine() {
    if (terminal_) {
        console_.write("\r\n", 2);
    } else {
        out_.put('\n');
    }
    lineWritten();
}

void Screen::lineWritten() {
    if (!pause_) {
        return;
    }
    if (rows_ >= 2 && lineCount_ == rows_ - 2) {
        out_.write("Press any key to continue . . .");
        out_.flush();
        if (console_.readKey() == KEY_ESC) {
            requestBreak();
        }
        out_.put('\n');
        lineCount_ = (lineCount_ + 1) % rows_;
    }
    lineCount_ = rows_ != 0 ? (lineCount_ + 1) % rows_ : 0;
}

void Screen::writeDiskText(std::string_view text) {
    if (!terminal_) {
        out_.write(text);
        return;
    }
    safe_.clear();
    encoder_.appendTerminalSafe(text, safe_);
    console_.write(safe_.data(), safe_.size());
}

void Screen::writeName(Colour colour, std::string_view text, bool bracketed) {
    if (terminal_) {
        console_.setColour(colour);
        if (bracketed) console_.write("[", 1);
        writeDiskText(text);
        if (bracketed) console_.write("]", 1);
        console_.setColour(Colour::lightGrey);
    } else {
        if (bracketed) out_.put('[');
        out_.write(text);
        if (bracketed) out_.put(']');
    }
}
