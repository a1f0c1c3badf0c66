// When a kept listing may be trusted: by its times, read against the host's file clock, or
// by a watch; the least recently used listing going first; and the machine's date, which the
// programs show and which the headless host sets as it likes, having no say in any of it.
#include "platform/dos/dos_listing_cache.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_host_path.h"
#include "platform/dos/dos_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace {

constexpr long long kSecond = 1'000'000;   // in microseconds

timespec AtMicros(long long micros) { return {time_t(micros / kSecond), long(micros % kSecond) * 1000}; }

long long MicrosOf(const timespec& t) { return (long long)t.tv_sec * kSecond + t.tv_nsec / 1000; }

TEST(DosListingTimes, AListingIsTrustedByItsTimesOnlyOnceTheirClockHasMovedOn) {
  // How long before the reading the directory's change and modification times lie.
  struct Case { const char* what; long long changedBack, modifiedBack; bool local, trusted; };
  const Case cases[] = {
      {"quiet for a minute", 60 * kSecond, 60 * kSecond, true, true},
      {"quiet for a minute, not local", 60 * kSecond, 60 * kSecond, false, true},
      {"entries changed just now", 10'000, 60 * kSecond, true, false},
      {"modified just now", 60 * kSecond, 10'000, true, false},
      {"at the local margin", 50'000, 50'000, true, false},
      {"past the local margin", 60'000, 60'000, true, true},
      {"past the local margin, not local", 60'000, 60'000, false, false},
      {"past the margin of others", 3 * kSecond, 3 * kSecond, false, true},
      // A clock behind the file times (one set to another date) can never trust them.
      {"changed an hour after the clock", -3600 * kSecond, -3600 * kSecond, true, false},
      {"changed a year after the clock", -365 * 86400 * kSecond, 60 * kSecond, false, false},
  };
  const long long readAt = 1'798'000'000 * kSecond + 123'456;
  for (const Case& c : cases) {
    dos::DirectoryKey key;
    key.ctime = AtMicros(readAt - c.changedBack);
    key.mtime = AtMicros(readAt - c.modifiedBack);
    EXPECT_EQ(dos::TrustedByTimes(key, AtMicros(readAt), c.local), c.trusted) << c.what;
  }
}

void Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

// The modification time of `path` `days` from now by the host's clock. A day back, the next
// change to its entries shows in its times however coarse the file system's clock.
void SetModified(const std::string& path, int days) {
  timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + days * 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The later of the last change and modification times of `path`.
timespec LastChange(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return MicrosOf(st.st_ctim) > MicrosOf(st.st_mtim) ? st.st_ctim : st.st_mtim;
}

// A file clock that stands still `seconds` after the last change of `path`.
dos::FileClock ClockAfter(const std::string& path, int seconds) {
  timespec at = LastChange(path);
  at.tv_sec += seconds;
  return [at] { return at; };
}

bool HostWatchesChanges() {
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

class DosListingCache : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HostWatchesChanges()) GTEST_SKIP() << "the host reports no changes here";
    path = dir.path() + "/d";
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    Touch(path + "/one.txt");
  }
  std::vector<std::string> Names(dos::ListingCache& cache) {
    std::shared_ptr<const dos::Listing> listing;
    EXPECT_EQ(cache.Read(path, listing), dos::Ok);
    std::vector<std::string> names;
    if (listing) {
      for (size_t i = 0; i < listing->names.size(); ++i) names.emplace_back(listing->names.Host(i));
    }
    return names;
  }
  testing_support::TempDirectory dir;
  std::string path;
  dos::HostWatches watches;   // for one cache: a cache listens to its watches for its life
};

using NameList = std::vector<std::string>;

TEST_F(DosListingCache, ByTheFileClockADirectoryLongQuietIsKeptByItsTimes) {
  dos::ListingCache cache(watches, ClockAfter(path, 3600));
  EXPECT_EQ(Names(cache), (NameList{"one.txt"}));
  EXPECT_EQ(Names(cache), (NameList{"one.txt"}));
  EXPECT_EQ(cache.Reads(), 1u) << "kept";
  // Its times are what the kept listing rests on: times changed, even without an entry
  // changing, mean a new reading.
  SetModified(path, -1);
  EXPECT_EQ(Names(cache), (NameList{"one.txt"}));
  EXPECT_EQ(cache.Reads(), 2u);
  Touch(path + "/two.txt");
  EXPECT_EQ(Names(cache), (NameList{"one.txt", "two.txt"}));
  EXPECT_EQ(cache.Reads(), 3u);
}

TEST_F(DosListingCache, ByTheFileClockADirectoryJustChangedIsWatched) {
  // The clock at the directory's last change, and a clock far behind the file times, as a
  // clock set to another date would be: neither can tell that the times have moved on.
  for (int seconds : {0, -365 * 86400}) {
    SCOPED_TRACE(seconds);
    dos::HostWatches own;
    dos::ListingCache cache(own, ClockAfter(path, seconds));
    EXPECT_EQ(Names(cache), (NameList{"one.txt"}));
    // Its times are not what the kept listing rests on: the host reports every entry changed.
    SetModified(path, -1);
    EXPECT_EQ(Names(cache), (NameList{"one.txt"}));
    EXPECT_EQ(cache.Reads(), 1u) << "kept while no entry changes";
    Touch(path + "/two.txt");
    EXPECT_EQ(Names(cache), (NameList{"one.txt", "two.txt"}));
    EXPECT_EQ(cache.Reads(), 1u) << "the entry reported is taken into the kept listing";
    ASSERT_EQ(unlink((path + "/two.txt").c_str()), 0);
    EXPECT_EQ(Names(cache), (NameList{"one.txt"}));
    EXPECT_EQ(cache.Reads(), 2u);
  }
}

TEST_F(DosListingCache, TheLeastRecentlyUsedListingGoesFirst) {
  // More directories than are kept, each long quiet by the clock.
  const int kept = 512;
  std::vector<std::string> dirs;
  for (int i = 0; i <= kept; ++i) {
    dirs.push_back(dir.path() + "/" + std::to_string(i));
    ASSERT_EQ(mkdir(dirs.back().c_str(), 0755), 0);
  }
  dos::ListingCache cache(watches, ClockAfter(dirs.back(), 3600));
  auto read = [&](int i) {
    std::shared_ptr<const dos::Listing> listing;
    ASSERT_EQ(cache.Read(dirs[size_t(i)], listing), dos::Ok);
    ASSERT_EQ(listing->hostDir, dirs[size_t(i)]);
  };
  for (int i = 0; i <= kept; ++i) read(i);
  ASSERT_EQ(cache.Reads(), uint64_t(kept + 1));
  read(kept);
  read(1);
  EXPECT_EQ(cache.Reads(), uint64_t(kept + 1)) << "both still kept";
  read(0);
  EXPECT_EQ(cache.Reads(), uint64_t(kept + 2)) << "the first went when the last came";
  read(2);   // now the least recently used, it went when the first came back
  EXPECT_EQ(cache.Reads(), uint64_t(kept + 3));
  read(1);
  read(0);
  EXPECT_EQ(cache.Reads(), uint64_t(kept + 3));
}

// The same listings on machines whose clocks show dates far apart. The drive's file clock is
// the host's own, or stands at the directory's last change, or an hour after it; with each,
// every date must give the same names and cost the same readings.
class DosCalendar : public ::testing::Test {
 protected:
  enum class Clock { HostsOwn, AtTheChange, AnHourAfter };
  static constexpr uint8_t kFiles = dos::ReadOnly | dos::Hidden | dos::SysFile | dos::Archive;
  struct Step {
    std::string said;     // the names shown and found
    uint64_t reads = 0;   // the directories read for it
    bool operator==(const Step&) const = default;
  };

  // A fresh machine whose clock shows 22 December of `year`, and a fresh directory for it.
  struct DatedRun {
    DatedRun(int year, const std::string& parent, int number)
        : name("R" + std::to_string(number)), path(parent + "/" + name) {
      machine.host.SetClock(year, 12, 22, 10, 0, 0);
      machine.Start();
      EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    testing_support::TestMachine machine;
    const std::string name, path;
  };

  std::vector<Step> Run(int year, Clock clock) {
    const DatedRun run(year, cwd_.path(), ++runs_);
    const std::string& name = run.name;
    const std::string& path = run.path;
    for (const char* file : {"a.txt", "b.txt", "c.txt"}) Touch(path + "/" + file);
    if (clock != Clock::HostsOwn) {
      dos::TheDrive().listings.SetFileClock(ClockAfter(path, clock == Clock::AnHourAfter ? 3600 : 0));
    }
    std::vector<Step> steps;
    uint64_t reads = dos::ListingsRead();
    auto found = [&](const std::string& dosName) {
      std::string host;
      return dos::ResolvePath(name + "\\" + dosName, host) == dos::Ok ? host.substr(path.size())
                                                                      : std::string("-");
    };
    auto step = [&](std::string what, const std::vector<std::string>& lookUps = {}) {
      dos::SearchRec rec;
      for (int err = dos::FindFirst(name + "\\*.*", kFiles, rec);
           err == dos::Ok; err = dos::FindNext(rec)) {
        what += " " + rec.entry.name;
      }
      for (const std::string& lookUp : lookUps) what += " " + lookUp + "=" + found(lookUp);
      const uint64_t now = dos::ListingsRead();
      steps.push_back({what, clock == Clock::HostsOwn ? 0 : now - reads});
      reads = now;
    };
    step("listed:");
    step("again:");
    // Each change right after a listing taken once the times were set back.
    SetModified(path, -1);
    step("set back:");
    Touch(path + "/new.txt");
    step("created:", {"NEW.TXT"});
    SetModified(path, -1);
    step("set back:");
    EXPECT_EQ(unlink((path + "/a.txt").c_str()), 0);
    step("removed:", {"a.txt"});
    SetModified(path, -1);
    step("set back:");
    EXPECT_EQ(rename((path + "/b.txt").c_str(), (path + "/b long name.txt").c_str()), 0);
    step("renamed:", {"b.txt", "BLONGN~1.TXT"});
    return steps;
  }
  // The directories read again, on a machine whose clock shows `year`, when a directory whose
  // modification time lies a day ahead of the host's clock (as another machine's clock may
  // have set it) is listed, has its times moved on without an entry changing, and is listed
  // again. By the host's file clock its times have not moved on from its last change.
  uint64_t ReadAgainAfterTimesAhead(int year) {
    const DatedRun run(year, cwd_.path(), ++runs_);
    Touch(run.path + "/a.txt");
    auto list = [&] {
      dos::SearchRec rec;
      EXPECT_EQ(dos::FindFirst(run.name + "\\*.*", kFiles, rec), dos::Ok);
      EXPECT_EQ(rec.entry.name, "A.TXT");
    };
    SetModified(run.path, 1);
    list();
    const uint64_t reads = dos::ListingsRead();
    SetModified(run.path, 2);
    list();
    return dos::ListingsRead() - reads;
  }
  static std::vector<std::string> Said(const std::vector<Step>& steps) {
    std::vector<std::string> said;
    for (const Step& s : steps) said.push_back(s.said);
    return said;
  }

  testing_support::TempWorkingDirectory cwd_;
  int runs_ = 0;
};

TEST_F(DosCalendar, TheMachinesDateHasNoSayInWhichListingIsTrusted) {
  const std::vector<std::string> answers = {
      "listed: A.TXT B.TXT C.TXT",
      "again: A.TXT B.TXT C.TXT",
      "set back: A.TXT B.TXT C.TXT",
      "created: A.TXT B.TXT C.TXT NEW.TXT NEW.TXT=/new.txt",
      "set back: A.TXT B.TXT C.TXT NEW.TXT",
      "removed: B.TXT C.TXT NEW.TXT a.txt=-",
      "set back: B.TXT C.TXT NEW.TXT",
      "renamed: BLONGN~1.TXT C.TXT NEW.TXT b.txt=- BLONGN~1.TXT=/b long name.txt",
  };
  for (Clock clock : {Clock::HostsOwn, Clock::AtTheChange, Clock::AnHourAfter}) {
    SCOPED_TRACE(int(clock));
    const std::vector<Step> in1990 = Run(1990, clock);
    const std::vector<Step> in2100 = Run(2100, clock);
    EXPECT_EQ(Said(in1990), answers);
    EXPECT_EQ(Said(in2100), answers);
    EXPECT_TRUE(in1990 == in2100) << "the same readings on both dates";
  }
  EXPECT_EQ(ReadAgainAfterTimesAhead(1990), ReadAgainAfterTimesAhead(2100));
  // The drive's own clock is the one that stamps the files, whatever the machine shows.
  testing_support::TestMachine machine;
  machine.host.SetClock(1990, 12, 22, 10, 0, 0);
  machine.Start();
  Touch(cwd_.path() + "/stamped");
  const long long apart = MicrosOf(dos::HostFileClock()) - MicrosOf(LastChange(cwd_.path() + "/stamped"));
  EXPECT_LT(std::llabs(apart), 60 * kSecond);
}

}  // namespace

namespace {

// Random changes to a small tree while a run lists it and looks names up, the current
// directory moving about in it: after each change a search of any directory shows what a
// fresh reading shows, every name found leads to its entry, and the current directory is where
// the host has it; whether the run has looked often enough to watch or not.
class DosListingRandomChanges : public ::testing::Test {
 protected:
  // `entry`'s 8.3 name as a fresh reading of its directory gives it.
  static std::string DosNameOf(const std::string& entry) {
    std::shared_ptr<const dos::Listing> listing;
    EXPECT_EQ(dos::ReadListingUncached(dos::HostParentOf(entry), listing), dos::Ok) << entry;
    const long found = listing ? dos::FindHostName(*listing, entry.substr(entry.rfind('/') + 1)) : -1;
    EXPECT_GE(found, 0) << entry;
    return found < 0 ? std::string() : std::string(listing->names.Dos(size_t(found)));
  }
  // The DOS path from the directory `from` to `to`, both inside the tree, going up with "..".
  std::string DosPathBetween(const std::string& from, const std::string& to) {
    std::string common = from;
    while (common != to && !dos::HostPathWithin(to, common)) common = dos::HostParentOf(common);
    std::string path = ".";
    for (std::string at = from; at != common; at = dos::HostParentOf(at)) path += "\\..";
    std::vector<std::string> down;
    for (std::string at = to; at != common; at = dos::HostParentOf(at)) down.push_back(DosNameOf(at));
    for (auto it = down.rbegin(); it != down.rend(); ++it) path += "\\" + *it;
    return path;
  }
  std::vector<std::string> Directories() const {
    std::vector<std::string> dirs{top};
    for (const auto& e : std::filesystem::recursive_directory_iterator(top)) {
      if (e.is_directory()) dirs.push_back(e.path().string());
    }
    std::sort(dirs.begin(), dirs.end());
    return dirs;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(top)) {
      if (!e.is_directory()) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  std::string Cwd() const { return std::filesystem::current_path().string(); }

  // What the run shows of `dir`, against a fresh reading of it.
  void Check(const std::string& dir) {
    SCOPED_TRACE(dir);
    const std::string dosDir = DosPathBetween(Cwd(), dir);
    std::shared_ptr<const dos::Listing> fresh;
    ASSERT_EQ(dos::ReadListingUncached(dir, fresh), dos::Ok);
    std::vector<std::string> expected, shown;
    for (size_t i = 0; i < fresh->names.size(); ++i) expected.emplace_back(fresh->names.Dos(i));
    dos::SearchRec rec;
    for (int err = dos::FindFirst(dosDir + "\\*.*", dos::AnyFile, rec); err == dos::Ok;
         err = dos::FindNext(rec)) {
      if (rec.entry.name != "." && rec.entry.name != "..") shown.push_back(rec.entry.name);
    }
    ASSERT_EQ(shown, expected) << dosDir;
    for (size_t i = 0; i < fresh->names.size(); ++i) {
      const std::string dosName(fresh->names.Dos(i));
      std::string host;
      ASSERT_EQ(dos::ResolvePath(dosDir + "\\" + dosName, host), dos::Ok) << dosName;
      ASSERT_EQ(host, dos::HostPathIn(dir, fresh->names.Host(i))) << dosName;
    }
    std::string here;
    ASSERT_EQ(dos::ResolvePath(".", here), dos::Ok);
    ASSERT_EQ(here, Cwd());
  }

  testing_support::TempWorkingDirectory cwd_;
  std::string top;   // the tree changed
};

TEST_F(DosListingRandomChanges, EveryChangeShowsAtOnceWhetherTheRunWatchesOrNot) {
  const char* const names[] = {"a.txt", "A.TXT", "long name.text", "Long Name.text", "x",
                               "LONGNA~1.TEX", "b c.d.e", "caf\xc3\xa9", "NEW.DEF"};
  for (bool watching : {false, true}) {
    SCOPED_TRACE(watching ? "watching" : "not watching");
    top = cwd_.path() + (watching ? "/watching" : "/fresh");
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(chdir(top.c_str()), 0);
    std::vector<std::string> dirs;
    testing_support::TestMachine machine;
    machine.Start();
    if (watching) {
      for (uint64_t i = 0; i <= dos::HostWatches::kWatchAfterLooks; ++i) dos::TheDrive().watches.CountLook();
    }
    std::mt19937 rng(watching ? 7 : 11);
    auto pick = [&](const auto& from) {
      return from[std::uniform_int_distribution<size_t>(0, std::size(from) - 1)(rng)];
    };
    auto fresh = [&](const std::string& dir) {
      std::string name = std::string(pick(names));
      for (int n = 2; std::filesystem::exists(dir + "/" + name); ++n) name = std::to_string(n) + name;
      return dir + "/" + name;
    };
    for (int i = 0; i < 400; ++i) {
      dirs = Directories();
      const std::vector<std::string> files = Files();
      const std::string here = Cwd();
      // Directories that hold neither the current directory nor it.
      std::vector<std::string> apart;
      for (const std::string& d : dirs) {
        if (d != top && d != here && !dos::HostPathWithin(here, d)) apart.push_back(d);
      }
      switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
        case 0: case 1: case 2:
          Touch(fresh(pick(dirs)));
          break;
        case 3:
          if (!files.empty()) {
            ASSERT_EQ(unlink(pick(files).c_str()), 0);
          }
          break;
        case 4:
          if (!files.empty()) {
            ASSERT_EQ(rename(pick(files).c_str(), fresh(pick(dirs)).c_str()), 0);
          }
          break;
        case 5:
          if (dirs.size() < 12) {
            ASSERT_EQ(mkdir(fresh(pick(dirs)).c_str(), 0755), 0);
          }
          break;
        case 6: {   // a directory moved within its parent, the current one or one above it too
          const std::string moved = pick(dirs);
          if (moved != top) {
            ASSERT_EQ(rename(moved.c_str(), fresh(dos::HostParentOf(moved)).c_str()), 0);
          }
          break;
        }
        case 7:
          ASSERT_EQ(chdir(pick(dirs).c_str()), 0);
          break;
        case 8: {   // an empty directory apart from the current one removed
          std::vector<std::string> empty;
          for (const std::string& d : apart) {
            if (std::filesystem::is_empty(d)) empty.push_back(d);
          }
          if (!empty.empty()) {
            ASSERT_EQ(rmdir(pick(empty).c_str()), 0);
          }
          break;
        }
        default:
          break;   // nothing changed: the kept listings answer
      }
      Check(pick(Directories()));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
