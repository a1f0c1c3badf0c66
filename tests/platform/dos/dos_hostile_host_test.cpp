// The DOS layer on a host that is not a DOS disk: FIFOs, sockets, devices and links where files
// are expected, files of other users, a removed current directory, clocks that skip an hour.
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/text_file.h"
#include "tests/support/time_zone.h"
#include "temp_dir.h"

namespace {

using dos_test::TempDirTest;

// Each test plants awkward entries with plain host calls, runs the DOS layer on them by relative
// name, then asks the host what is really there. Checking the returned code alone would miss a
// stray temporary file, a swapped inode or a link that was followed, so codes are paired with
// lstat results and directory listings. Parts that need another user's files run only as root;
// elsewhere GTEST_SKIP leaves the test at that point, after the unprivileged checks have run.
class DosHostile : public TempDirTest {
 protected:
  // Not recursive, and "." and ".." are left out by the iterator. Comparing the whole set with the
  // expected names is how the tests catch leftovers from a save.
  std::set<std::string> Entries(const std::string& relative = ".") const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Host(relative))) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  // Uses lstat, so a symbolic link is reported as a link and not as its target. On failure the
  // test is marked failed and a zeroed struct comes back.
  struct stat Lstat(const std::string& relative) const {
    struct stat st{};
    EXPECT_EQ(lstat(Host(relative).c_str(), &st), 0) << relative;
    return st;
  }
  // Runs `body` in a child process as the user and group nobody; its exit code.
  template <class Body>
  int AsNobody(Body body) {
    // The identity change has to happen in a child because a process that has given up root cannot
    // take it back. The child's result travels as an exit status, which holds 8 bits; a child
    // ended by a signal gives -1.
    pid_t pid = fork();
    if (pid == 0) {
      // Order matters: groups go first and the user last, since without root's user id the group
      // calls would be refused. Exit code 100 marks a failed switch, so the body never runs with
      // root's rights.
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
          setresuid(65534, 65534, 65534) != 0) {
        _exit(100);
      }
      // _exit skips destructors and exit handlers, so the child does not tear down the fixture its
      // parent is still using.
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// A FIFO would block an open for reading for ever; the hang guard ends the test binary then.
struct HangGuard {
  HangGuard() { alarm(30); }
  // Cancels the pending alarm; otherwise it would kill a later test in the same process.
  ~HangGuard() { alarm(0); }
};

TEST_F(DosHostile, NonRegularEntriesAreNeverOpenedAndNeverReplaced) {
  HangGuard guard;
  ASSERT_EQ(mkfifo(Host("pipe.def").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = Host("sock.def");
  // Strictly less, because copy() adds no terminator: the zeroed address must keep at least one
  // zero byte after the path.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // Binding is what creates the socket entry in the directory; nobody needs to listen on it.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> names = {"pipe.def", "sock.def"};
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(Host("null.def").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(symlink("/dev/null", Host("devlink.def").c_str()), 0);
    names.insert(names.end(), {"null.def", "devlink.def"});
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Taken before the calls and without following links, so for devlink.def the final check
    // demands that the link itself survives.
    const mode_t type = Lstat(name).st_mode & S_IFMT;
    dos::File f;
    EXPECT_EQ(dos::OpenRead(name, f), dos::AccessDenied);
    EXPECT_EQ(dos::OpenReadWrite(name, f), dos::AccessDenied);
    EXPECT_EQ(dos::Create(name, f), dos::AccessDenied);
    EXPECT_EQ(f.fd, -1);
    dos::TextFile text;
    EXPECT_EQ(dos::OpenText(name, text), dos::AccessDenied);
    EXPECT_EQ(dos::ReplaceFile(name, "new", 3), dos::AccessDenied);
    EXPECT_EQ(Lstat(name).st_mode & S_IFMT, type) << "the entry is still what it was";
  }
  close(sock);
  if (geteuid() != 0) GTEST_SKIP() << "device nodes need root: only the FIFO and socket ran";
  // As root, a replace that followed devlink.def could have turned the host's own /dev/null into a
  // regular file.
  struct stat null{};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
}

TEST_F(DosHostile, ASaveRefusesWhatDosShowsReadOnlyOrTheUserMayNotWrite) {
  Write("ro.def", "old");
  // Root passes the host's permission bits, so the refusal expected here has to come from the DOS
  // layer looking at the mode itself.
  ASSERT_EQ(chmod(Host("ro.def").c_str(), 0444), 0);
  EXPECT_EQ(dos::ReplaceFile("ro.def", "new", 3), dos::AccessDenied);   // even for root
  EXPECT_EQ(Read("ro.def"), "old");
  EXPECT_EQ(Lstat("ro.def").st_mode & 07777, 0444u);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A root-owned file in a directory everybody may write: nobody may not replace it.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // In a directory open to all, the host would let nobody rename a new file over this one. The
  // save must therefore check write access to the old file, not just to the directory.
  Write("root.def", "old");
  ASSERT_EQ(chmod(Host("root.def").c_str(), 0644), 0);
  EXPECT_EQ(AsNobody([] { return dos::ReplaceFile("root.def", "new", 3); }), dos::AccessDenied);
  EXPECT_EQ(Read("root.def"), "old");
  EXPECT_EQ(Lstat("root.def").st_uid, 0u);
  EXPECT_EQ(Entries(), (std::set<std::string>{"ro.def", "root.def"}));
}

TEST_F(DosHostile, LinksOwnerAndGroupStayWithTheFile) {
  // The old text is longer on purpose: writing "new" over it without truncating would leave "new
  // content, longer than the new".
  Write("one.def", "old content, longer than the new");
  ASSERT_EQ(link(Host("one.def").c_str(), Host("two.def").c_str()), 0);
  // Renaming a fresh file over one.def would give it another inode and leave two.def with the old
  // content, so a file with two links has to keep its inode.
  const ino_t inode = Lstat("one.def").st_ino;
  ASSERT_EQ(dos::ReplaceFile("one.def", "new", 3), dos::Ok);
  EXPECT_EQ(Read("one.def"), "new");
  EXPECT_EQ(Read("two.def"), "new") << "both links show the new content";
  EXPECT_EQ(Lstat("one.def").st_ino, inode);
  EXPECT_EQ(Lstat("one.def").st_nlink, 2u);
  if (geteuid() != 0) GTEST_SKIP() << "needs root for files of other users";
  // Root keeps another user's file theirs.
  Write("theirs.def", "old");
  ASSERT_EQ(chown(Host("theirs.def").c_str(), 65534, 65534), 0);
  ASSERT_EQ(dos::ReplaceFile("theirs.def", "new", 3), dos::Ok);
  EXPECT_EQ(Read("theirs.def"), "new");
  EXPECT_EQ(Lstat("theirs.def").st_uid, 65534u);
  EXPECT_EQ(Lstat("theirs.def").st_gid, 65534u);
  // Nobody's own file in root's group: a new file could not be given that group, so the
  // old file is written in place and keeps it.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  Write("mine.def", "old content, longer than the new");
  ASSERT_EQ(chown(Host("mine.def").c_str(), 65534, 0), 0);
  ASSERT_EQ(chmod(Host("mine.def").c_str(), 0664), 0);
  // An unchanged inode proves the in-place write; matching content alone could also come from a
  // replacement.
  const ino_t mine = Lstat("mine.def").st_ino;
  EXPECT_EQ(AsNobody([] { return dos::ReplaceFile("mine.def", "new", 3); }), dos::Ok);
  EXPECT_EQ(Read("mine.def"), "new");
  EXPECT_EQ(Lstat("mine.def").st_ino, mine);
  EXPECT_EQ(Lstat("mine.def").st_gid, 0u);
  EXPECT_EQ(Entries(), (std::set<std::string>{"one.def", "two.def", "theirs.def", "mine.def"}));
}

TEST_F(DosHostile, AFileTheUserMayWriteInADirectoryTheyMayNotIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  MakeDir("locked");
  Write("locked/mine.def", "old content, longer than the new");
  ASSERT_EQ(chown(Host("locked/mine.def").c_str(), 65534, 65534), 0);
  // Nobody needs search permission on the outer directory too, or the path could not be reached at
  // all.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Host("locked").c_str(), 0755), 0);   // root's: nobody may not add a file
  EXPECT_EQ(AsNobody([] { return dos::ReplaceFile("locked\\mine.def", "new", 3); }), dos::Ok);
  EXPECT_EQ(Read("locked/mine.def"), "new");
  EXPECT_EQ(Entries("locked"), (std::set<std::string>{"mine.def"}));
}

TEST_F(DosHostile, ASaveWorksForTheLongestNameAndLeavesNoStrayFile) {
  // Common Linux file systems allow 255 bytes in a name, so a temporary name made by adding even
  // two characters to this one would be refused.
  const std::string name = std::string(250, 'n') + ".def";   // 254 bytes
  Write(name, "old");
  // The alias is the first six letters, "~1" and the extension. The save must write to the long
  // host name behind it and not create a file called NNNNNN~1.DEF.
  ASSERT_EQ(dos::ReplaceFile("NNNNNN~1.DEF", "new", 3), dos::Ok);
  EXPECT_EQ(Read(name), "new");
  EXPECT_EQ(Entries(), (std::set<std::string>{name}));
  // Makes the next rename fail, which is after the new content has been written; the listing below
  // shows that the abandoned file is cleaned up.
  dos::FailNext(dos::Op::Rename, dos::AccessDenied);
  EXPECT_EQ(dos::ReplaceFile("NNNNNN~1.DEF", "other", 5), dos::AccessDenied);
  EXPECT_EQ(Entries(), (std::set<std::string>{name}));
}

TEST_F(DosHostile, ASaveKilledHalfWayLeavesTheOldFileAndNothingElse) {
  Write("big.def", "old");
  const pid_t pid = fork();
  if (pid == 0) {
    // 512 MiB keeps the child writing long enough for the parent to find it.
    std::vector<char> data(size_t(512) << 20, 'x');
    _exit(dos::ReplaceFile("big.def", data.data(), uint32_t(data.size())));
  }
  // Kill the saver while it holds its new file open in this directory.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  bool caught = false;
  // Up to 20000 looks with pauses of 200 microseconds, so at least 4 seconds before giving up.
  for (int i = 0; i < 20000 && !caught; ++i) {
    std::error_code error;
    // The error code form turns a child that has already gone into an empty loop instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(fds, error)) {
      std::error_code readError;
      std::string target = std::filesystem::read_symlink(e.path(), readError).string();
      // A descriptor under the test directory that is not big.def must be the file being written.
      // Catching the child with only big.def open would be too early to prove anything.
      if (target.rfind(dir + "/", 0) == 0 && target.find("big.def") == std::string::npos) {
        caught = kill(pid, SIGKILL) == 0;
        break;
      }
    }
    if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  int status = 0;
  // Reaps the child before the directory is read, so the killed process can no longer change it.
  waitpid(pid, &status, 0);
  if (!caught) GTEST_SKIP() << "the save ended before it could be caught";
  EXPECT_EQ(Read("big.def"), "old");
  // SIGKILL gives the child no chance to clean up, so the unfinished file must not have had a name
  // in the directory.
  EXPECT_EQ(Entries(), (std::set<std::string>{"big.def"}));
}

TEST_F(DosHostile, CreateNeverMakesAFileThroughALinkAndDeletesOnlyWhatItMade) {
  MakeDir("elsewhere");
  // The link dangles: its target does not exist yet, so a creating open that follows links would
  // make the file in the other directory.
  ASSERT_EQ(symlink(Host("elsewhere/target.def").c_str(), Host("x.def").c_str()), 0);
  dos::File f;
  EXPECT_EQ(dos::Create("x.def", f), dos::AccessDenied);
  EXPECT_TRUE(Entries("elsewhere").empty()) << "nothing is made where the link points";
  EXPECT_TRUE(S_ISLNK(Lstat("x.def").st_mode));

  ASSERT_EQ(dos::Create("new.def", f), dos::Ok);
  // The identity is read from the open file, which ties it to the file itself and not to whatever
  // later bears the name.
  dos::FileIdentity made;
  ASSERT_EQ(dos::GetFileIdentity(f, made), dos::Ok);
  ASSERT_EQ(dos::Close(f), dos::Ok);
  // Another program puts a link at the name meanwhile: deleting the file made leaves it.
  ASSERT_EQ(rename(Host("new.def").c_str(), Host("elsewhere/moved.def").c_str()), 0);
  ASSERT_EQ(symlink(Host("elsewhere/moved.def").c_str(), Host("new.def").c_str()), 0);
  // The link leads to the very file that was made, so a comparison that follows links would match
  // and delete the link. Finding something else at the name counts as success; line by line below,
  // a name with no entry gives FileNotFound instead.
  EXPECT_EQ(dos::DeleteCreated("new.def", made), dos::Ok);
  EXPECT_TRUE(S_ISLNK(Lstat("new.def").st_mode));
  EXPECT_EQ(Entries("elsewhere"), (std::set<std::string>{"moved.def"}));
  // Where it still is, it goes.
  ASSERT_EQ(dos::Create("own.def", f), dos::Ok);
  ASSERT_EQ(dos::GetFileIdentity(f, made), dos::Ok);
  ASSERT_EQ(dos::Close(f), dos::Ok);
  EXPECT_EQ(dos::DeleteCreated("own.def", made), dos::Ok);
  EXPECT_EQ(Entries().count("own.def"), 0u);
  EXPECT_EQ(dos::DeleteCreated("own.def", made), dos::FileNotFound);
}

TEST_F(DosHostile, ARemovedCurrentDirectoryIsNeverSwappedForAnother) {
  MakeDir("gone");
  ASSERT_EQ(chdir(Host("gone").c_str()), 0);
  // Linux lets a process remove its own current directory, after which relative names have no
  // place to resolve from.
  ASSERT_EQ(rmdir(Host("gone").c_str()), 0);
  std::string host, current;
  EXPECT_EQ(dos::ResolvePath("zzgone.def", host, true), dos::PathNotFound);
  EXPECT_EQ(dos::ResolvePath("..\\x", host, true), dos::PathNotFound);
  dos::File f;
  EXPECT_EQ(dos::Create("zzgone.def", f), dos::PathNotFound);
  EXPECT_EQ(dos::ReplaceFile("zzgone.def", "x", 1), dos::PathNotFound);
  dos::SearchRec rec;
  EXPECT_EQ(dos::FindFirst("*.*", dos::AnyFile, rec), dos::PathNotFound);
  EXPECT_EQ(dos::GetCurrentDirectory(0, current), dos::PathNotFound);
  // This call returns no error code, so an empty string is how it reports the failure.
  EXPECT_EQ(dos::HostPathToDos("zzgone.def"), "");
  // Absolute paths still work.
  EXPECT_EQ(dos::ReplaceFile(dos::HostPathToDos(dir) + "\\KEPT.DEF", "x", 1), dos::Ok);
  EXPECT_EQ(Entries(), (std::set<std::string>{"KEPT.DEF"}));
  // Falling back to the root directory would have put the file here.
  EXPECT_FALSE(std::filesystem::exists("/zzgone.def"));
}

TEST_F(DosHostile, ACurrentDirectoryPastTheHostPathLimitIsNotSwappedEither) {
  const std::string level(200, 'd');
  std::string deep = dir;
  int levels = 0;
  // Declared after the values it refers to, so it is destroyed before them, and it also runs when
  // an ASSERT leaves the test early. It stops at the first failure rather than climb out of the
  // tree it built.
  struct Climb {   // the tree is taken down from inside: its paths are too long to name
    int& levels;
    const std::string& level;
    ~Climb() {
      for (; levels > 0; --levels) {
        if (chdir("..") != 0 || rmdir(level.c_str()) != 0) break;
      }
    }
  } climb{levels, level};
  // Each level adds 201 characters, going past Linux's usual limit of 4096. With a 30-character
  // dir, 20 levels give 4050 and the 21st gives 4251, which ends the loop.
  while (deep.size() <= 4200) {
    deep += "/" + level;
    // Made by its short relative name, since the full path would soon be too long for the host to
    // accept.
    ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
    ASSERT_EQ(chdir(level.c_str()), 0);
    ++levels;
  }
  std::string host;
  const int err = dos::ResolvePath("long.def", host, true);
  // Either outcome is accepted, but a success must name exactly this directory and not a shortened
  // or different one.
  if (err == dos::Ok) {
    EXPECT_EQ(host, deep + "/long.def");
  } else {
    EXPECT_EQ(err, dos::PathNotFound);
  }
  dos::SearchRec rec;
  const int found = dos::FindFirst("*.*", dos::AnyFile, rec);
  EXPECT_TRUE(found == dos::NoMoreFiles || found == dos::PathNotFound) << found;
}

TEST_F(DosHostile, ATimeTheLocalClockSkipsIsAFailedTimeWrite) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
    GTEST_SKIP() << "no time zone data";
  }
  testing_support::TimeZone berlin("Europe/Berlin");
  Write("g.dat", "x");
  dos::File f;
  ASSERT_EQ(dos::OpenRead("g.dat", f), dos::Ok);
  const struct {
    dos::DateTime when;
    bool stored;
  } cases[] = {
      {{2026, 3, 29, 2, 30, 0}, false},   // the hour the clocks skip
      {{2026, 3, 29, 3, 30, 0}, true},
      {{2026, 10, 25, 2, 30, 0}, true},   // shown twice: either is that time
      {{2026, 2, 30, 12, 0, 0}, false},   // no such day
      {{2026, 1, 1, 12, 61, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.when.month) + "-" + std::to_string(c.when.day) + " " +
                 std::to_string(c.when.hour) + ":" + std::to_string(c.when.minute));
    // DOS packs the hour from bit 11 and the minute from bit 5: 2:30 is 2 * 2048 + 30 * 32 = 5056.
    // Minute 61 still fits its six bits, so the bad value reaches SetFileTime intact.
    uint16_t time = uint16_t(c.when.hour << 11 | c.when.minute << 5);
    // Years count from 1980: 29 March 2026 is 46 * 512 + 3 * 32 + 29 = 23677.
    uint16_t date = uint16_t((c.when.year - 1980) << 9 | c.when.month << 5 | c.when.day);
    uint16_t before = 0, beforeDate = 0, after = 0, afterDate = 0;
    ASSERT_EQ(dos::GetFileTime(f, before, beforeDate), dos::Ok);
    EXPECT_EQ(dos::SetFileTime(f, time, date) == dos::Ok, c.stored);
    ASSERT_EQ(dos::GetFileTime(f, after, afterDate), dos::Ok);
    if (c.stored) {
      EXPECT_EQ(after, time);
      EXPECT_EQ(afterDate, date);
    } else {
      // A refused time must leave the old stamp alone, not store a neighbouring valid one.
      EXPECT_EQ(after, before);
      EXPECT_EQ(afterDate, beforeDate);
    }
  }
  dos::Close(f);
}

}  // namespace

namespace {

// Stamps are converted once per time asked for; a run that changes its zone between two
// stamps of the same DOS time still gets each zone's host time, and a refused time stays
// refused when asked again.
TEST_F(DosHostile, TheSameStampFollowsTheTimeZone) {
  // Zone strings of this form carry their own offset, so this test needs no time zone data on the
  // host.
  testing_support::TimeZone zone("UTC0");
  Write("z.dat", "x");
  dos::File f;
  ASSERT_EQ(dos::OpenRead("z.dat", f), dos::Ok);
  // 12:30 on 1 June 2026. EST5 names no summer time, so the offset is five hours even in June.
  const uint16_t time = uint16_t(12 << 11 | 30 << 5), date = uint16_t(46 << 9 | 6 << 5 | 1);
  time_t stored[2] = {0, 0};
  const char* zones[] = {"UTC0", "EST5"};
  for (int i = 0; i < 2; ++i) {
    zone.Set(zones[i]);
    ASSERT_EQ(dos::SetFileTime(f, time, date), dos::Ok) << zones[i];
    ASSERT_EQ(dos::SetFileTime(f, time, date), dos::Ok) << zones[i];
    struct stat st{};
    // Reads the host's seconds directly; going back through GetFileTime would show the same DOS
    // time in both zones and hide a stale conversion.
    ASSERT_EQ(fstat(f.fd, &st), 0);
    stored[i] = st.st_mtime;
  }
  // 12:30 in EST5 is 17:30 in UTC, so the second stamp is 18000 seconds later. A conversion kept
  // from the first zone would give 0.
  EXPECT_EQ(stored[1] - stored[0], 5 * 3600);
  const uint16_t noSuchDay = uint16_t(46 << 9 | 2 << 5 | 30);
  EXPECT_EQ(dos::SetFileTime(f, time, noSuchDay), dos::InvalidData);
  EXPECT_EQ(dos::SetFileTime(f, time, noSuchDay), dos::InvalidData);
  dos::Close(f);
}

}  // namespace
