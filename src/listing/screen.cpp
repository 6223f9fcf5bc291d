#include "listing/screen.h"

#include "base/option_flags.h"

void Screen::endLine() {
    if (optionSet(CONSOLE_OUT)) {
        console_.write("\r\n", 2);
    } else {
        out_.put('\n');
    }
    if (!optionSet(PAUSE)) {
        return;
    }
    if (rows_ >= 2 && lineCount_ == rows_ - 2) {
        out_.write("Press any key to continue . . .");
        out_.flush();
        if (console_.readKey() == KEY_ESC) {
            setOptionFlag(USER_BREAK);
        }
        out_.put('\n');
        lineCount_ = (lineCount_ + 1) % rows_;
    }
    lineCount_ = rows_ != 0 ? (lineCount_ + 1) % rows_ : 0;
}

void Screen::writeDiskText(std::string_view text) {
    if (!optionSet(CONSOLE_OUT)) {
        out_.write(text);
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x20) {
            console_.write(text.data() + start, i - start);
            start = i + 1;
        }
    }
    console_.write(text.data() + start, text.size() - start);
}

void Screen::writeName(Colour colour, std::string_view text, bool bracketed) {
    if (optionSet(CONSOLE_OUT)) {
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
