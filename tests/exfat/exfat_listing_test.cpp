// exFAT volumes the image builder writes, listed as FAT ones are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exfat_image_builder.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = ExfatImageBuilder::Node;
constexpr Node kRoot = ExfatImageBuilder::kRoot;

ExfatTime at(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour, std::uint8_t minute) {
    ExfatTime t;
    t.time = makeTime(year, month, day, hour, minute);
    return t;
}

InProcessResult list(const std::vector<std::uint8_t>& image, std::vector<std::string> args) {
    NullConsole console;
    return runInProcess(std::move(args), console, image);
}

std::vector<std::uint8_t> sampleVolume(ExfatImageSpec spec = {}) {
    ExfatImageBuilder b(spec);
    const Node docs = b.addDirectory(kRoot, "My documents", 0x10, at(2023, 5, 6, 7, 8));
    b.addFile(docs, "notes 100%.txt", 1234, 0x20, at(2024, 2, 29, 23, 59));
    b.addFile(docs, "报告.doc", 70000, 0x21, at(2006, 3, 3, 3, 3));
    b.addFile(kRoot, "README", 5, 0x20, at(2020, 1, 1, 0, 0));
    b.addFile(kRoot, "école.txt", 10, 0x22, at(2021, 12, 31, 12, 30));
    return b.build();
}

}  // namespace

TEST(ExfatListing, ListsTheRootWithBlankShortColumns) {
    ExfatImageSpec spec;
    spec.label = "Camera";
    const InProcessResult r = list(sampleVolume(spec), {"-charset=utf8"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" Volume in drive C is      Camera\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Volume Serial Number is 1A2B-3C4D\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n               <DIR>        05-06-23   7:08 My documents\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("                         5  01-01-20   0:00 README\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("école.txt\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("         2 file(s)             15 bytes\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("         1 dir(s)  "), std::string::npos) << r.out;
}
