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

struct GoldenCase {
    // Serves as both the name of the expected file and the suffix of the test's name, so it must
    // be unique and use only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* image;  // "fat16" or "fat32"
    std::vector<std::string> args;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoldenCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// Each case is one command line; its expected output is
// tests/e2e/golden/<name>.txt.
const GoldenCase kGoldenCases[] = {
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

class ListingGolden : public ::testing::TestWithParam<GoldenCase> {
protected:
    // Runs once before the first case of the suite, so the cases share the two image files and
    // must not change them.
    static void SetUpTestSuite() {
        writeImageFile(imagePath("fat16"), goldenFat16());
        writeImageFile(imagePath("fat32"), goldenFat32());
    }
    // Setup and test both take the path from here, so the file written is the file listed.
    static std::string imagePath(const std::string& image) { return tempPath("golden-" + image + ".img"); }
};

}  // namespace

TEST_P(ListingGolden, OutputIsByteForByteTheExpectedFile) {
    const GoldenCase& c = GetParam();
    std::vector<std::string> args = {"-image=" + imagePath(c.image)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = runVeska(args);
    // The exit status goes into the compared text, so a changed status fails the case even when
    // the listing is the same.
    const std::string actual = r.out + "[exit status " + std::to_string(r.status) + "]\n";
    const std::string path = std::string(VESKA_SOURCE_DIR) + "/tests/e2e/golden/" + c.name + ".txt";
    // Only the presence of the variable counts, so setting it to 0 rewrites the files too. The
    // early return skips both comparisons, and such a run verifies nothing.
    if (std::getenv("VESKA_UPDATE_GOLDEN") != nullptr) {
        // Binary mode keeps line ends as the program wrote them on Windows too.
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, readFile(path));
    // Holds for each case, including those that find nothing and the one with -verbose.
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ListingGolden, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });
