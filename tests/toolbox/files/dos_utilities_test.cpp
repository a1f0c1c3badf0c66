#include "toolbox/files/dos_utilities.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

#include "files_fixture.h"
#include "platform/dos/dos_time.h"
#include "toolbox/files/file_details.h"

namespace {

using files_test::FilesTest;

class DosUtilities : public FilesTest {};

TEST_F(DosUtilities, FileExistsForFilesDirectoriesAndMatchingWildcards) {
  Write("hp.def", "x");
  Write(".hidden", "x");
  MakeDir("defs");
  const struct {
    std::string name;
    bool exists;
  } cases[] = {
      {dosDir + "HP.DEF", true},
      {dosDir + "hp.def", true},
      {dosDir + "HIDDEN~1", true},   // hidden files count: every attribute is searched
      {dosDir + "DEFS", true},
      {dosDir + "*.DEF", true},
      {dosDir + "*.TXT", false},
      {dosDir + "EPSON.DEF", false},
      {dosDir + "NOWHERE\\HP.DEF", false},
      {"Q:\\HP.DEF", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::FileExists(c.name), c.exists) << c.name;
}

TEST_F(DosUtilities, DirectoryOfKeepsTheLastBackslash) {
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {
      {"C:\\DEF\\HP.DEF", "C:\\DEF\\"},
      {"C:\\DEF\\", "C:\\DEF\\"},
      {"C:\\HP.DEF", "C:\\"},
      {"HP.DEF", ""},
      {"C:HP.DEF", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::DirectoryOf(c.path), c.directory) << c.path;
}

TEST_F(DosUtilities, DriveLettersAreTheDrivesDosHasAndNeverAFalseB) {
  // The equipment word's diskette bits decide only about B; this host has drive C alone.
  for (int equipment : {0x0000, 0x0001, 0x0041, 0x00C1}) {
    t.machine().equipment = uint16_t(equipment);
    EXPECT_EQ(kx::DriveLetters(), "C") << equipment;
  }
  EXPECT_TRUE(kx::DriveReady('C'));
  EXPECT_TRUE(kx::DriveReady('c'));
  for (char letter : {'A', 'B', 'D', 'Z', '1', '\\'}) EXPECT_FALSE(kx::DriveReady(letter)) << letter;
}

TEST_F(DosUtilities, VolumeLabelIsThePrefixAloneOnHostDisks) {
  EXPECT_EQ(kx::VolumeLabel(dosDir), "C: ");
  EXPECT_EQ(kx::VolumeLabel("c:\\"), "c: ");
  EXPECT_EQ(kx::VolumeLabel("\\"), "");
}

TEST_F(DosUtilities, DiskFreeIsTheWholeFigureOfTheDrive) {
  struct statvfs fs{};
  ASSERT_EQ(statvfs(".", &fs), 0);
  int64_t expected = int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
  int64_t free = kx::DiskFreeOf(dosDir);
  // Other builds write to the same disk meanwhile: the figure agrees to within 64 MB.
  EXPECT_GT(free, 0);
  EXPECT_LT(std::llabs(free - expected), 64LL << 20);
  struct statvfs root{};
  ASSERT_EQ(statvfs("/", &root), 0);
  EXPECT_LT(std::llabs(kx::DiskFreeOf("\\") - int64_t(root.f_bavail) * int64_t(root.f_frsize)),
            64LL << 20);
  EXPECT_EQ(kx::DiskFreeOf("D:\\"), -1);
  EXPECT_EQ(kx::DiskFreeOf("?:\\"), -1);
}

TEST_F(DosUtilities, DiskFreeIsThatOfTheViewedDirectorysOwnFileSystem) {
  // A directory on another mount than the working directory: its own space counts.
  struct statvfs here{}, shm{};
  ASSERT_EQ(statvfs(".", &here), 0);
  if (statvfs("/dev/shm", &shm) != 0 || shm.f_fsid == here.f_fsid)
    GTEST_SKIP() << "no second file system to compare with";
  const int64_t expected = int64_t(shm.f_bavail) * int64_t(shm.f_frsize);
  EXPECT_LT(std::llabs(kx::DiskFreeOf("C:\\DEV\\SHM\\") - expected), 64LL << 20);
  // A directory that is gone: the drive's figure, as DOS would give it.
  EXPECT_GT(kx::DiskFreeOf("C:\\NO\\SUCH\\PLACE\\"), 0);
}

TEST_F(DosUtilities, GetDirEntryGivesTheListedEntry) {
  Write("hp.def", "12345");
  Touch("hp.def", 1996, 12, 21, 15, 45, 10);
  MakeDir("defs");
  ASSERT_EQ(chmod(Host("hp.def").c_str(), 0444), 0);
  kx::DirEntry file = kx::GetDirEntry(dosDir + "HP.DEF");
  EXPECT_EQ(file.name, "HP.DEF");
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.attr, dos::ReadOnly | dos::Archive);
  EXPECT_EQ(kx::FormatTimeStamp(uint32_t(file.date) << 16 | file.time), "03:45:10pm 21/12/1996");
  kx::DirEntry dir = kx::GetDirEntry(dosDir + "DEFS");
  EXPECT_EQ(dir.name, "DEFS");
  EXPECT_EQ(dir.attr, dos::Directory);
  kx::DirEntry parent = kx::GetDirEntry(dosDir + "DEFS\\..");
  EXPECT_EQ(parent.name, "..");
  // A name DOS does not find leaves an empty record, not the last one read.
  kx::DirEntry missing = kx::GetDirEntry(dosDir + "GONE.DEF");
  EXPECT_EQ(missing.name, "");
  EXPECT_EQ(missing.attr, 0);
  EXPECT_EQ(missing.size, 0u);
}

}  // namespace
