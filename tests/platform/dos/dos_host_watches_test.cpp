// The host's change notifications as the drive shares them: one watch for a directory however
// many hold it, kept until the last lets go, and every change told to every listener.
#include "platform/dos/dos_host_watches.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

// The entries created, as each listener hears of them.
struct Heard : dos::HostWatches::Listener {
  void Reported(const inotify_event& event) override {
    if (event.mask & IN_CREATE) created.push_back(event.name);
    if (event.mask & IN_IGNORED) ended.push_back(event.wd);
  }
  std::vector<std::string> created;
  std::vector<int> ended;
};

class DosHostWatches : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!watches.Open()) GTEST_SKIP() << "the host reports no changes here";
  }
  void Make(const std::string& name) {
    const int fd = open((dir.path() + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  testing_support::TempDirectory dir;
  dos::HostWatches watches;
};

TEST_F(DosHostWatches, AWatchHeldTwiceStaysUntilBothLetGo) {
  Heard first, second;
  watches.Listen(first);
  watches.Listen(second);
  // As the kept listings take a directory, and the current directory's tracking the same one.
  const int entries = watches.Add(dir.path().c_str(), IN_CREATE | IN_ONLYDIR);
  const int self = watches.Add(dir.path().c_str(), IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD);
  ASSERT_GE(entries, 0);
  EXPECT_EQ(self, entries) << "one directory, one watch on the host";
  watches.Release(entries);
  Make("after one let go");
  watches.Take();
  EXPECT_EQ(first.created, (std::vector<std::string>{"after one let go"}));
  EXPECT_EQ(second.created, first.created);
  watches.Release(self);
  Make("after both let go");
  watches.Take();
  EXPECT_EQ(first.created, (std::vector<std::string>{"after one let go"}));
  EXPECT_EQ(first.ended, (std::vector<int>{entries}));
}

TEST(DosHostWatchesLooks, ARunWatchesOnlyOnceItHasLookedOftenEnough) {
  dos::HostWatches watches;
  for (uint64_t i = 0; i < dos::HostWatches::kWatchAfterLooks; ++i) {
    ASSERT_FALSE(watches.WorthWatching());
    watches.CountLook();
  }
  EXPECT_FALSE(watches.WorthWatching());
  watches.CountLook();
  EXPECT_TRUE(watches.WorthWatching());
}

}  // namespace
