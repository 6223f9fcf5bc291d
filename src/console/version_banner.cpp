/*
 * Writes the program's version, as a banner with two notices or as a line alone.
 */
#include "console/version_banner.h"

#include "base/output.h"
#include "console/version.h"

namespace {
// 50 and 66 characters, line ends included.
constexpr char kNoticeWhat[] = "veska: a read-only lister of FAT12/16/32 volumes.\n";
constexpr char kNoticeImage[] = "Name a disk image with -image=[X:]FILE; see -readme for the rest.\n";
// The terminating zero is not counted.
static_assert(sizeof kNoticeWhat - 1 == 50);
static_assert(sizeof kNoticeImage - 1 == 66);
}  // namespace

void printVersionBanner(Output& out) {
    // No line feed here: the first notice continues this line.
    out.write(" Version " VESKA_VERSION "   ");
    out.write(kNoticeWhat);
    out.write(kNoticeImage);
}

void printVersionLine(Output& out) { out.write("veska " VESKA_VERSION "\n"); }
