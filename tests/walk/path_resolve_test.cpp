/*
 * Opens directories by path on a small built image and checks the paths, climbs and errors that
 * result. SetUp builds the tree and mounts it, and open() and exists() wrap the two functions
 * under test with the same volume, encoder and stop test. The image also supplies a transfer
 * count, which shows whether the disk was touched, and the error store that failed openings write
 * to.
 */
#include "walk/path_resolve.h"

#include <gtest/gtest.h>

#include <string>

#include "fat_image_builder.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

class PathResolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        FatImageBuilder b{FatImageSpec{}};
        const Node pf = b.addDirectory(kRoot, "PROGRA~1", "Program Files");
        const Node tools = b.addDirectory(pf, "TOOLS", "Tools");
        b.addFile(tools, "RUN.EXE");
        const Node a = b.addDirectory(kRoot, "A");
        b.addDirectory(a, "B");
        b.addDirectory(kRoot, "DOCUMENT");
        b.addFile(kRoot, "FILE.TXT");
        image = std::make_unique<MountedImage>(b.build());
    }
    // climbs is the number of levels to go up from path, as leading ".." parts would ask for.
    std::optional<DirectoryHandle> open(const char* path, std::size_t climbs) {
        return openDirectoryByPath(*image->volume(), gbkEncoder(), path, climbs, noStop);
    }
    bool exists(const char* path) { return directoryExists(*image->volume(), gbkEncoder(), path, noStop); }
    StopRequested noStop = [] { return false; };
    std::unique_ptr<MountedImage> image;
};

}  // namespace

TEST_F(PathResolveTest, RootWithoutAWalk) {
    const unsigned before = image->probe().transfers;
    const auto h = open("\\", 0);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->longPath, "\\");
    // An unchanged transfer count shows that the root was opened without reading the disk.
    EXPECT_EQ(image->probe().transfers, before);
}

TEST_F(PathResolveTest, ClimbsAboveTheRootEndAtTheRoot) {
    // Five climbs from a depth of two stop at the root rather than fail; a single climb below
    // leads from \A\B to \A\.
    auto h = open("\\A\\B", 5);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->shortPath, "\\");
    h = open("\\A\\B", 1);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->shortPath, "\\A\\");
}

TEST_F(PathResolveTest, ShortPathGivesTheLongPath) {
    // Short names, long names and lower case must all reach the same directory, and the handle
    // gives both spellings in full whichever was asked for.
    for (const char* path : {"\\PROGRA~1\\TOOLS", "\\Program Files\\Tools", "\\progra~1\\tools"}) {
        SCOPED_TRACE(path);
        const auto h = open(path, 0);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->shortPath, "\\PROGRA~1\\TOOLS\\");
        EXPECT_EQ(h->longPath, "\\Program Files\\Tools\\");
        EXPECT_EQ(h->base, nullptr);
    }
}

TEST_F(PathResolveTest, MissingDirectoryIsAnError) {
    // Three ways to fail: no such name, a file where a directory is needed, and a missing last
    // part below directories that exist.
    for (const char* path : {"\\NOWHERE", "\\FILE.TXT", "\\A\\B\\C"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(open(path, 0).has_value());
        EXPECT_EQ(image->errors().message(), "Cannot find current directory.");
        // Cleared so that the next path is judged by its own message.
        image->errors().clear();
    }
}

TEST_F(PathResolveTest, DirectoryExists) {
    const unsigned before = image->probe().transfers;
    EXPECT_TRUE(exists("\\"));
    EXPECT_EQ(image->probe().transfers, before);
    EXPECT_FALSE(exists("\\FILE.TXT"));
    EXPECT_TRUE(exists("\\DOC*"));
    EXPECT_FALSE(exists("\\X*"));
    EXPECT_TRUE(exists("\\PROGRAM FILES\\TOOLS"));
    // Unlike a failed open, a negative answer here leaves no error pending.
    EXPECT_FALSE(image->errors().pending());
}
