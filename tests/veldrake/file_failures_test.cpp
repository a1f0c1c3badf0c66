// A definition file is the user's data: failures to read, write or create one are reported in
// an error box and the editor carries on, with nothing on disk lost.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "tests/veldrake/scenario.h"
#include "toolbox/console/colours.h"

using namespace veldrake_test;

namespace {

// The row of the screen that holds `text`, or 0.
int RowHolding(const Screen& screen, const std::string& text) {
  // Rows count from 1, which leaves 0 free to mean not found. The text must lie within one row,
  // and the topmost match wins.
  for (int row = 1; row <= 25; ++row) {
    if (Row(screen, row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// Checks the two lines of an error box, the reason two rows below the message, and the colour of
// the message's first letter. A failed ASSERT here leaves only this helper; the calling test goes
// on.
void ExpectErrorBox(const Screen& screen, const std::string& first, const std::string& reason) {
  int row = RowHolding(screen, first);
  ASSERT_NE(row, 0) << Dump(screen);
  EXPECT_EQ(RowHolding(screen, reason), row + 2) << Dump(screen);
  // find counts from 0 and screen columns from 1.
  int column = int(Row(screen, row).find(first)) + 1;
  // An attribute byte has the background in its high four bits and the foreground in the low four:
  // background 4 with foreground 15 would be 79.
  EXPECT_EQ(Attr(screen, column, row), kx::ErrorBox.bg * 16 + kx::ErrorBox.fg);
}

// Builds a whole record with only the name filled in: "Keep" gives the bytes 4, K, e, e, p. The
// name must fit its 40 bytes.
std::vector<uint8_t> Definition(const std::string& name) {
  std::vector<uint8_t> record(2301, 0);
  record[0] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  // The last field ends at byte 376. The rest gets a pattern, so a save that lost or cleared those
  // bytes would show when whole files are compared.
  for (size_t i = 377; i < record.size(); ++i) record[i] = uint8_t(i % 251);
  return record;
}

// Lists every kind of entry, not just regular files, so a leftover temporary file shows up too.
// The order is unspecified; compare the result with at most one name, or sort it first.
std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace

TEST_F(Scenario, AFileThatCannotBeReadIsReportedAndNothingIsWritten) {
  const struct {
    const char* what;
    size_t size;
    dos::Op op;
    // 0 means that no fault is injected and the row's op is not used; the file's size alone causes
    // the error.
    int error;
    const char* reason;
  } cases[] = {
      {"short file", 100, dos::Op::Open, 0, "Shorter than one printer definition"},
      {"empty file", 0, dos::Op::Open, 0, "Shorter than one printer definition"},
      {"open refused", 2301, dos::Op::Open, dos::AccessDenied, "Access denied"},
      {"read fails", 2301, dos::Op::Read, dos::ReadFault, "Read fault"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh recording and key clock for each case, so that the AtKey indexes below refer to this
    // run alone.
    host = RecordingHost();
    nextKeyTick = 0;
    std::vector<uint8_t> bytes = Definition("Bad");
    bytes.resize(c.size);
    WriteFile("bad.def", bytes);
    if (c.error) FailNext(c.op, c.error);
    NewFile("bad");
    Esc();  // " File already exists! "
    Esc();  // the error box
    Key(kAltX);
    EXPECT_EQ(Run(), 0);
    // Negative indexes count back from the last key: -1 is the screen when Alt+X was read, -2 the
    // one when the Esc before it was read, with the error box still up.
    ExpectErrorBox(AtKey(-2), "Cannot open bad.def", c.reason);
    EXPECT_EQ(RowHolding(AtKey(-1), "Printer Codes"), 0) << "back at the menu bar";
    EXPECT_EQ(ReadFile("bad.def"), bytes);
  }
}

TEST_F(Scenario, AFailedSaveKeepsTheFormAndTheFile) {
  // A fault in the create, the write or the rename must each stop the save with the old file still
  // whole.
  const struct {
    const char* what;
    dos::Op op;
    int error;
    const char* reason;
  } cases[] = {
      {"disk full", dos::Op::Write, dos::DiskFull, "Disk full"},
      {"read-only directory", dos::Op::Create, dos::AccessDenied, "Access denied"},
      {"rename refused", dos::Op::Rename, dos::AccessDenied, "Access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto original = Definition("Keep");
    // Each fault is met twice, once giving up and once saving again. Both ways press one key
    // between the error box and Alt+X, so the same AtKey indexes serve both.
    for (bool retry : {false, true}) {
      host = RecordingHost();
      nextKeyTick = 0;
      // Written anew each time, since a retry that succeeds leaves the changed name in the file.
      WriteFile("keep.def", original);
      FailNext(c.op, c.error);
      NewFile("keep");
      Esc();                    // " File already exists! "
      Type("Sl");               // overwrites the first two letters of the name
      Key(pc::scan::F10);       // fails
      Esc();                    // the error box
      if (retry) {
        Key(pc::scan::F10);     // the fault has passed
      } else {
        Esc();                  // abandon
      }
      Key(kAltX);
      EXPECT_EQ(Run(), 0);

      ExpectErrorBox(AtKey(-3), "Cannot save keep.def", c.reason);
      EXPECT_EQ(Row(AtKey(-2), 4, 19, 22), "Slep") << "the typed name is still in the form";
      // The listing would also show a temporary file that a failed save had left behind.
      EXPECT_EQ(FilesIn(directory), std::vector<std::string>{"keep.def"});
      auto record = ReadFile("keep.def");
      if (retry) {
        auto expected = original;
        // Only bytes 1 and 2 differ: "Sl" replaces "Ke", and the length byte stays 4.
        expected[1] = 'S';
        expected[2] = 'l';
        EXPECT_EQ(record, expected);
      } else {
        EXPECT_EQ(record, original);
      }
    }
  }
}

TEST_F(Scenario, ANewNameThatCannotBeCreatedIsReported) {
  const struct {
    const char* what;
    std::string name;
    dos::Op op;
    int error;
    // The name as the box shows it, with the extension added to what was typed.
    std::string shown;
    const char* reason;
  } cases[] = {
      {"wildcard in the name", "a*b", dos::Op::Open, 0, "Cannot create a*b.def", "Path not found"},
      {"missing directory", "nodir\\x", dos::Op::Open, 0, "Cannot create nodir\\x.def",
       "Path not found"},
      {"creation refused", "denied", dos::Op::Create, dos::AccessDenied, "Cannot create denied.def",
       "Access denied"},
      {"disk full", "full", dos::Op::Write, dos::DiskFull, "Cannot create full.def", "Disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = RecordingHost();
    nextKeyTick = 0;
    if (c.error) FailNext(c.op, c.error);
    NewFile(c.name);
    // One Esc is enough here: no such file exists, so the notice about an existing file does not
    // come up before the error box.
    Esc();
    Key(kAltX);
    EXPECT_EQ(Run(), 0);
    ExpectErrorBox(AtKey(-2), c.shown, c.reason);
    EXPECT_EQ(RowHolding(AtKey(-1), "Printer Codes"), 0) << "back at the menu bar";
    // In the disk full case the fault comes at the write, after the create, so the new file has to
    // be taken away again. The cases share one directory, and a leftover would also fail those
    // after it.
    EXPECT_TRUE(FilesIn(directory).empty()) << "no half-made file is left";
  }
}

TEST_F(Scenario, ADefinitionThatIsNotAFileIsRefusedAtOnce) {
  // A FIFO would block the open for ever, a device would be read or replaced.
  ASSERT_EQ(mkfifo(PathOf("pipe.def").c_str(), 0644), 0);
  std::vector<std::string> names = {"pipe"};
  // Making a device node needs the superuser; other users test the FIFO alone.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(PathOf("null.def").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    names.push_back("null");
  }
  alarm(30);   // a hang ends the test binary instead of waiting for ever
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    host = RecordingHost();
    nextKeyTick = 0;
    NewFile(name);
    Esc();  // " File already exists! "
    Esc();  // the error box
    Key(kAltX);
    EXPECT_EQ(Run(), 0);
    ExpectErrorBox(AtKey(-2), "Cannot open " + name + ".def", "Access denied");
    EXPECT_EQ(RowHolding(AtKey(-1), "Printer Codes"), 0) << "back at the menu bar";
  }
  // Cancels the alarm, which would otherwise end the test binary during some later test.
  alarm(0);
  struct stat st{};
  ASSERT_EQ(lstat(PathOf("pipe.def").c_str(), &st), 0);
  // Still a FIFO, so the refused open did not put a regular file in its place.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Scenario, ASaveOverAReadOnlyDefinitionIsRefusedAndTheFormComesBack) {
  const auto original = Definition("Keep");
  WriteFile("keep.def", original);
  // The file stays readable, so the form opens and the refusal comes at the save. The mode by
  // itself would not prevent a rename over the file, which needs write permission on the
  // directory, not on the file.
  ASSERT_EQ(chmod(PathOf("keep.def").c_str(), 0444), 0);
  NewFile("keep");
  Esc();               // " File already exists! "
  Type("Sl");
  Key(pc::scan::F10);  // refused
  Esc();               // the error box
  Esc();               // abandon
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  ExpectErrorBox(AtKey(-3), "Cannot save keep.def", "Access denied");
  EXPECT_EQ(Row(AtKey(-2), 4, 19, 22), "Slep") << "the typed name is still in the form";
  EXPECT_EQ(ReadFile("keep.def"), original);
  struct stat st{};
  ASSERT_EQ(stat(PathOf("keep.def").c_str(), &st), 0);
  // The mode is unchanged too: the file was neither replaced by one with other permissions nor
  // made writable for the save.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Scenario, NewThroughALinkToNothingCreatesNothingAnywhere) {
  std::filesystem::create_directory(PathOf("elsewhere"));
  // The link's target does not exist. A plain creating open would follow the link and make
  // target.def in the other directory.
  ASSERT_EQ(symlink(PathOf("elsewhere/target.def").c_str(), PathOf("x.def").c_str()), 0);
  NewFile("x");
  Esc();  // the error box
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  ExpectErrorBox(AtKey(-2), "Cannot create x.def", "Access denied");
  EXPECT_TRUE(FilesIn(PathOf("elsewhere")).empty());
  struct stat st{};
  // lstat looks at the link itself; stat would follow it and fail for want of a target.
  ASSERT_EQ(lstat(PathOf("x.def").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
}

TEST_F(Scenario, ARemovedWorkingDirectoryIsNotSwappedForTheRoot) {
  std::filesystem::create_directory(PathOf("gone"));
  std::filesystem::current_path(PathOf("gone"));
  // The process keeps a current directory that no longer has a path, so a relative name cannot be
  // resolved.
  ASSERT_EQ(rmdir(PathOf("gone").c_str()), 0);
  const std::string name = "zzgone";   // the form takes eight letters
  // With such a file already in the root, the check at the end could not tell whether the editor
  // had made it.
  if (std::filesystem::exists("/" + name + ".def")) GTEST_SKIP() << "/" << name << ".def exists";
  NewFile(name);
  Esc();  // the error box
  Key(kAltX);
  EXPECT_EQ(Run(), 0);
  ExpectErrorBox(AtKey(-2), "Cannot create " + name + ".def", "Path not found");
  EXPECT_FALSE(std::filesystem::exists("/" + name + ".def"));
  EXPECT_TRUE(FilesIn(directory).empty());
}

TEST_F(Scenario, AManualOrHelpFileThatCannotBeReadIsSaidAndTheEditorGoesOn) {
  // /proc/self/mem is a file the host cannot read from its start: every read fails.
  for (const std::string name : {"VELDRAKE.DOC", "VELDRAKE.HLP"}) {
    SCOPED_TRACE(name);
    host = RecordingHost();
    nextKeyTick = 0;
    // Both names are cleared, since symlink fails on an existing name and the link from the round
    // before must not remain. Removing a link leaves its target alone.
    std::filesystem::remove(PathOf("VELDRAKE.DOC"));
    std::filesystem::remove(PathOf("VELDRAKE.HLP"));
    ASSERT_EQ(symlink("/proc/self/mem", PathOf(name).c_str()), 0);
    if (name == "VELDRAKE.DOC") {
      Key(kAltH);
      Type("v");              // View Documentation
    } else {
      Key(pc::scan::F1);      // the help of the menu bar
    }
    Type(" ");                // closes the pop-up
    Key(kAltX);
    EXPECT_EQ(Run(), 0) << "the editor ended by Alt+X, not by the read";
    const Screen& popup = AtKey(-2);
    const int row = RowHolding(popup, " Cannot read " + name + " ");
    ASSERT_NE(row, 0) << Dump(popup);
    // This pop-up has its reason directly under the message and its title two rows above, unlike
    // the box ExpectErrorBox checks, so the rows are compared here.
    EXPECT_EQ(RowHolding(popup, " Read fault "), row + 1);
    EXPECT_EQ(RowHolding(popup, " Read Error "), row - 2);
    // A failed read must not be passed off as a help file that lacks the topic.
    EXPECT_EQ(RowHolding(popup, "Missing Topic"), 0);
    EXPECT_EQ(Attr(popup, 12, row), kx::ErrorBox.bg * 16 + kx::ErrorBox.fg);
    // Back at the menu bar with the screen as it was before (the clock's row aside).
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(Row(AtKey(-1), r), Row(AtKey(0), r)) << r;
  }
}
