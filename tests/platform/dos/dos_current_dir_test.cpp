// The current directory's tracking: its host path asked of the host until the run watches,
// then known good while neither it nor a directory above it moves or goes and no other one
// is made current; and the shortest name of an entry below it.
#include "platform/dos/dos_current_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_error.h"
#include "tests/support/temp_dir.h"

namespace {

class DosCurrentDir : public ::testing::Test {
 protected:
  void SetUp() override {
    top = cwd.path();
    ASSERT_EQ(mkdir((top + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top + "/a/b").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top + "/c").c_str(), 0755), 0);
  }
  // Enough looks at the host that the run now watches.
  void LookOftenEnough(dos::HostWatches& watches) {
    for (uint64_t i = 0; i <= dos::HostWatches::kWatchAfterLooks; ++i) watches.CountLook();
  }
  std::string Path(dos::CurrentDirectory& current) {
    std::string path;
    return current.HostPath(path) ? path : std::string("(none)");
  }
  testing_support::TempWorkingDirectory cwd;
  std::string top;
};

TEST_F(DosCurrentDir, UntilTheRunWatchesThePathIsAskedEachTime) {
  dos::HostWatches watches;
  dos::CurrentDirectory current(watches);
  EXPECT_EQ(Path(current), top);
  EXPECT_EQ(current.Known(), nullptr);
  EXPECT_STREQ(current.Shortest(top + "/a/b"), (top + "/a/b").c_str());
  ASSERT_EQ(chdir("a/b"), 0);
  EXPECT_EQ(Path(current), top + "/a/b");
  ASSERT_EQ(rename((top + "/a").c_str(), (top + "/moved").c_str()), 0);
  EXPECT_EQ(Path(current), top + "/moved/b");
}

TEST_F(DosCurrentDir, AKnownPathFollowsEveryMoveAboveItAndEveryChangeOfDirectory) {
  dos::HostWatches watches;
  if (!watches.Open()) GTEST_SKIP() << "the host reports no changes here";
  dos::CurrentDirectory current(watches);
  ASSERT_EQ(chdir("a/b"), 0);
  LookOftenEnough(watches);
  EXPECT_EQ(Path(current), top + "/a/b");
  ASSERT_NE(current.Known(), nullptr);
  struct stat here{};
  ASSERT_EQ(stat(".", &here), 0);
  EXPECT_EQ(current.Known()->dev, here.st_dev);
  EXPECT_EQ(current.Known()->ino, here.st_ino);
  // Below it an entry is named from it; it itself, and what only starts like it, are not.
  EXPECT_STREQ(current.Shortest(top + "/a/b/x.txt"), "x.txt");
  EXPECT_STREQ(current.Shortest(top + "/a/b"), (top + "/a/b").c_str());
  EXPECT_STREQ(current.Shortest(top + "/a/bc/x.txt"), (top + "/a/bc/x.txt").c_str());
  // A directory above moved, and another put in its place under the old name.
  ASSERT_EQ(rename((top + "/a").c_str(), (top + "/old").c_str()), 0);
  ASSERT_EQ(mkdir((top + "/a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top + "/a/b").c_str(), 0755), 0);
  EXPECT_EQ(Path(current), top + "/old/b");
  EXPECT_STREQ(current.Shortest(top + "/a/b/x.txt"), (top + "/a/b/x.txt").c_str());
  EXPECT_STREQ(current.Shortest(top + "/old/b/x.txt"), "x.txt");
  // Another directory made current.
  ASSERT_EQ(chdir((top + "/c").c_str()), 0);
  EXPECT_EQ(Path(current), top + "/c");
  // The current directory removed: no path, and none of another directory.
  ASSERT_EQ(rmdir((top + "/c").c_str()), 0);
  EXPECT_EQ(Path(current), "(none)");
  EXPECT_EQ(current.Known(), nullptr);
  EXPECT_STREQ(current.Shortest(top + "/c/x.txt"), (top + "/c/x.txt").c_str());
}

TEST_F(DosCurrentDir, AKeptListingLettingGoOfItsWatchLeavesTheCurrentDirectoryWatched) {
  // The drive's kept listing of the current directory and the tracking of it share one
  // watch on the host; the listing dropped must not take the tracking's watch with it.
  dos::Drive drive;
  if (!drive.watches.Open()) GTEST_SKIP() << "the host reports no changes here";
  ASSERT_EQ(chdir("a/b"), 0);
  LookOftenEnough(drive.watches);
  EXPECT_EQ(Path(drive.current), top + "/a/b");
  ASSERT_NE(drive.current.Known(), nullptr);
  const std::string here = top + "/a/b";
  const int fd = open((here + "/f.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  std::shared_ptr<const dos::Listing> listing;
  ASSERT_EQ(drive.listings.Read(here, listing), dos::Ok);
  const uint64_t reads = drive.listings.Reads();
  ASSERT_EQ(drive.listings.Read(here, listing), dos::Ok);
  ASSERT_EQ(drive.listings.Reads(), reads) << "kept, and watched";
  ASSERT_EQ(unlink((here + "/f.txt").c_str()), 0);
  ASSERT_EQ(drive.listings.Read(top, listing), dos::Ok);   // the kept listing is dropped
  // Only the watch on the current directory itself reports it moved.
  ASSERT_EQ(rename(here.c_str(), (top + "/a/moved").c_str()), 0);
  EXPECT_EQ(Path(drive.current), top + "/a/moved");
}

}  // namespace
