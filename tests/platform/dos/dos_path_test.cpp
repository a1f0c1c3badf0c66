/*
 * Checks the mapping between DOS paths and host paths in both directions, along with the calls
 * that rest on it: current directory, valid drives, free space and program arguments. The DosPath
 * tests share a small tree that the fixture builds in a fresh working directory, so relative DOS
 * paths start there. Drive C stands for the whole host file system, with its root at "/". Results
 * are compared with host paths built by Host(), or with DOS paths built on the fixture's root.
 */
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/statvfs.h>

#include <type_traits>

#include "platform/dos/dos_error.h"
#include "temp_dir.h"

namespace {

using dos_test::TempDirTest;

// Foo.txt and foo.txt differ only in case, so the tests need a host file system that tells case
// apart. The base SetUp must run first: it makes the directory, sets dir and starts the machine on
// which the DOS layer keeps its drive.
class DosPath : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    MakeDir("Work");
    MakeDir("Work/Sub");
    Write("Work/Sub/Notes.txt", "n");
    Write("Work/longfilename.text", "l");
    Write("Work/Foo.txt", "upper");
    Write("Work/foo.txt", "lower");
    root = dos::HostPathToDos(dir);   // the test directory's own DOS form
  }
  std::string root;
};

TEST_F(DosPath, ResolvesCaseSlashesDotsAndAliases) {
  struct Case { std::string path; std::string host; };
  // The alias keeps six letters, adds ~1 and cuts the extension to three: longfilename.text gives
  // LONGFI~1.TEX. Lower-case foo.txt still finds Foo.txt, because case is ignored and that file
  // holds the name FOO.TXT; the twin is reached through FOO~1.TXT.
  const Case cases[] = {
      {"work\\sub\\notes.txt", "Work/Sub/Notes.txt"},
      {"WORK/SUB/NOTES.TXT", "Work/Sub/Notes.txt"},
      {"c:work\\Sub\\.\\notes.TXT", "Work/Sub/Notes.txt"},
      {"work\\sub\\..\\sub\\notes.txt", "Work/Sub/Notes.txt"},
      {root + "\\WORK\\SUB\\NOTES.TXT", "Work/Sub/Notes.txt"},
      {"work\\LONGFI~1.TEX", "Work/longfilename.text"},          // the alias
      {"work\\LongFileName.TEXT", "Work/longfilename.text"},     // the host name but for case
      {"work\\FOO.TXT", "Work/Foo.txt"},                         // the 8.3 name goes first
      {"work\\FOO~1.TXT", "Work/foo.txt"},                       // its twin by alias
      {"work\\foo.txt", "Work/Foo.txt"},
      {"work\\", "Work"},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(dos::ResolvePath(c.path, host), 0) << c.path;
    EXPECT_EQ(host, Host(c.host)) << c.path;
  }
}

TEST_F(DosPath, MissingPartsAndOtherDrives) {
  struct Case { std::string path; int error; };
  // A missing last name gives FileNotFound, while a fault earlier in the path, another drive or an
  // empty path gives PathNotFound.
  const Case cases[] = {
      {"work\\nothere.txt", dos::FileNotFound},
      {"work\\nodir\\notes.txt", dos::PathNotFound},
      {"work\\sub\\notes.txt\\x", dos::PathNotFound},   // a file used as a directory
      {"D:\\work", dos::PathNotFound},
      {"a:notes.txt", dos::PathNotFound},
      {"", dos::PathNotFound},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that the check for "" proves a failing call clears the result.
    std::string host = "unchanged";
    EXPECT_EQ(dos::ResolvePath(c.path, host), c.error) << c.path;
    EXPECT_EQ(host, "") << c.path;
  }
}

TEST_F(DosPath, DotDotStopsAtTheRoot) {
  std::string host;
  // A ".." at the root stays at the root: both are dropped here, and tmp is then looked up
  // directly under "/".
  ASSERT_EQ(dos::ResolvePath("C:\\..\\..\\tmp", host), 0);
  EXPECT_EQ(host, "/tmp");
  ASSERT_EQ(dos::ResolvePath("\\", host), 0);
  EXPECT_EQ(host, "/");
}

TEST_F(DosPath, CreateKeepsTheLastNameAsGiven) {
  std::string host;
  // With the third argument true, the last name may be missing and keeps its case and spaces
  // instead of being cut to 8.3. The directories before it must still exist, and a wildcard in the
  // name is refused.
  EXPECT_EQ(dos::ResolvePath("work\\New File.DEF", host, true), 0);
  EXPECT_EQ(host, Host("Work/New File.DEF"));
  EXPECT_EQ(dos::ResolvePath("work\\caf\x82.def", host, true), 0);   // code page 437 e-acute
  EXPECT_EQ(host, Host("Work/caf\xc3\xa9.def"));
  EXPECT_EQ(dos::ResolvePath("work\\FOO.TXT", host, true), 0);      // an existing file is found
  EXPECT_EQ(host, Host("Work/Foo.txt"));
  EXPECT_EQ(dos::ResolvePath("nodir\\new.txt", host, true), dos::PathNotFound);
  EXPECT_EQ(dos::ResolvePath("work\\*.txt", host, true), dos::PathNotFound);
}

TEST_F(DosPath, AnEntryComesWithItsTypeAndItsNameFromTheCurrentDirectory) {
  struct Case { std::string path; bool forCreate; std::string host; int type; std::string named; };
  // For a directory /tmp/x, tempName is "x" and above is "/tmp". The case that goes up and comes
  // back through tempName must still be named from the current directory.
  const std::string tempName = dir.substr(dir.rfind('/') + 1);
  const std::string above = dir.substr(0, dir.rfind('/'));
  const Case cases[] = {
      {"work\\sub\\notes.txt", false, Host("Work/Sub/Notes.txt"), DT_REG, "Work/Sub/Notes.txt"},
      {"work\\sub", false, Host("Work/Sub"), DT_DIR, "Work/Sub"},
      {"work\\new.txt", true, Host("Work/new.txt"), DT_UNKNOWN, "Work/new.txt"},
      {"work\\sub\\.", false, Host("Work/Sub"), DT_UNKNOWN, "Work/Sub"},
      {"..\\" + tempName + "\\work\\foo.txt", false, Host("Work/Foo.txt"), DT_REG, "Work/Foo.txt"},
      // Not from the current directory, or not below it: the whole path, while the current
      // directory's path is not yet watched.
      {root + "\\WORK\\FOO.TXT", false, Host("Work/Foo.txt"), DT_REG, Host("Work/Foo.txt")},
      {"work\\..\\..", false, above, DT_UNKNOWN, above},
      {".", false, dir, DT_UNKNOWN, dir},
  };
  for (const Case& c : cases) {
    dos::HostEntry entry;
    ASSERT_EQ(dos::ResolveEntry(c.path, c.forCreate, entry), 0) << c.path;
    EXPECT_EQ(entry.path, c.host) << c.path;
    // The directory may not tell an entry's type; where it does, it is the entry's.
    if (entry.type != DT_UNKNOWN || c.type == DT_UNKNOWN) {
      EXPECT_EQ(entry.type, c.type) << c.path;
    }
    // substr throws when its start lies past the end, so the offset is checked first. The named
    // part is the tail of path from nameAt on; an offset of 0 gives the whole path.
    ASSERT_LE(entry.nameAt, entry.path.size()) << c.path;
    EXPECT_EQ(entry.path.substr(entry.nameAt), c.named) << c.path;
  }
  dos::HostEntry entry;
  EXPECT_EQ(dos::ResolveEntry("work\\nothere.txt", false, entry), dos::FileNotFound);
  EXPECT_EQ(entry.path, "");
}

TEST_F(DosPath, HostPathsShowInDosForm) {
  EXPECT_EQ(root.substr(0, 7), "C:\\TMP\\");
  EXPECT_EQ(dos::HostPathToDos(Host("Work/longfilename.text")), root + "\\WORK\\LONGFI~1.TEX");
  EXPECT_EQ(dos::HostPathToDos(Host("Work/foo.txt")), root + "\\WORK\\FOO~1.TXT");
  EXPECT_EQ(dos::HostPathToDos("/"), "C:\\");
  EXPECT_EQ(dos::HostPathToDos("Work/Sub"), root + "\\WORK\\SUB");   // relative to the current directory
  // Every form goes back to the same host file.
  std::string host;
  // The twin is the hard case: written as FOO.TXT it would come back as Work/Foo.txt, so the DOS
  // form has to carry the alias.
  ASSERT_EQ(dos::ResolvePath(dos::HostPathToDos(Host("Work/foo.txt")), host), 0);
  EXPECT_EQ(host, Host("Work/foo.txt"));
}

TEST_F(DosPath, CurrentDirectoryOfDriveC) {
  std::string current;
  // Drive 0 means the current drive, 1 is A and 3 is C, so 0 and 3 answer alike here.
  EXPECT_EQ(dos::GetCurrentDirectory(0, current), 0);
  EXPECT_EQ(current, root);
  EXPECT_EQ(dos::SetCurrentDirectory("work\\sub"), 0);
  EXPECT_EQ(dos::GetCurrentDirectory(3, current), 0);
  EXPECT_EQ(current, root + "\\WORK\\SUB");
  std::string host;
  EXPECT_EQ(dos::ResolvePath("notes.txt", host), 0);
  EXPECT_EQ(host, Host("Work/Sub/Notes.txt"));
  EXPECT_EQ(dos::SetCurrentDirectory("nothere"), dos::PathNotFound);
  // By now the current directory is Work\Sub, where notes.txt exists but is a file.
  EXPECT_EQ(dos::SetCurrentDirectory("notes.txt"), dos::PathNotFound);
  EXPECT_EQ(dos::GetCurrentDirectory(1, current), dos::InvalidDrive);
  EXPECT_EQ(current, "");
}

TEST_F(DosPath, OnlyDriveCExists) {
  EXPECT_EQ(dos::CurrentDrive(), 3);
  for (int drive = 1; drive <= 26; ++drive) EXPECT_EQ(dos::DriveValid(drive), drive == 3) << drive;
  EXPECT_EQ(dos::DiskFree(1), -1);
  EXPECT_EQ(dos::DiskFree(27), -1);
}

TEST_F(DosPath, FreeSpaceIsNotCutTo32Bits) {
  static_assert(std::is_same_v<decltype(dos::DiskFree(0)), int64_t>);
  auto hostFree = [] {
    struct statvfs fs{};
    EXPECT_EQ(statvfs(".", &fs), 0);
    // f_bavail counts blocks of f_frsize bytes; both are widened before multiplying, so that the
    // product is made in 64 bits.
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
  };
  // Other programs write meanwhile: the answer must be the host's count at a moment when the
  // count held still around it, or else lie between the counts taken on either side.
  int64_t got = 0, before = 0, after = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    before = hostFree();
    got = dos::DiskFree(0);
    after = hostFree();
    if (before == after) break;
  }
  if (before == after) {
    EXPECT_EQ(got, before);
  } else {
    // The slack of 64 MiB on both sides allows for a count that dips or peaks between the two
    // readings.
    EXPECT_GE(got, std::min(before, after) - (64 << 20));
    EXPECT_LE(got, std::max(before, after) + (64 << 20));
  }
  int64_t viaC = dos::DiskFree(3);   // C is the current drive
  EXPECT_GT(viaC, 0);
  EXPECT_LT(std::llabs(viaC - hostFree()), int64_t(1) << 30);
  // An answer cut to 32 bits could not exceed 0xFFFFFFFF, but neither can a true one on a nearly
  // full disk. The skip comes last so that the checks above have run by then.
  if (got <= 0xFFFFFFFFLL) GTEST_SKIP() << "this disk has under 4 GiB free";
  EXPECT_GT(got, 0xFFFFFFFFLL);
}

// The parameters in code page 437; the program's own DOS path only when the program asks.
TEST(DosProgramArguments, ParametersNowAndTheProgramPathWhenAsked) {
  char a0[] = "prog", a1[] = "*.EXE", a2[] = "caf\xc3\xa9", a3[] = "\xff";
  char* argv[] = {a0, a1, a2, a3};
  auto args = dos::ProgramArguments(4, argv);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[1], "*.EXE");
  EXPECT_EQ(args[2], "caf\x82");   // code page 437
  EXPECT_EQ(args[3], "\xff");      // not UTF-8: passed on as it is

  testing_support::TestMachine test;
  pc::Machine& machine = test.Start();
  machine.arguments = args;
  int asked = 0;
  auto path = dos::ProgramPath(a0);
  // Counts the calls, to show that ParamCount does not ask for the path and that a second
  // ParamStr(0) reuses the first answer.
  machine.programPath = [&] { ++asked; return path(); };
  // Four arguments give a count of 3, as the program name at index 0 is left out.
  EXPECT_EQ(machine.ParamCount(), 3);
  EXPECT_EQ(asked, 0);
  const std::string self = machine.ParamStr(0);
  EXPECT_EQ(self.substr(0, 3), "C:\\");
  EXPECT_EQ(self.find('/'), std::string::npos);
  EXPECT_EQ(self.substr(self.rfind('\\') + 1), "TEST_DOS");
  EXPECT_EQ(machine.ParamStr(0), self);
  EXPECT_EQ(asked, 1);
}

}  // namespace
