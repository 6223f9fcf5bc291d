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

namespace {

bool isControlOrBidi(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendUtf8TerminalSafe(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = decodeUtf8(text.substr(i));
        if (isControlOrBidi(c) || (c == 0xFFFD && length == 1)) {
            out += '?';
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

}  // namespace

void appendTerminalSafe(std::string_view text, std::string& out, Charset charset) {
    if (charset == Charset::utf8) {
        appendUtf8TerminalSafe(text, out);
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20) {
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const unsigned char trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c >= 0x81 && c <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
            out += static_cast<char>(c);
            out += static_cast<char>(trail);
            ++i;
        } else {
            out += '?';
        }
    }
}

void Screen::writeDiskText(std::string_view text) {
    if (!terminal_) {
        out_.write(text);
        return;
    }
    safe_.clear();
    appendTerminalSafe(text, safe_, encoder_.charset());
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
