#include "console/readme_viewer.h"

#include "base/output.h"
#include "console/readme_document.h"

int showReadme() {
    for (const char* line : readmeLines) {
        outText(line != nullptr ? line : "");
        outChar('\n');
    }
    return -1;
}
