// veska: lists FAT12/16/32 volumes of disk images and block devices.
#include <cstdlib>

#include "base/output.h"
#include "console/console_setup.h"
#include "veska/argument.h"
#include "veska/run.h"

int main(int argc, char** argv) {
    // Exit handlers run in reverse order: the start directory goes first,
    // the output buffer is flushed last.
    std::atexit(outFlush);
    std::atexit(releaseStartDirectory);
    installTerminalConsole();
    const int status = runProgram(argc, argv);
    outFlush();
    return status;
}
