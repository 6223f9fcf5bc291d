#include "cli/options.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/option_flags.h"
#include "cli/argument.h"
#include "console/readme_viewer.h"
#include "console/version_banner.h"
#include "pattern/wildcard_match.h"
#include "text/number_format.h"

namespace {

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

char takeDriveLetter(const char*& text) {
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

bool showHelp(Output& out) {
    out.write(kHelpText);
    printVersionBanner(out);
    return false;
}

bool preparePathText(Output& out, std::string& text) {
    if (text.find("*?") != std::string::npos) {
        out.write("Permission denied - '?' can not follow '*' directly.\n");
        return false;
    }
    trimTrailingBlanks(text);
    // A quoted path typed with a final backslash arrives with a final quote.
    if (!text.empty() && text.back() == '"') {
        text.back() = '\\';
    }
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::size_t w = 0;
    for (std::size_t r = 0; r < text.size();) {
        if (text[r] == '*' && r + 1 < text.size() && text[r + 1] == '*') {
            text[w++] = DEEP_MARK;
            r += 2;
        } else {
            text[w++] = text[r++];
        }
    }
    text.resize(w);
    return true;
}

namespace {

struct PendingDirectory {
    char letter;
    std::string path;
};

enum class Parsed { next, endRun, notAnOption };

// The word options (matched without regard to case): dump, verbose, readme,
// image= and cwd=.
Parsed parseWordOption(RunState& run, const char* rest, std::vector<PendingDirectory>& directories) {
    if (strcasecmp(rest, "dump") == 0) {
        setOptionFlag(DUMP);
        return Parsed::next;
    }
    if (strcasecmp(rest, "verbose") == 0) {
        setOptionFlag(VERBOSE);
        return Parsed::next;
    }
    if (strcasecmp(rest, "readme") == 0) {
        showReadme(run.console, run.out);
        return Parsed::endRun;
    }
    if (startsWithWord(rest, "image=")) {
        const char* file = rest + 6;
        const char letter = takeDriveLetter(file);
        std::string reason;
        if (!run.drives.attachImage(letter != 0 ? letter : 'C', file, reason)) {
            run.out.printf("Cannot open disk image `%s': %s\n", file, reason.c_str());
            return Parsed::endRun;
        }
        return Parsed::next;
    }
    if (startsWithWord(rest, "cwd=")) {
        const char* path = rest + 4;
        const char letter = takeDriveLetter(path);
        directories.push_back(PendingDirectory{letter, path});
        return Parsed::next;
    }
    return Parsed::notAnOption;
}

// The letter options: only the character after '-' or '/' counts.
Parsed parseLetterOption(RunState& run, char letter) {
    switch (letter) {
        case '?':
        case 'h':
        case 'H':
            showHelp(run.out);
            return Parsed::endRun;
        case 'p':
        case 'P':
            setOptionFlag(PAUSE);
            return Parsed::next;
        case 's':
        case 'S':
            setOptionFlag(RECURSE);
            return Parsed::next;
        case 'w':
        case 'W':
            setOptionFlag(WIDE);
            return Parsed::next;
        default:
            return Parsed::notAnOption;
    }
}

}  // namespace

bool parseOptions(RunState& run, int argc, char** argv) {
    std::vector<PendingDirectory> directories;
    const char* pathArgument = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' || arg[0] == '/') {
            Parsed parsed = parseWordOption(run, arg + 1, directories);
            if (parsed == Parsed::notAnOption) {
                parsed = parseLetterOption(run, arg[1]);
            }
            if (parsed == Parsed::endRun) {
                return false;
            }
            if (parsed == Parsed::next) {
                continue;
            }
            if (arg[0] == '-') {
                run.out.printf("Unknown option `%s'\n", arg);
                return showHelp(run.out);
            }
            // A '/' argument that is no option is a path after all.
        }
        if (pathArgument != nullptr) {
            run.out.printf("Too many parameters - %s\n", arg);
            return showHelp(run.out);
        }
        pathArgument = arg;
    }

    // Current directories apply once the current drive is known.
    for (const PendingDirectory& d : directories) {
        run.drives.setDirectory(d.letter != 0 ? d.letter : run.drives.currentDrive(), d.path);
    }
    run.pathArgument = pathArgument != nullptr ? pathArgument : "*";
    if (!preparePathText(run.out, run.pathArgument)) {
        return false;
    }
    return prepareArgument(run, run.pathArgument);
}
