/*
 * Defines the readme's text as C strings without line ends.
 */
#include "console/readme_document.h"

const char* const readmeLines[kReadmeLineCount] = {"veska readme"};
