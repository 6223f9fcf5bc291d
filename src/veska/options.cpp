/*
 * Reads the command line from left to right, setting option flags and attaching images as they
 * come, while current directories wait until the loop is over. One argument at most is kept as the
 * path; without one, "*" stands in. The path text is then rewritten in place by preparePathText
 * and handed to prepareArgument, which fills pathParts. A result of -1 at any step makes the
 * caller end the run.
 */
#include "veska/options.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/option_flags.h"
#include "base/output.h"
#include "console/readme_viewer.h"
#include "console/version_banner.h"
#include "fat/drive_table.h"
#include "pattern/wildcard_match.h"
#include "text/number_format.h"
#include "veska/argument.h"

namespace {

// An array and not a pointer to a literal, because preparePathText writes through pathArgument.
char builtInPattern[] = "*";
// Borrowed, never freed: it points into argv or at builtInPattern, and the text it points to is
// changed by the preparation.
char* pathArgument = nullptr;

constexpr char kHelpText[] =
    " Displays a list of files and subdirectories in one or more directories.\n"
    "\n"
    " Usage: VESKA [options][drive:][path][filename]\n"
    " options:\n"
    "   -?       Display help message.\n"
    "   -w       Use wide list format.\n"
    "   -p       Pause after each screenfull of information.\n"
    "   -s       Displays files in specified directory and all\n"
    "            subdirectories.\n"
    "   -readme  Display readme.\n"
    "\n"
    " Examples:\n"
    "    VESKA \"\\My documents\\Quenwick\\October\\First\\file1.doc\"\n"
    "    VESKA \\M*\\B*\\O*\\F*\\*.doc\n"
    "    VESKA \\M**first\\*.doc\n"
    "    VESKA \\M**doc\n"
    "    VESKA M*\\    - '\\' in end of path with wildcards expand the tree\n"
    "\n";

// "X:rest" names drive X; anything else belongs to the current drive.
char takeDriveLetter(const char*& text) {
    // Moves text past the prefix and gives the letter in upper case: "d:disk.img" yields 'D' and
    // leaves "disk.img". Without a prefix the result is 0 and text stays where it was.
    const char c = text[0];
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && text[1] == ':') {
        text += 2;
        return static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    }
    return 0;
}

bool startsWithWord(const char* text, const char* word) {
    return strncasecmp(text, word, std::strlen(word)) == 0;
}

}  // namespace

std::int16_t showHelp() {
    outText(kHelpText);
    printVersionBanner();
    // The -1 lets parseOptions return this result directly and so end the run.
    return -1;
}

const char* preparedPathArgument() { return pathArgument != nullptr ? pathArgument : ""; }

std::int16_t preparePathText(char* text) {
    // Tested before any rewriting, so a refused text is left as it was typed.
    if (std::strstr(text, "*?") != nullptr) {
        outText("Permission denied - '?' can not follow '*' directly.\n");
        return -1;
    }
    trimTrailingBlanks(text);
    std::size_t n = std::strlen(text);
    // A quoted path typed with a final backslash arrives with a final quote.
    if (n > 0 && text[n - 1] == '"') {
        text[n - 1] = '\\';
    }
    for (char* c = text; *c != 0; ++c) {
        if (*c == '/') {
            *c = '\\';
        }
    }
    // The write position never passes the read position, as two characters shrink to one mark, so
    // the text can be rewritten in its own storage. Pairs are taken from the left: "***" becomes
    // DEEP_MARK followed by a single '*'.
    char* w = text;
    for (const char* r = text; *r != 0;) {
        if (r[0] == '*' && r[1] == '*') {
            *w++ = DEEP_MARK;
            r += 2;
        } else {
            *w++ = *r++;
        }
    }
    *w = 0;
    return 0;
}

std::int16_t parseOptions(int argc, char** argv) {
    pathArgument = nullptr;
    // A letter of 0 stands for the current drive, which is looked up after the loop.
    struct PendingDirectory {
        char letter;
        std::string path;
    };
    std::vector<PendingDirectory> directories;

    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        if (arg[0] == '-' || arg[0] == '/') {
            const char* rest = arg + 1;
            if (strcasecmp(rest, "dump") == 0) {
                setOptionFlag(DUMP);
                continue;
            }
            if (strcasecmp(rest, "verbose") == 0) {
                setOptionFlag(VERBOSE);
                continue;
            }
            if (strcasecmp(rest, "readme") == 0) {
                return showReadme();
            }
            if (startsWithWord(rest, "image=")) {
                const char* file = rest + 6;
                char letter = takeDriveLetter(file);
                std::string reason;
                // "-image=d:disk.img" attaches disk.img as drive D, "-image=disk.img" as drive C.
                // takeDriveLetter has already moved file past the prefix, so the message names the
                // file alone.
                if (!attachImage(letter != 0 ? letter : 'C', file, reason)) {
                    outPrintf("Cannot open disk image `%s': %s\n", file, reason.c_str());
                    return -1;
                }
                continue;
            }
            if (startsWithWord(rest, "cwd=")) {
                const char* path = rest + 4;
                const char letter = takeDriveLetter(path);
                directories.push_back(PendingDirectory{letter, path});
                continue;
            }
            // Only the character after the dash or slash decides here, so "-wide" acts as "-w". A
            // '/' argument starting with none of these letters, such as "/docs", falls through to
            // become the path.
            switch (arg[1]) {
                case '?':
                case 'h':
                case 'H':
                    return showHelp();
                case 'p':
                case 'P':
                    setOptionFlag(PAUSE);
                    continue;
                case 's':
                case 'S':
                    setOptionFlag(RECURSE);
                    continue;
                case 'w':
                case 'W':
                    setOptionFlag(WIDE);
                    continue;
                default:
                    break;
            }
            if (arg[0] == '-') {
                outPrintf("Unknown option `%s'\n", arg);
                return showHelp();
            }
            // A '/' argument that is no option is a path after all.
        }
        if (pathArgument != nullptr) {
            outPrintf("Too many parameters - %s\n", arg);
            return showHelp();
        }
        pathArgument = arg;
    }

    // Current directories apply once the current drive is known.
    for (const PendingDirectory& d : directories) {
        setDriveDirectory(d.letter != 0 ? d.letter : currentDrive(), d.path.c_str());
    }
    if (pathArgument == nullptr) {
        builtInPattern[0] = '*';
        builtInPattern[1] = 0;
        pathArgument = builtInPattern;
    }
    // Preparation must come before the split, so that prepareArgument sees backslashes and
    // DEEP_MARK in place of '/' and "**".
    if (preparePathText(pathArgument) != 0) {
        return -1;
    }
    return prepareArgument(pathArgument);
}
