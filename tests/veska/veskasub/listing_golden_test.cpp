// Whole listings, byte for byte: the built program run over built images,
// its standard output (and exit status) compared with readable files under
// tests/e2e/golden. VESKA_UPDATE_GOLDEN=1 rewrites the files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fat_image_builder.h"
#include "listing_fixtures.h"
#include "test_support.h"

namespace {

// name serves both as the trace label and as the stem of the golden file, so it must be unique:
// two cases sharing one would write and read the same file.
struct GoldenCase {
    const char* name;
    const char* image;  // "fat16" or "fat32"
    std::vector<std::string> args;
};

}  // namespace

TEST(ListingGolden, CommandLinesOverBuiltImages) {
    const std::string fat16 = tempPath("golden16.img");
    const std::string fat32 = tempPath("golden32.img");
    writeImageFile(fat16, goldenFat16());
    writeImageFile(fat32, goldenFat32());
    // The command lines are run in this order, but as separate runs of the program over images
    // written once above. In relative_climb the two ".." lead from \DOCS\SUB back to the root,
    // where M* is then looked up.
    const std::vector<GoldenCase> cases = {
        {"root", "fat16", {}},
        {"recursive_txt", "fat16", {"-s", "*.TXT"}},
        {"wildcard_directory", "fat16", {"M*\\*.TXT"}},
        {"deep_mark_name", "fat16", {"M**DOC"}},
        {"deep_mark_eight_levels", "fat16", {"**\\DEEP.DOC"}},
        {"wide_root", "fat16", {"-w"}},
        {"wide_recursive", "fat16", {"-w", "-s", "\\DOCS"}},
        {"no_extension", "fat16", {"*."}},
        {"long_name_match", "fat16", {"readme*"}},
        {"not_found_in_cwd", "fat16", {"-cwd=\\DOCS", "*.XYZ"}},
        {"not_found_rooted", "fat16", {"\\FOO\\*.XYZ"}},
        {"not_found_recursive", "fat16", {"-s", "\\FOO\\*.XYZ"}},
        {"directory_argument", "fat16", {"\\DOCS"}},
        {"directory_by_long_name", "fat16", {"\\music collection"}},
        {"trailing_separator_expands_tree", "fat16", {"M*\\"}},
        {"relative_climb", "fat16", {"-cwd=\\DOCS\\SUB", "..\\..\\M*"}},
        {"dump", "fat16", {"-dump", "\\MUSIC"}},
        {"whole_tree", "fat16", {"-s"}},
        {"pause_without_terminal", "fat16", {"-p", "-s"}},
        {"fat32_verbose_megabytes", "fat32", {"-verbose"}},
        {"fat32_big_files", "fat32", {"\\BIG"}},
        {"drive_letter", "fat16", {"c:\\docs\\sub"}},
    };
    // Only the variable's presence counts, so an empty value or "0" also switches to rewriting.
    const bool update = std::getenv("VESKA_UPDATE_GOLDEN") != nullptr;
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Any image text other than "fat16" selects the FAT32 image. The std::string is needed
        // because == on two char pointers would compare addresses.
        std::vector<std::string> args = {"-image=" + std::string(c.image == std::string("fat16") ? fat16 : fat32)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = runVeska(args);
        // The exit status is appended to the output, so a single file pins down both.
        const std::string actual = r.out + "[exit status " + std::to_string(r.status) + "]\n";
        const std::string path = std::string(VESKA_SOURCE_DIR) + "/tests/e2e/golden/" + c.name + ".txt";
        if (update) {
            // Binary mode keeps the line ends as the program wrote them. The continue skips both
            // checks, so a rewriting run compares nothing.
            std::ofstream(path, std::ios::binary) << actual;
            continue;
        }
        EXPECT_EQ(actual, readFile(path));
        // Holds for the not-found cases as well: whatever they report must not go to standard
        // error.
        EXPECT_EQ(r.err, "");
    }
}
