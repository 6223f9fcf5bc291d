/*
 * Records what a program writes as coloured pieces, replays queued keys and, once a window has
 * been set or cleared, also draws the characters into a grid. Until then screen stays empty and
 * write() only records.
 */
#include "scripted_console.h"

void ScriptedConsole::write(const char* bytes, std::size_t n) {
    if (n == 0) {
        return;
    }
    if (pieces.empty() || pieces.back().colour != colour_) {
        pieces.push_back(Piece{colour_, std::string()});
    }
    pieces.back().text.append(bytes, n);
    if (screen.empty()) {
        return;
    }
    // Drawing inside the window: characters land at the cursor.
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            curColumn_ = 1;
            continue;
        }
        if (c == '\n') {
            ++curRow_;
            continue;
        }
        // Window and cursor both count from 1, the grid from 0, hence the 2: window top 5 with
        // cursor row 1 gives index 4. Characters off the screen are dropped but still advance the
        // cursor; nothing wraps or scrolls.
        const int row = winTop_ + curRow_ - 2;
        const int col = winLeft_ + curColumn_ - 2;
        if (row >= 0 && row < rows_ && col >= 0 && col < columns_) {
            screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = c;
        }
        ++curColumn_;
    }
}

int ScriptedConsole::readKey() {
    ++keyReads;
    // An empty queue gives -1 instead of waiting, so a test cannot hang here.
    if (keys.empty()) {
        return -1;
    }
    const int k = keys.front();
    keys.pop_front();
    return k;
}

void ScriptedConsole::setWindow(int left, int top, int right, int bottom) {
    if (screen.empty()) {
        screen.assign(static_cast<std::size_t>(rows_), std::string(static_cast<std::size_t>(columns_), ' '));
    }
    winLeft_ = left;
    winTop_ = top;
    winRight_ = right;
    winBottom_ = bottom;
    curColumn_ = 1;
    curRow_ = 1;
}

void ScriptedConsole::clearWindow() {
    ++redraws;
    if (screen.empty()) {
        // With no window set yet, the whole screen becomes the window.
        setWindow(1, 1, columns_, rows_);
    }
    for (int r = winTop_; r <= winBottom_ && r <= rows_; ++r) {
        for (int c = winLeft_; c <= winRight_ && c <= columns_; ++c) {
            screen[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = ' ';
        }
    }
    curColumn_ = 1;
    curRow_ = 1;
}

void ScriptedConsole::moveCursor(int column, int row) {
    ++cursorMoves;
    curColumn_ = column;
    curRow_ = row;
}

std::string ScriptedConsole::text() const {
    std::string all;
    for (const Piece& p : pieces) {
        all += p.text;
    }
    return all;
}
