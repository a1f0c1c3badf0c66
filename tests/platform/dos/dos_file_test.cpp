/*
 * Drives the DOS-style file calls against real files in a temporary directory and checks both the
 * DOS error numbers they return and what the host then holds. Host paths, raw contents, modes and
 * times are read back through the fixture's helpers and plain POSIX calls, so a wrong result
 * cannot hide behind the layer under test. An open, read, write or close goes through a dos::File
 * whose fd is -1 while nothing is open. Failures the host will not produce on demand are armed
 * with FailNext just before the call that is to meet them.
 */
#include "platform/dos/dos_file.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "temp_dir.h"

namespace {

using dos_test::TempDirTest;

using DosFile = TempDirTest;

TEST(DosErrors, HostErrorsMapToDosNumbers) {
  struct Case { int err; int dos; };
  const Case cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},  {ENFILE, 4},   {EACCES, 5},
      {EPERM, 5},   {EROFS, 5},   {EISDIR, 5},       {EBADF, 6},   {EXDEV, 17},   {EIO, 30},
      {EBUSY, 32},  {ENOSPC, 39}, {EDQUOT, 39},      {EEXIST, 80}, {EOVERFLOW, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::ErrorFromErrno(c.err), c.dos) << c.err;
  // The write mapping is checked apart from the general one because the same errno can mean
  // something else there: EIO is 30 in the table above but has to come out as WriteFault when a
  // write fails.
  EXPECT_EQ(dos::WriteErrorFromErrno(ENOSPC), dos::DiskFull);
  EXPECT_EQ(dos::WriteErrorFromErrno(EDQUOT), dos::DiskFull);
  EXPECT_EQ(dos::WriteErrorFromErrno(EIO), dos::WriteFault);
  EXPECT_EQ(dos::WriteErrorFromErrno(EACCES), dos::AccessDenied);
}

TEST_F(DosFile, CreateWriteReadSeekAndSize) {
  dos::File f;
  ASSERT_EQ(dos::Create("Data.Bin", f), 0);
  uint32_t done = 0;
  ASSERT_EQ(dos::WriteBlock(f, "0123456789", 10, done), 0);
  EXPECT_EQ(done, 10u);
  ASSERT_EQ(dos::Close(f), 0);
  EXPECT_EQ(f.fd, -1);
  EXPECT_EQ(Read("Data.Bin"), "0123456789");   // created with the case given

  // The name differs in case from the file created, so this passes only if the lookup ignores case
  // even on a host that does not.
  ASSERT_EQ(dos::OpenRead("DATA.BIN", f), 0);
  uint32_t size = 0;
  ASSERT_EQ(dos::FileSize(f, size), 0);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(dos::Seek(f, 7), 0);
  char buf[8] = {};
  // Ten bytes less the seek to 7 leaves three, fewer than the eight asked for; a short read is
  // success, and only the count tells it.
  ASSERT_EQ(dos::ReadBlock(f, buf, sizeof buf, done), 0);
  EXPECT_EQ(done, 3u);   // the count actually read, at the end of the file
  EXPECT_EQ(std::string(buf, done), "789");
  EXPECT_NE(dos::WriteBlock(f, "x", 1, done), 0);   // a read-only handle
  ASSERT_EQ(dos::Close(f), 0);
  EXPECT_EQ(dos::Close(f), dos::InvalidHandle);

  // A third spelling must again find Data.Bin. Were a second file made instead, the old ten bytes
  // would still be read back below.
  ASSERT_EQ(dos::Create("data.bin", f), 0);   // an existing file is truncated
  ASSERT_EQ(dos::Close(f), 0);
  EXPECT_EQ(Read("Data.Bin"), "");
}

TEST_F(DosFile, FailuresAreReturnedNotFatal) {
  MakeDir("dir");
  dos::File f;
  EXPECT_EQ(dos::OpenRead("missing.txt", f), dos::FileNotFound);
  // The host reports ENOENT for a missing directory just as for a missing file, so the errno alone
  // cannot separate this case from the one above.
  EXPECT_EQ(dos::OpenRead("nodir\\missing.txt", f), dos::PathNotFound);
  // A POSIX open for reading succeeds on a directory, so this refusal needs a check beyond the
  // host's own answer.
  EXPECT_EQ(dos::OpenRead("dir", f), dos::AccessDenied);
  EXPECT_EQ(dos::Create("dir", f), dos::AccessDenied);
  EXPECT_EQ(dos::Create("nodir\\new.txt", f), dos::PathNotFound);
  EXPECT_EQ(f.fd, -1);
  EXPECT_EQ(dos::Delete("missing.txt"), dos::FileNotFound);
  EXPECT_EQ(dos::Delete("dir"), dos::AccessDenied);
  Write("gone.txt", "x");
  EXPECT_EQ(dos::Delete("GONE.TXT"), 0);
  EXPECT_EQ(access(Host("gone.txt").c_str(), F_OK), -1);
}

TEST_F(DosFile, InjectedFaultsHitTheNextOperationsOnly) {
  Write("a.txt", "abc");
  dos::File f;
  // The count of 2 is used up by opens of either kind: OpenRead takes the first fault,
  // OpenReadWrite the second, and the third open goes through.
  dos::FailNext(dos::Op::Open, dos::SharingViolation, 2);
  EXPECT_EQ(dos::OpenRead("a.txt", f), dos::SharingViolation);
  EXPECT_EQ(dos::OpenReadWrite("a.txt", f), dos::SharingViolation);
  ASSERT_EQ(dos::OpenReadWrite("a.txt", f), 0);
  dos::FailNext(dos::Op::Write, dos::DiskFull);
  // Starts at a value no call here could return, so the 0 below shows that a failed write sets the
  // count itself.
  uint32_t done = 99;
  EXPECT_EQ(dos::WriteBlock(f, "xyz", 3, done), dos::DiskFull);
  EXPECT_EQ(done, 0u);
  dos::FailNext(dos::Op::Read, dos::ReadFault);
  char buf[3];
  EXPECT_EQ(dos::ReadBlock(f, buf, 3, done), dos::ReadFault);
  dos::FailNext(dos::Op::SetTime, dos::AccessDenied);
  EXPECT_EQ(dos::SetFileTime(f, 0, 0x21), dos::AccessDenied);
  dos::FailNext(dos::Op::Close, dos::WriteFault);
  EXPECT_EQ(dos::Close(f), dos::WriteFault);
  EXPECT_EQ(f.fd, -1);   // the handle is gone all the same
  // Faults are held per operation: Create takes its own, and Delete's stays armed through the
  // successful create and close that follow. With no count given, one fault is armed, so the
  // second try of each succeeds.
  dos::FailNext(dos::Op::Create, dos::AccessDenied);
  dos::FailNext(dos::Op::Delete, dos::AccessDenied);
  EXPECT_EQ(dos::Create("b.txt", f), dos::AccessDenied);
  EXPECT_EQ(dos::Create("b.txt", f), 0);
  EXPECT_EQ(dos::Close(f), 0);
  EXPECT_EQ(dos::Delete("b.txt"), dos::AccessDenied);
  EXPECT_EQ(dos::Delete("b.txt"), 0);
  EXPECT_EQ(Read("a.txt"), "abc");
}

TEST_F(DosFile, APositionedReadReadsFromItsOffsetAndLeavesTheHandlesPlace) {
  Write("digits.txt", "0123456789");
  dos::File f;
  ASSERT_EQ(dos::OpenRead("DIGITS.TXT", f), 0);
  char buf[8] = {};
  uint32_t got = 0;
  ASSERT_EQ(dos::ReadBlock(f, buf, 2, got), 0);
  EXPECT_EQ(std::string(buf, got), "01");
  // The handle stands at 2 after the first read. This one takes bytes 5 to 7, and the next plain
  // read must still begin at 2.
  ASSERT_EQ(dos::ReadBlockAt(f, 5, buf, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "567");
  ASSERT_EQ(dos::ReadBlock(f, buf, 2, got), 0);
  EXPECT_EQ(std::string(buf, got), "23") << "the handle reads on from where it was";
  ASSERT_EQ(dos::ReadBlockAt(f, 8, buf, 5, got), 0);
  EXPECT_EQ(std::string(buf, got), "89") << "fewer where the file ends";
  ASSERT_EQ(dos::ReadBlockAt(f, 20, buf, 5, got), 0);
  EXPECT_EQ(got, 0u) << "none past its end";
  dos::FailNext(dos::Op::Read, dos::ReadFault);
  EXPECT_EQ(dos::ReadBlockAt(f, 0, buf, 5, got), dos::ReadFault);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(dos::Close(f), 0);
}

TEST_F(DosFile, FileTimeThroughAReadOnlyHandle) {
  Write("prog.exe", "MZ");
  // Access and modification times start out equal, so the check at the end can tell that only the
  // second was changed. The test reads no content in between, since a read may move the access
  // time by itself.
  timeval old[2] = {{1234567890, 0}, {1234567890, 0}};
  ASSERT_EQ(utimes(Host("prog.exe").c_str(), old), 0);
  dos::File f;
  ASSERT_EQ(dos::OpenRead("PROG.EXE", f), 0);
  uint16_t time = 0, date = 0;
  ASSERT_EQ(dos::GetFileTime(f, time, date), 0);
  dos::DateTime was = dos::FromHostTime(1234567890);
  EXPECT_EQ(time, dos::PackTime(was));
  EXPECT_EQ(date, dos::PackDate(was));

  // The packed time counts seconds in twos: 7 / 2 is stored as 3 and unpacks as 6.
  dos::DateTime stamp{2024, 3, 9, 2, 10, 7};   // an odd second is stored one less
  ASSERT_EQ(dos::SetFileTime(f, dos::PackTime(stamp), dos::PackDate(stamp)), 0);
  ASSERT_EQ(dos::GetFileTime(f, time, date), 0);
  dos::DateTime back = dos::Unpack(time, date);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.hour, 2);
  EXPECT_EQ(back.minute, 10);
  EXPECT_EQ(back.second, 6);
  ASSERT_EQ(dos::Close(f), 0);

  struct stat st{};
  ASSERT_EQ(stat(Host("prog.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_atime, 1234567890);   // the access time is left alone
  EXPECT_EQ(st.st_mtime, dos::ToHostTime({2024, 3, 9, 2, 10, 6}));
}

TEST_F(DosFile, AttributesOfOneFile) {
  Write("rw.txt", "x");
  Write("ro.txt", "x");
  ASSERT_EQ(chmod(Host("ro.txt").c_str(), 0444), 0);
  Write(".dot", "x");
  uint8_t attr = 0;
  ASSERT_EQ(dos::GetAttr("rw.txt", attr), 0);
  EXPECT_EQ(attr, 0x20);
  ASSERT_EQ(dos::GetAttr("RO.TXT", attr), 0);
  EXPECT_EQ(attr, 0x21);
  // A leading dot makes the file hidden (0x02, on top of archive 0x20), and the name does not fit
  // the DOS form, so it is reached by its short alias.
  ASSERT_EQ(dos::GetAttr("DOT~1", attr), 0);
  EXPECT_EQ(attr, 0x22);
  ASSERT_EQ(dos::GetAttr("..", attr), 0);
  EXPECT_EQ(attr, 0x10);
  EXPECT_EQ(dos::GetAttr("none.txt", attr), dos::FileNotFound);
}

class DosReplace : public TempDirTest {};

// The content arrives by renaming a temporary file over the target, so the old mode has to be
// carried over to it. The new text is shorter than the old, which would show any tail left behind.
TEST_F(DosReplace, NewContentKeepsPermissionBits) {
  Write("hp.def", "old content that is longer");
  ASSERT_EQ(chmod(Host("hp.def").c_str(), 0640), 0);
  ASSERT_EQ(dos::ReplaceFile("HP.DEF", "new", 3), 0);
  EXPECT_EQ(Read("hp.def"), "new");
  struct stat st{};
  ASSERT_EQ(stat(Host("hp.def").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(dos::ReplaceFile("fresh.def", "abc", 3), 0);   // a new file is made too
  EXPECT_EQ(Read("fresh.def"), "abc");
  // Nothing is left beside the target.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2);
}

TEST_F(DosReplace, AFailureLeavesTheOldFileWhole) {
  Write("hp.def", "old");
  // One fault for each stage of the replacement. Each is used up by the call it fails, so none is
  // left to disturb the next round or the checks after the loop.
  const dos::Op ops[] = {dos::Op::Create, dos::Op::Write, dos::Op::Rename};
  for (dos::Op op : ops) {
    dos::FailNext(op, dos::DiskFull);
    EXPECT_EQ(dos::ReplaceFile("hp.def", "new content", 11), dos::DiskFull);
    EXPECT_EQ(Read("hp.def"), "old");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1) << "temporary file left behind";
  }
  MakeDir("sub");
  EXPECT_EQ(dos::ReplaceFile("sub", "x", 1), dos::AccessDenied);
  EXPECT_EQ(dos::ReplaceFile("nodir\\x.def", "x", 1), dos::PathNotFound);
}

// Renaming onto the link's own name would turn it into a regular file and leave real.def old, so
// the link must be followed first. lstat looks at the link itself, where stat would look at its
// target.
TEST_F(DosReplace, ALinkKeepsPointingAtTheNewContent) {
  Write("real.def", "old");
  ASSERT_EQ(symlink(Host("real.def").c_str(), Host("link.def").c_str()), 0);
  ASSERT_EQ(dos::ReplaceFile("link.def", "new", 3), 0);
  EXPECT_EQ(Read("real.def"), "new");
  struct stat st{};
  ASSERT_EQ(lstat(Host("link.def").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A link that points nowhere is refused: nothing is made where it points.
  MakeDir("elsewhere");
  ASSERT_EQ(symlink(Host("elsewhere/target.def").c_str(), Host("dangling.def").c_str()), 0);
  EXPECT_EQ(dos::ReplaceFile("dangling.def", "new", 3), dos::AccessDenied);
  EXPECT_TRUE(std::filesystem::is_empty(Host("elsewhere")));
  ASSERT_EQ(lstat(Host("dangling.def").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace

namespace {

// Files below the current directory are named to the host from it; a path that leaves it
// through ".." (whatever its host path looks like) still opens the file it names.
TEST_F(DosFile, PathsThroughDotDotOpenTheFileTheyName) {
  MakeDir("a");
  MakeDir("a/b");
  MakeDir("a/b/c");
  MakeDir("x");
  MakeDir("x/y");
  Write("a/b/f.txt", "near");
  Write("a/b/c/f.txt", "below");
  // Its host path begins with the same characters as the current directory a/b without being below
  // it, which catches a prefix comparison that forgets the separator.
  Write("a/bb.txt", "beside");
  Write("x/y/f.txt", "far");
  ASSERT_EQ(dos::SetCurrentDirectory("A\\B"), dos::Ok);
  const struct {
    const char* path;
    const char* content;
  } cases[] = {
      {"f.txt", "near"},
      {"c\\f.txt", "below"},
      {"..\\b\\f.txt", "near"},
      {"..\\bb.txt", "beside"},
      {"..\\..\\x\\y\\f.txt", "far"},
      {"..\\..\\a\\b\\c\\f.txt", "below"},
  };
  // The files differ in content, so opening the wrong one shows. For example, from a/b the path
  // ..\..\x\y\f.txt climbs to the top and comes down to x/y, giving "far", not the "near" of the
  // f.txt close by.
  for (const auto& c : cases) {
    dos::File f;
    ASSERT_EQ(dos::OpenRead(c.path, f), dos::Ok) << c.path;
    char buf[16] = {};
    uint32_t got = 0;
    ASSERT_EQ(dos::ReadBlock(f, buf, sizeof buf, got), dos::Ok);
    EXPECT_EQ(std::string(buf, got), c.content) << c.path;
    EXPECT_EQ(dos::Close(f), dos::Ok);
  }
}

}  // namespace
