#include "cli/options.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/argument.h"
#include "console/readme_viewer.h"
#include "console/version_banner.h"
#include "disk/image_file.h"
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

// What --help says: this program as a Linux user runs it.
constexpr char kUsageText[] =
    "Usage: veska [options] IMAGE [path]\n"
    "       veska [options] -image=[X:]FILE [X:][path]\n"
    "Lists what is on a FAT12, FAT16, FAT32 or exFAT volume (a disk image or\n"
    "a block device such as /dev/sdb1) without mounting it, as the DOS DIR\n"
    "command lists a disk. It only ever reads.\n"
    "\n"
    "IMAGE is recognised by its content: a raw disk or volume, its first split\n"
    "piece (NAME.001), a VHD, VHDX, VDI, qcow2 or VMDK, any of these compressed\n"
    "with gzip, xz, zstd or bzip2 (read in place without unpacking), or the\n"
    "first segment of an E01 image.\n"
    "\n"
    "The path may hold * and ? in every component, and **, which also matches\n"
    "across \\; / may be written for \\. Without a path, * in the current\n"
    "directory is listed.\n"
    "\n"
    "Options:\n"
    "  -image=[X:]FILE  FILE (an image or a block device) is the disk of drive X:\n"
    "                   (default C:); may be repeated\n"
    "  -cwd=[X:]PATH    the current directory of drive X:, rooted (default \\)\n"
    "  -w               wide list: names in five columns\n"
    "  -p               pause after each screenful (Esc stops)\n"
    "  -s               the directory and all its subdirectories\n"
    "  -dump            after each listed directory, a hex dump of its entries\n"
    "  -verbose         diagnostic lines (## ...): partitions, free space\n"
    "  -json            JSON Lines for scripts: a volume record, one record a\n"
    "                   listed entry (full path, every time field), a summary\n"
    "  -0               the listed entries' full paths, each ended by a NUL byte\n"
    "                   (for xargs -0)\n"    "  -o[:]ORDER       sort each directory: N name, E extension, S size, D date,\n"
    "                   G directories first; - before a letter reverses it;\n"
    "                   -o alone is -o:GN\n"
    "  -a[:]ATTRS       only entries with all of R H S D A (- before one: without)\n"
    "  -b               bare: names alone (full paths with -s)\n"
    "  -deleted         each directory's deleted entries too, their names\n"
    "                   recovered where the disk still holds them\n"
    "  -deleted:only    the deleted entries alone\n"
    "  -readme          the built-in readme\n"
    "  -charset=SET     utf8 or gbk: the character set of names (default: the\n"
    "                   locale's)\n"
    "  -?, -h           the classic help screen\n"
    "  --help           this text\n"
    "  --version        the version line\n"
    "\n"
    "Exit status: 0 listed, 1 nothing matched (\"File not found\"), 2 an error\n"
    "(an \"Error: \" line, or standard output failed), 130 a user break (Esc,\n"
    "Ctrl-C), 255 the command line ended the run.\n"
    "\n"
    "Examples (quoted for bash):\n"
    "  veska card.img                      the root of the volume\n"
    "  veska card.img -s '*.JPG'           every .JPG file of the volume\n"
    "  veska card.img '\\DCIM\\**.JPG'       every .JPG file below \\DCIM\n"
    "  veska -image=/dev/sdb1 -w -s        a card's partition, wide\n"
    "  veska sdxc.img -s '*.MP4'           every .MP4 file of an exFAT card\n"
    "  veska board-image.img.xz -s '*.txt' inside a compressed image\n"
    "  veska card.img -cwd='\\Program Files' '..\\DOS\\*.COM'\n"
    "  veska card.img -json -s | jq -c .   the whole volume, for a script\n"
    "\n"
    "See veska(1) and -readme for the rest.\n";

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

// Opens "[X:]FILE" as the image of drive X (default C:); false after the
// cannot-open line.
bool openImage(RunState& run, const char* text) {
    const char letter = takeDriveLetter(text);
    std::string reason;
    ImageFile image;
    if (!openImageFile(text, image, reason)) {
        run.messages().printf("Cannot open disk image `%s': %s\n", text, reason.c_str());
        return false;
    }
    ImageDisk disk{letter != 0 ? letter : 'C', std::move(image.disk), image.sectors, image.logicalSectorSize};
    disk.container = std::move(image.container);
    disk.format = std::move(image.format);
    disk.unreadable = std::move(image.unreadable);
    disk.firstSector = image.firstSector;
    run.images.push_back(std::move(disk));
    return true;
}

}  // namespace

bool showHelp(Output& out) {
    out.write(kHelpText);
    printVersionBanner(out);
    return false;
}

bool preparePathText(Output& out, std::string& text, bool classicMessages) {
    if (text.find("*?") != std::string::npos) {
        out.write(classicMessages ? "Permission denied - '?' can not follow '*' directly.\n"
                                  : "'?' cannot follow '*' directly in a path\n");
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

// What the command line names, kept until it is known to be good: an image
// is opened only then, so that the help and the readme need none.
struct Pending {
    std::vector<PendingDirectory> directories;
    std::vector<const char*> images;  ///< "[X:]FILE", in the order given
};

// The word options a GNU-style "--word" may have meant.
const char* meantOption(std::string_view word) {
    static constexpr std::pair<std::string_view, const char*> kMeant[] = {
        {"json", "-json"},       {"deleted", "-deleted"}, {"sort", "-o"},         {"order", "-o"},
        {"verbose", "-verbose"}, {"dump", "-dump"},       {"readme", "-readme"},  {"image", "-image="},
        {"cwd", "-cwd="},        {"charset", "-charset="}, {"bare", "-b"},        {"null", "-0"},
        {"print0", "-0"},        {"zero", "-0"},          {"recursive", "-s"},    {"subdirectories", "-s"},
        {"wide", "-w"},          {"pause", "-p"},         {"attributes", "-a"},   {"attrib", "-a"},
    };
    word = word.substr(0, word.find('='));
    for (const auto& [name, option] : kMeant) {
        if (word.size() == name.size() && strncasecmp(word.data(), name.data(), name.size()) == 0) {
            return option;
        }
    }
    return nullptr;
}

enum class Parsed { next, takesValue, endRun, endRunWell, notAnOption };

// -o[:]ORDER or -a[:]ATTRIBUTES; one line naming the option and the
// letter when a letter is not one of them.
Parsed parseOrderOrFilter(RunState& run, const char* arg) {
    const bool order = arg[1] == 'o' || arg[1] == 'O';
    const char* letters = arg + 2;
    if (*letters == ':') {
        ++letters;
        if (*letters == 0) {
            run.messages().printf(order ? "-o: needs sort letters (N, E, S, D or G; - before one reverses it)\n"
                                 : "-a: needs attribute letters (R, H, S, D or A; - before one excludes it)\n");
            return Parsed::endRun;
        }
    }
    char bad = 0;
    const bool good = order ? parseEntryOrder(letters, run.options.order, bad)
                            : parseAttributeFilter(letters, run.options.attributes, bad);
    if (good) {
        return Parsed::next;
    }
    if (bad == 0) {
        run.messages().printf("%s: a - needs a letter after it\n", arg);
    } else if (order) {
        run.messages().printf("%s: `%c' is no sort letter (give N, E, S, D or G; - before one reverses it)\n", arg, bad);
    } else {
        run.messages().printf("%s: `%c' is no attribute letter (give R, H, S, D or A; - before one excludes it)\n", arg, bad);
    }
    return Parsed::endRun;
}

// The options that are words (matched without regard to case): json (and
// -0), dump, verbose, readme, image= and cwd=; image and cwd with the value
// as the next argument; --help and --version.
Parsed parseWordOption(RunState& run, const char* arg, Pending& pending) {
    const char* rest = arg + 1;
    if (std::strcmp(arg, "--help") == 0) {
        run.out.write(kUsageText);
        printVersionLine(run.out);
        return Parsed::endRunWell;
    }
    if (std::strcmp(arg, "--version") == 0) {
        printVersionLine(run.out);
        return Parsed::endRunWell;
    }
    // -json and -0 only in their '-' form: "/json" and "/0" stay paths.
    if (arg[0] == '-' && strcasecmp(rest, "json") == 0) {
        run.options.json = true;
        return Parsed::next;
    }
    if (std::strcmp(arg, "-0") == 0) {
        run.options.pathList = true;
        return Parsed::next;
    }
    // The DIR options -o, -a and -b, only in their '-' form: "/on" is a path.
    if (arg[0] == '-' && (rest[0] == 'o' || rest[0] == 'O' || rest[0] == 'a' || rest[0] == 'A')) {
        return parseOrderOrFilter(run, arg);
    }
    if (arg[0] == '-' && strcasecmp(rest, "deleted") == 0) {
        run.options.deleted = true;
        return Parsed::next;
    }
    if (arg[0] == '-' && startsWithWord(rest, "deleted") && (rest[7] == ':' || rest[7] == '=')) {
        if (strcasecmp(rest + 8, "only") != 0) {
            run.messages().printf("%s: give -deleted, or -deleted:only for the deleted entries alone\n", arg);
            return Parsed::endRun;
        }
        run.options.deleted = true;
        run.options.deletedOnly = true;
        return Parsed::next;
    }
    if (arg[0] == '-' && strcasecmp(rest, "b") == 0) {
        run.options.bare = true;
        return Parsed::next;
    }
    if (strcasecmp(rest, "dump") == 0) {
        run.options.dump = true;
        return Parsed::next;
    }
    if (strcasecmp(rest, "verbose") == 0) {
        run.options.verbose = true;
        return Parsed::next;
    }
    if (strcasecmp(rest, "readme") == 0) {
        showReadme(run.console, run.out);
        return Parsed::endRun;
    }
    if (strcasecmp(rest, "image") == 0 || strcasecmp(rest, "cwd") == 0) {
        return Parsed::takesValue;
    }
    if (startsWithWord(rest, "image=")) {
        pending.images.push_back(rest + 6);
        return Parsed::next;
    }
    if (startsWithWord(rest, "charset=")) {
        const char* value = rest + 8;
        if (strcasecmp(value, "utf8") == 0 || strcasecmp(value, "utf-8") == 0) {
            run.encoder = &utf8Encoder();
        } else if (strcasecmp(value, "gbk") == 0) {
            run.encoder = &gbkEncoder();
        } else {
            if (*value == 0) {
                run.messages().write("-charset= needs a character set (give utf8 or gbk)\n");
            } else {
                run.messages().printf("Unknown character set `%s' for -charset= (give utf8 or gbk)\n", value);
            }
            return Parsed::endRun;
        }
        return Parsed::next;
    }
    if (startsWithWord(rest, "cwd=")) {
        const char* path = rest + 4;
        const char letter = takeDriveLetter(path);
        pending.directories.push_back(PendingDirectory{letter, path});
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
            run.options.pause = true;
            return Parsed::next;
        case 's':
        case 'S':
            run.options.recurse = true;
            return Parsed::next;
        case 'w':
        case 'W':
            run.options.wide = true;
            return Parsed::next;
        default:
            return Parsed::notAnOption;
    }
}

// A '/' argument whose first part (up to a second '/' or a blank) is longer
// than one character and is followed by a second '/' or a blank is a path
// (/home/me/card.img, /DCIM/100MEDIA, /Program Files), never an option; DOS
// habits such as /w/s and /windows keep their meaning.
bool isOption(const char* arg) {
    if (arg[0] == '-') {
        return true;
    }
    if (arg[0] != '/') {
        return false;
    }
    std::size_t n = 1;
    while (arg[n] != 0 && arg[n] != '/' && arg[n] != ' ') ++n;
    return !(n > 2 && arg[n] != 0);
}

// True when some argument names an image (-image=..., or -image and a value).
bool namesAnImage(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* rest = argv[i] + 1;
        if (isOption(argv[i]) && (strcasecmp(rest, "image") == 0 || startsWithWord(rest, "image="))) {
            return true;
        }
    }
    return false;
}

// The value of "-image" or "-cwd" given as the next argument (null: there
// is none).
Parsed takeValue(RunState& run, const char* option, const char* value, Pending& pending) {
    if (value == nullptr) {
        run.messages().printf("Option `%s' needs a value\n", option);
        showHelp(run.messages());
        return Parsed::endRun;
    }
    if (strcasecmp(option + 1, "image") == 0) {
        pending.images.push_back(value);
        return Parsed::next;
    }
    const char letter = takeDriveLetter(value);
    pending.directories.push_back(PendingDirectory{letter, value});
    return Parsed::next;
}

// After the last argument: an image named where one was expected, the
// typed texts checked, the current drive and directories set, the path
// prepared. False after the message that ends the run.
bool finishOptions(RunState& run, const Pending& pending, const char* pathArgument, bool imageExpected) {
    for (const char* image : pending.images) {
        if (!openImage(run, image)) {
            return false;
        }
    }
    // The forms for scripts write nothing but their own.
    const ListingOptions& o = run.options;
    const std::pair<bool, const char*> forms[] = {{o.json, "-json"}, {o.pathList, "-0"}, {o.bare, "-b"}, {o.dump, "-dump"}};
    const char* first = nullptr;
    for (const auto& [asked, name] : forms) {
        if (!asked) {
            continue;
        }
        if (first != nullptr) {
            run.messages().printf("%s cannot be used with %s: choose one form of output\n", first, name);
            return false;
        }
        first = name;
    }
    if (o.json && run.encoder->nativeCodePage()) {
        // JSON is UTF-8 whatever the locale; what is typed is read, and
        // matched, in the run's character set, as on the screen.
        run.encoder = &gbkKeepingUtf8Encoder();
    }
    if (imageExpected && run.images.empty()) {
        run.messages().write("No image: name one as `veska IMAGE [path]' or with -image=FILE\n");
        return false;
    }
    // In UTF-8 a typed name that is not UTF-8 could only match by accident.
    std::vector<const char*> typed;
    if (pathArgument != nullptr) typed.push_back(pathArgument);
    for (const PendingDirectory& d : pending.directories) typed.push_back(d.path.c_str());
    for (const char* text : typed) {
        if (!run.encoder->validText(text)) {
            run.messages().printf("Not valid UTF-8: `%s' (-charset=gbk reads GBK)\n", text);
            return false;
        }
    }

    // Nothing is read from the images until the run starts; the current
    // drive is the first image's.
    if (!run.images.empty()) {
        run.drives.setCurrentDrive(run.images.front().letter);
    }
    // Current directories apply once the current drive is known.
    for (const PendingDirectory& d : pending.directories) {
        run.drives.setDirectory(d.letter != 0 ? d.letter : run.drives.currentDrive(), d.path);
    }
    run.pathArgument = pathArgument != nullptr ? pathArgument : "*";
    return preparePathText(run.messages(), run.pathArgument, run.encoder->classicOutput()) &&
           prepareArgument(run, run.pathArgument);
}

// True when the command line asks for a form for scripts (-json, -0, -b),
// wherever it stands: every message then goes to standard error.
bool asksForScriptForm(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            return false;
        }
        if (arg[0] != '-') {
            continue;
        }
        if (strcasecmp(arg, "-json") == 0 || std::strcmp(arg, "-0") == 0 || strcasecmp(arg, "-b") == 0) {
            return true;
        }
        if (strcasecmp(arg, "-image") == 0 || strcasecmp(arg, "-cwd") == 0) {
            ++i;  // its value is no option
        }
    }
    return false;
}

}  // namespace

std::optional<int> parseOptions(RunState& run, int argc, char** argv) {
    run.scriptForm = asksForScriptForm(argc, argv);
    Pending pending;
    const char* pathArgument = nullptr;
    // With no -image at all, the first argument that is not an option is the
    // image of C:, as "veska card.img" reads, whether it exists or not.
    // Disks given before the command line is read (a test's, the fuzzer's)
    // are images too.
    bool bareImageAllowed = !namesAnImage(argc, argv) && !run.drives.anyAttached() && run.images.empty();
    const bool imageExpected = bareImageAllowed;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;  // what follows is an image or a path
            continue;
        }
        if (!optionsEnded && arg[0] == '-' && arg[1] == '-' && std::strcmp(arg, "--help") != 0 &&
            std::strcmp(arg, "--version") != 0) {
            // A GNU-style option: one line that names it, never the DOS help.
            if (const char* meant = meantOption(arg + 2)) {
                run.err.printf("veska: unknown option `%s' (did you mean %s?); `veska --help' lists the options\n", arg,
                               meant);
            } else {
                run.err.printf("veska: unknown option `%s'; `veska --help' lists the options\n", arg);
            }
            return 255;
        }
        if (!optionsEnded && isOption(arg)) {
            Parsed parsed = parseWordOption(run, arg, pending);
            if (parsed == Parsed::notAnOption) {
                parsed = parseLetterOption(run, arg[1]);
            }
            if (parsed == Parsed::takesValue) {
                parsed = takeValue(run, arg, i + 1 < argc ? argv[++i] : nullptr, pending);
            }
            if (parsed == Parsed::endRun) {
                return 255;
            }
            if (parsed == Parsed::endRunWell) {
                return 0;
            }
            if (parsed == Parsed::next) {
                continue;
            }
            if (arg[0] == '-') {
                run.messages().printf("Unknown option `%s'\n", arg);
                showHelp(run.messages());
                return 255;
            }
            // A '/' argument that is no option is a path after all.
        }
        if (bareImageAllowed) {
            bareImageAllowed = false;
            pending.images.push_back(arg);
            continue;
        }
        if (pathArgument != nullptr) {
            run.messages().printf("Too many parameters - %s\n", arg);
            showHelp(run.messages());
            return 255;
        }
        pathArgument = arg;
    }

    if (!finishOptions(run, pending, pathArgument, imageExpected)) {
        return 255;
    }
    return std::nullopt;
}
