/*
 * Carries a run from parsing through volume opening and listing to the report of a pending error.
 */
#include "veska/run.h"

#include "base/error_report.h"
#include "base/output.h"
#include "console/console_setup.h"
#include "veska/argument.h"
#include "veska/options.h"
#include "veska/veskasub/listing_driver.h"

int startRun() {
    setupConsole();
    if (errorPending()) {
        return -1;
    }
    theVolume = openVolume(pathParts.drive);
    return errorPending() ? -1 : 0;
}

void endRun() {
    releaseVolume(theVolume);
    theVolume = nullptr;
    restoreConsole();
}

int runProgram(int argc, char** argv) {
    if (parseOptions(argc, argv) < 0) {
        return 255;
    }
    if (startRun() == 0) {
        // The result is not needed, because errorPending is asked next.
        resolveStartDirectory();
        if (!errorPending() && finishPattern() == 0) {
            runListing();
        }
        endRun();
    }
    // Errors from startRun arrive here too; once printed, they still leave the exit status at 0.
    if (errorPending()) {
        outPrintf("Error: %s\n", pendingErrorMessage().text());
        clearError();
    }
    return 0;
}
