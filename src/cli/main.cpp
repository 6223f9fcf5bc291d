// veska: lists FAT12/16/32 volumes of disk images and block devices.
#include <new>

#include "base/output.h"
#include "cli/run.h"
#include "console/console_setup.h"
#include "console/terminal_console.h"

int main(int argc, char** argv) {
    Output out;
    TerminalConsole terminal(out);
    installTerminalRestore();
    try {
        RunState run(out, terminal);
        return runProgram(run, argc, argv);
    } catch (const std::bad_alloc&) {
        // Nothing below can go on without memory; the run ends here, once.
        terminal.restoreAttributes();
        out.write("Error: Out of memory.\n");
        out.flush();
        return 255;
    }
}
