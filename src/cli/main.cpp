// veska: lists FAT12/16/32 volumes of disk images and block devices.
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/output.h"
#include "cli/run.h"
#include "console/console_setup.h"
#include "console/terminal_console.h"

namespace {

// Descriptors 0, 1 and 2 are made valid before anything is opened: started
// with one closed, the first image opened would take its number, and the
// listing would be written to the image. True when standard output was
// closed (the listing then goes nowhere).
bool ensureStandardDescriptors() {
    bool outputClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            outputClosed = outputClosed || fd == 1;
            const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
    return outputClosed;
}

// Standard output that failed is a failure of the run, said on standard
// error (but a closed pipe, which SIGPIPE ends as it ends any program, or
// which the reader closed on purpose).
int statusAfterWriting(const Output& out, bool outputClosed, int status) {
    if (outputClosed) {
        std::fprintf(stderr, "veska: standard output is closed: the listing was not written\n");
        return status == kStatusListed || status == kStatusNothingFound ? kStatusError : status;
    }
    if (out.writeError() == 0) {
        return status;
    }
    if (out.writeError() != EPIPE) {
        std::fprintf(stderr, "veska: cannot write the listing: %s\n", std::strerror(out.writeError()));
    }
    return kStatusError;
}

// The character set of the user's locale: UTF-8 when its codeset is, GBK
// for every other (GBK, GB2312, GB18030, and C or POSIX); in the C and POSIX
// locales, whose codeset is ASCII, a terminal is shown no byte from 80h on.
const NameEncoder& localeEncoder() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const auto is = [codeset](const char* name) { return codeset != nullptr && strcasecmp(codeset, name) == 0; };
    if (is("UTF-8") || is("UTF8")) {
        return utf8Encoder();
    }
    return is("ANSI_X3.4-1968") ? gbkAsciiTerminalEncoder() : gbkEncoder();
}

}  // namespace

int main(int argc, char** argv) {
    const bool outputClosed = ensureStandardDescriptors();
    Output out;
    TerminalConsole terminal(out);
    installTerminalRestore();
    int status;
    try {
        RunState run(out, terminal, localeEncoder());
        status = runProgram(run, argc, argv);
    } catch (const std::bad_alloc&) {
        // Nothing below can go on without memory; the run ends here, once.
        terminal.restoreAttributes();
        out.write("Error: Out of memory.\n");
        status = kStatusError;
    }
    out.flush();
    return statusAfterWriting(out, outputClosed, status);
}
