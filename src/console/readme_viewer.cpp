/*
 * Shows the built-in readme, as plain text when the console cannot run full screen, else in a loop
 * that draws a page, waits for a key and takes the new top line from it. readmeKey works out that
 * line and readmeRow builds the text of one row; the drawing itself is left to showReadme. The
 * loop ends on a break request, which Esc and Ctrl-C both make, or when no key can be read.
 */
#include "console/readme_viewer.h"

#include <signal.h>

#include "base/break_request.h"
#include "base/output.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/readme_document.h"

namespace {

int lineCount() { return static_cast<int>(readmeLines.size()); }
// The arrows and page keys stop with the last eight lines at the top;
// Enter and Space may go on to the last line alone.
int lastScrollTop() { return lineCount() - 8; }

constexpr char kHint[] = "               [ use UP/DN/PGUP/PGDN to scroll the text ]";

void writeDocumentAsText(Output& out) {
    for (const char* line : readmeLines) {
        out.write(line);
        out.put('\n');
    }
    out.flush();
}

}  // namespace

int readmeKey(int top, int rows, int key, int scan) {
    const int page = rows - 1;
    if (key == KEY_EXTENDED) {
        switch (static_cast<ScanCode>(scan)) {
            case ScanCode::up: return top > 0 ? top - 1 : top;
            case ScanCode::down: return top + 1 < lastScrollTop() + 1 ? top + 1 : top;
            case ScanCode::pageUp: return top < page ? 0 : top - page;
            // With 100 lines on 25 rows a page is 24: from 80 the sum 104 is past the limit, so
            // the top becomes 92.
            case ScanCode::pageDown: return top + page < lastScrollTop() + 1 ? top + page : lastScrollTop();
            default: return top;
        }
    }
    switch (key) {
        case KEY_ENTER:
        case '\n':
        case ' ':
            // A third of a page, 8 lines on 25 rows. With 100 lines, 91 moves on to 99 but 92
            // stays, since index 100 is past the end.
            return top + page / 3 < lineCount() ? top + page / 3 : top;
        case KEY_ESC:
            requestBreak();
            return top;
        default:
            return top;
    }
}

std::string readmeRow(const char* line, int width) {
    std::string row;
    const int w = width - 1;
    int col = 0;
    const char* c = line;
    while (col < w) {
        if (*c == '\t') {
            row.append(8, ' ');
            col += 8;
            ++c;
        } else if (*c == 0) {
            row += ' ';  // stays at the end: the rest of the row is blank
            ++col;
        } else {
            row += *c++;
            ++col;
        }
    }
    return row;
}

int showReadme(Console& con, Output& out) {
    if (!con.interactive()) {
        writeDocumentAsText(out);
        return -1;
    }
    // Ctrl-C ends the viewer like Esc, and the screen is put back.
    struct sigaction action = {};
    action.sa_handler = onCtrlBreak;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);

    const int rows = con.screenRows();
    const int columns = con.screenColumns();
    con.setWindow(1, 1, columns, rows);
    con.clearWindow();
    // Setting a window homes the cursor, so the hint lands at the start of the bottom row; the
    // text window set next stops one row above it.
    con.setWindow(1, rows, columns, rows);
    con.write(kHint, sizeof kHint - 1);
    con.setWindow(1, 1, columns, rows - 1);

    int top = 0;
    // Differs from top, so the first pass draws before it waits for a key.
    int shown = -1;
    while (!breakRequested()) {
        if (top != shown) {
            for (int r = 0; r <= rows - 2; ++r) {
                con.moveCursor(1, r + 1);
                const int n = top + r;
                // Rows past the document's end are drawn as blanks, which wipe what the previous
                // page left there.
                const std::string row = readmeRow(n < lineCount() ? readmeLines[static_cast<std::size_t>(n)] : "", columns);
                con.write(row.data(), row.size());
            }
            shown = top;
        }
        const int key = con.readKey();
        if (key < 0) {
            break;  // Ctrl-C (a break is requested) or the terminal went away
        }
        // Left unread, the scan code would be taken for the next key.
        const int scan = key == KEY_EXTENDED ? con.readKey() : 0;
        top = readmeKey(top, rows, key, scan);
    }
    con.setWindow(1, 1, columns, rows);
    con.moveCursor(1, rows);
    con.write("\r\n", 2);
    con.endFullScreen();
    return -1;
}
