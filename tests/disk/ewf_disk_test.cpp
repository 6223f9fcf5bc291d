#include "disk/ewf_disk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "container_fixtures.h"
#include "fat_image_builder.h"

namespace {

bool haveEwfacquire() { return runCommand({"/bin/sh", "-c", "command -v ewfacquire"}).status == 0; }

// raw acquired by ewfacquire with options into prefix.E01, prefix.E02, ...
void acquire(const std::string& raw, const std::string& prefix, const std::string& options) {
    const RunResult r = runCommand({"/bin/sh", "-c",
                                    "rm -f '" + prefix + "'.E0* && ewfacquire -u -q " + options + " -t '" + prefix +
                                        "' '" + raw + "' >/dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
}

bool notBuiltIn(const std::string& path) {
    return listImage(path, {}).out.find("E01 image: support not built in") != std::string::npos;
}

}  // namespace

// What ewfacquire writes lists as the raw disk it acquired, in every form:
// several segment files uncompressed, one compressed fast, one compressed
// best in another writer's format.
TEST(EwfDisk, AsEwfacquireWritesIt) {
    if (!haveEwfacquire()) {
        GTEST_SKIP() << "ewfacquire is not installed (apt-get install ewf-tools)";
    }
    const std::string rawPath = tempPath("ewf-raw-" + std::to_string(::getpid()) + ".img");
    writeImageFile(rawPath, twoPartitionDisk());
    struct Case {
        const char* options;
        const char* segments;  ///< what -verbose says of them
    };
    for (const Case& c : {Case{"-c none -S 1MiB -f encase6", "segment files"},
                          Case{"-c fast -f encase6", "of 1 segment file"}, Case{"-c best -f encase5", "of 1 segment file"}}) {
        SCOPED_TRACE(c.options);
        const std::string prefix = tempPath("ewf-" + std::to_string(::getpid()));
        acquire(rawPath, prefix, c.options);
        const std::string first = prefix + ".E01";
        if (notBuiltIn(first)) {
            GTEST_SKIP() << "E01 support is not built in (libewf-dev was not installed)";
        }
        expectListsAsRaw(first, rawPath, "E01");
        const RunResult verbose = listImage(first, {"-verbose"});
        EXPECT_NE(verbose.out.find("## C: E01 image "), std::string::npos) << verbose.out;
        EXPECT_NE(verbose.out.find(c.segments), std::string::npos) << verbose.out;
    }
}

// A damaged acquisition ends the listing cleanly (what libewf makes of it
// differs: an error, or a listing of what it can read): a segment file
// missing, one cut short, a byte of a chunk changed (its check fails), the
// first segment's header cut.
TEST(EwfDisk, DamageEndsCleanly) {
    if (!haveEwfacquire()) {
        GTEST_SKIP() << "ewfacquire is not installed (apt-get install ewf-tools)";
    }
    const std::string rawPath = tempPath("ewf-damage-raw-" + std::to_string(::getpid()) + ".img");
    writeImageFile(rawPath, twoPartitionDisk());
    const std::string prefix = tempPath("ewf-damage-" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        const char* damage;  ///< sh, with $P the prefix
    };
    for (const Case& c : {Case{"second segment missing", "rm \"$P.E02\""},
                          Case{"second segment cut short", "truncate -s 70000 \"$P.E02\""},
                          Case{"a byte changed", "printf 'X' | dd of=\"$P.E03\" bs=1 seek=300000 conv=notrunc 2>/dev/null"},
                          Case{"header cut", "truncate -s 2000 \"$P.E01\""}}) {
        SCOPED_TRACE(c.name);
        acquire(rawPath, prefix, "-c none -S 1MiB -f encase6");
        if (notBuiltIn(prefix + ".E01")) {
            GTEST_SKIP() << "E01 support is not built in";
        }
        ASSERT_EQ(runCommand({"/bin/sh", "-c", std::string("P='") + prefix + "'; " + c.damage}).status, 0);
        for (const std::vector<std::string>& form : containerForms()) {
            const RunResult r = listImage(prefix + ".E01", form);
            EXPECT_GE(r.status, 0);
            EXPECT_LE(r.status, 2);
        }
    }
    std::remove(rawPath.c_str());
}
