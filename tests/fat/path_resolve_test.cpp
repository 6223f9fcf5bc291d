/*
 * Checks how a path on a mounted FAT volume becomes a directory handle, using a small tree that is
 * rebuilt for each test. openDirectoryByPath takes a volume, a path and a number of levels to
 * climb; the caller releases the handle it returns, and a failure gives null and a pending error.
 * directoryExists answers 1 or 0 and leaves no error, while currentDirectoryText works from the
 * directory set for a drive. The run state is reset around each test, so errors and drive
 * directories do not leak into the next.
 */
#include "fat/path_resolve.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error_report.h"
#include "fat/drive_table.h"
#include "fat_image_builder.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

class PathResolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetRunState();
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
    void TearDown() override {
        image.reset();
        resetRunState();
    }
    Volume* v() { return image->volume(); }
    std::unique_ptr<MountedImage> image;
};

}  // namespace

TEST_F(PathResolveTest, RootWithoutAWalk) {
    const unsigned before = image->disk().transfers;
    DirectoryHandle* h = openDirectoryByPath(v(), SharedString("\\"), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->longPath, "\\");
    EXPECT_EQ(image->disk().transfers, before);
    releaseDirectory(h);
}

TEST_F(PathResolveTest, ClimbsAboveTheRootEndAtTheRoot) {
    // Five climbs from a directory two levels deep: the three left over once the root is reached
    // have no effect.
    DirectoryHandle* h = openDirectoryByPath(v(), SharedString("\\A\\B"), 5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->shortPath, "\\");
    releaseDirectory(h);
    h = openDirectoryByPath(v(), SharedString("\\A\\B"), 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->shortPath, "\\A\\");
    releaseDirectory(h);
}

TEST_F(PathResolveTest, ShortPathGivesTheLongPath) {
    for (const char* path : {"\\PROGRA~1\\TOOLS", "\\Program Files\\Tools", "\\progra~1\\tools"}) {
        SCOPED_TRACE(path);
        DirectoryHandle* h = openDirectoryByPath(v(), SharedString(path), 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->shortPath, "\\PROGRA~1\\TOOLS\\");
        EXPECT_EQ(h->longPath, "\\Program Files\\Tools\\");
        EXPECT_EQ(h->base, nullptr);
        releaseDirectory(h);
    }
}

TEST_F(PathResolveTest, MissingDirectoryIsAnError) {
    for (const char* path : {"\\NOWHERE", "\\FILE.TXT", "\\A\\B\\C"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(openDirectoryByPath(v(), SharedString(path), 0), nullptr);
        EXPECT_STREQ(pendingErrorMessage().text(), "Cannot find current directory.");
        // Cleared in each pass, so that the next path has to raise the message itself.
        clearError();
    }
}

TEST_F(PathResolveTest, DirectoryExists) {
    const unsigned before = image->disk().transfers;
    EXPECT_EQ(directoryExists(v(), "\\"), 1);
    EXPECT_EQ(image->disk().transfers, before);
    // FILE.TXT exists but is no directory, so it counts as a miss.
    EXPECT_EQ(directoryExists(v(), "\\FILE.TXT"), 0);
    EXPECT_EQ(directoryExists(v(), "\\DOC*"), 1);
    EXPECT_EQ(directoryExists(v(), "\\X*"), 0);
    // The long name is found whatever its case: it is stored as Program Files.
    EXPECT_EQ(directoryExists(v(), "\\PROGRAM FILES\\TOOLS"), 1);
    EXPECT_FALSE(errorPending());
}

TEST_F(PathResolveTest, CurrentDirectoryTextFromTheDriveTable) {
    EXPECT_STREQ(currentDirectoryText(SharedString("C")).text(), "\\");
    setDriveDirectory('C', "/Program Files/Tools");
    EXPECT_STREQ(currentDirectoryText(SharedString("C")).text(), "\\Program Files\\Tools");
    // A stored short name comes back as it is, not turned into its long form.
    setDriveDirectory('C', "\\PROGRA~1");
    EXPECT_STREQ(currentDirectoryText(SharedString("C")).text(), "\\PROGRA~1");
}
