// The stamper's body run in-process under the headless host: the cases that need a fault or a
// controlled clock or heap.
#include "verstamp/verstamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_find.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "tests/support/time_zone.h"
#include "tests/verstamp/stamp_fixture.h"

namespace {

using stamp_test::Stamp;
using stamp_test::TempDir;
using stamp_test::MakeFile;
using stamp_test::ModifiedTime;
using stamp_test::AccessedTime;
using stamp_test::SetModifiedTime;

using stamp_test::Outcome;

// Puts the program path in front as argument zero, runs the body through the host and returns its
// exit code with the host's standard output. A test that arms a fault passes its own body, so the
// fault is set once the run has begun and before the stamper does any work. The body is a plain
// function pointer, so such a lambda cannot capture.
Outcome RunStamper(pc::HeadlessHost& host, const std::vector<std::string>& parameters,
               int (*body)() = verstamp::VerstampMain) {
  std::vector<std::string> arguments = {"C:\\VERSTAMP.EXE"};
  arguments.insert(arguments.end(), parameters.begin(), parameters.end());
  Outcome run;
  run.code = pc::RunProgram(host, arguments, body);
  run.output = host.StandardOutput();
  return run;
}

// The framework builds a new fixture for each test, so files, clock and output do not carry over
// from one test to the next. A test that runs the stamper twice makes a second host for the second
// run, because it compares that run's output alone.
class VerstampInProcessTest : public ::testing::Test {
 protected:
  TempDir dir;
  pc::HeadlessHost host;
};

// The date comes from the clock and the time from the parameters: 7 and 8 give 07:08:00, and the
// clock's 13:14:15 must not reach the stamp.
TEST_F(VerstampInProcessTest, DateSwitchTakesTodayFromTheMachineClock) {
  MakeFile(dir / "one.txt", "1");
  host.SetClock(2031, 5, 17, 13, 14, 15);
  const Outcome run = RunStamper(host, {dir.DosPath() + "\\*.TXT", "7", "8", "/D"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "Ok.\n");
  EXPECT_EQ(ModifiedTime(dir / "one.txt"), (Stamp{2031, 5, 17, 7, 8, 0}));
}

TEST_F(VerstampInProcessTest, ASecondRunInTheSameProcessTakesNothingFromTheFirst) {
  MakeFile(dir / "one.txt", "1");
  host.SetClock(2031, 5, 17, 13, 14, 15);
  Outcome run = RunStamper(host, {dir.DosPath() + "\\*.TXT", "7", "8", "9", "/D"});
  ASSERT_EQ(run.output, "Ok.\n");
  // The revision 9 is read back as 8 seconds, since a DOS file time counts seconds in steps of
  // two.
  ASSERT_EQ(ModifiedTime(dir / "one.txt"), (Stamp{2031, 5, 17, 7, 8, 8}));
  // Neither the date switch, the minor version and revision nor the files of the first run
  // reach the second.
  SetModifiedTime(dir / "one.txt", {2001, 2, 3, 4, 5, 6});
  MakeFile(dir / "two.dat", "2");
  pc::HeadlessHost again;
  // The clock still says 2031, so a date switch left over from the first run would show in the
  // year of two.dat, and a leftover 8 and 9 would make its time 03:08:08.
  again.SetClock(2031, 5, 17, 13, 14, 15);
  run = RunStamper(again, {dir.DosPath() + "\\*.DAT", "3"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "Ok.\n");
  EXPECT_EQ(ModifiedTime(dir / "two.dat"), (Stamp{2001, 2, 3, 3, 0, 0}));
  EXPECT_EQ(ModifiedTime(dir / "one.txt"), (Stamp{2001, 2, 3, 4, 5, 6}));
}

// A refused time write costs one file only: the pass goes on to the next, a summary line follows,
// and the exit code stays 0.
TEST_F(VerstampInProcessTest, RefusedTimeWriteIsReportedAsAnError) {
  MakeFile(dir / "a.txt", "a");
  MakeFile(dir / "b.txt", "b");
  const Outcome run = RunStamper(host, {dir.DosPath() + "\\*.TXT", "3"}, [] {
    // Arms a single failure, so the first time write is refused and the second goes through.
    dos::FailNext(dos::Op::SetTime, dos::AccessDenied);
    return verstamp::VerstampMain();
  });
  EXPECT_EQ(run.code, 0);
  // One of the two (the first found) was refused; the other is stamped.
  const bool aRefused = ModifiedTime(dir / "a.txt").hour == 4;
  // Hour 4 is left from the file's old time 04:05:06, which marks it as the refused one; a stamped
  // file would show hour 3.
  const std::string refused = aRefused ? "A.TXT" : "B.TXT";
  EXPECT_EQ(run.output, "IO Error on file : " + refused + "\nThere were errors with some files.\n");
  EXPECT_EQ(ModifiedTime(dir / (aRefused ? "b.txt" : "a.txt")), (Stamp{2001, 2, 3, 3, 0, 0}));
  EXPECT_EQ(ModifiedTime(dir / (aRefused ? "a.txt" : "b.txt")), (Stamp{2001, 2, 3, 4, 5, 6}));
}

// With a terminal the progress line is rewritten in place, so an error has to replace it and then
// leave the cursor on a new line for the next prompt.
TEST_F(VerstampInProcessTest, OpenFailureOnATerminalLeavesTheErrorLineAndGoesOnBelow) {
  MakeFile(dir / "a.txt", "a");
  host.caps.stdoutIsTerminal = true;
  const Outcome run = RunStamper(host, {dir.DosPath() + "\\*.TXT", "3"}, [] {
    dos::FailNext(dos::Op::Open, dos::SharingViolation);
    return verstamp::VerstampMain();
  });
  EXPECT_EQ(run.code, 0);
  // In order: the prompt, the line rewritten with the name, the same row erased and turned into
  // the error line, a new prompt on the row below, that prompt erased, and the summary. The escape
  // sequence erases from the cursor to the end of the row.
  EXPECT_EQ(run.output,
            "Now stamping : "
            "\rNow stamping : \x1b[KA.TXT"
            "\r\x1b[KIO Error on file : A.TXT\r\n"
            "Now stamping : "
            "\r\x1b[K"
            "\n\rThere were errors with some files.\n\r");
  EXPECT_EQ(ModifiedTime(dir / "a.txt"), (Stamp{2001, 2, 3, 4, 5, 6}));
}

// A host that runs `onOutput` on what the program writes, as it writes it.
class WatchingHost : public pc::HeadlessHost {
 public:
  std::function<void(std::string_view)> onOutput;
  void WriteStdout(std::string_view bytes) override {
    // The base class records the text first, so a hook that looks at the host finds the current
    // write already in its output.
    HeadlessHost::WriteStdout(bytes);
    // Calling an empty std::function throws, so a host without a hook has to skip it.
    if (onOutput) onOutput(bytes);
  }
};

TEST(VerstampProgress, ANameShowsFirstThenOncePerTickUnlessItRunsOffTheRow) {
  struct Case {
    const char* what;
    int columns;        // the terminal's width, 0 when it does not say
    bool clockMoves;    // a tick passes with every name shown
    const char* shown;  // the names written between the prompt and the end
  };
  // The widths 19 and 20 sit on either side of the limit: the prompt takes 15 cells and A.TXT
  // five, so the line needs exactly 20. A width of 0 behaves like a wide terminal.
  const Case cases[] = {
      {"a fast run", 0, false, "\rNow stamping : \x1b[KA.TXT"},
      {"a fast run, 80 columns", 80, false, "\rNow stamping : \x1b[KA.TXT"},
      {"one name a tick", 0, true,
       "\rNow stamping : \x1b[KA.TXT\rNow stamping : \x1b[KB.TXT\rNow stamping : \x1b[KC.TXT"},
      {"rows too narrow for the line", 19, false,
       "\rNow stamping : \x1b[KA.TXT\rNow stamping : \x1b[KB.TXT\rNow stamping : \x1b[KC.TXT"},
      {"just wide enough", 20, false, "\rNow stamping : \x1b[KA.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) MakeFile(dir / name, "x");
    // Made anew for each case, so the output compared below starts empty and the clock is not
    // moved by an earlier case.
    WatchingHost host;
    host.caps.stdoutIsTerminal = true;
    host.caps.stdoutColumns = c.columns;
    // Every write moves the clock by one tick, so a tick has passed by the time the next name is
    // due and each of the three is shown.
    if (c.clockMoves) host.onOutput = [&](std::string_view) { host.AdvanceTicks(1); };
    const Outcome run = RunStamper(host, {dir.DosPath() + "\\*.TXT", "3"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.output, std::string("Now stamping : ") + c.shown + "\r\x1b[KOk.\r\n");
    // Names left out of the progress line must still be stamped, so all three files are checked
    // whatever was shown.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      EXPECT_EQ(ModifiedTime(dir / name), (Stamp{2001, 2, 3, 3, 0, 0})) << name;
    }
  }
}

// The list of files is taken once, before the first stamp. Changing the directory while the first
// file is being handled shows whether later files are still found by the names in that list.
TEST_F(VerstampInProcessTest, TheFilesStampedAreThoseOfTheDirectoryAsThePassBegan) {
  // Sorted, the long names take the aliases LONGNA~1.TXT and LONGNA~2.TXT; without the first,
  // the second would be LONGNA~1.TXT.
  for (const char* name : {"a.txt", "long name one.txt", "long name two.txt", "z.txt"}) {
    MakeFile(dir / name, "x");
  }
  WatchingHost watching;
  watching.caps.stdoutIsTerminal = true;
  std::vector<std::string> seenMidway;
  watching.onOutput = [&](std::string_view bytes) {
    // Acts on the first write that names A.TXT and not again: the search below fills seenMidway,
    // which then blocks later calls.
    if (bytes.find("A.TXT") == std::string_view::npos || !seenMidway.empty()) return;
    // The first file is under way: the directory changes, and is read again by a search of
    // its own, which makes the drive take the change in.
    ASSERT_EQ(unlink((dir / "long name one.txt").c_str()), 0);
    MakeFile(dir / "m.txt", "new");
    dos::SearchRec rec;
    for (int err = dos::FindFirst(dir.DosPath() + "\\*.TXT", dos::AnyFile, rec); err == dos::Ok;
         err = dos::FindNext(rec)) {
      seenMidway.push_back(rec.entry.name);
    }
  };
  const Outcome run = RunStamper(watching, {dir.DosPath() + "\\*.TXT", "3"});
  EXPECT_EQ(run.code, 0);
  // A new search now gives the surviving long name the alias LONGNA~1.TXT, while the stamper's
  // list still has it as LONGNA~2.TXT. Had the old names been resolved afresh, the first alias
  // would have hit the survivor and the second would have failed.
  EXPECT_EQ(seenMidway, (std::vector<std::string>{"A.TXT", "LONGNA~1.TXT", "M.TXT", "Z.TXT"}));
  // The one file gone is the one error; the others are stamped under the names they had.
  EXPECT_NE(run.output.find("\r\x1b[KIO Error on file : LONGNA~1.TXT\r\n"), std::string::npos)
      << run.output;
  // The first and the last match being at the same place proves that the text occurs once.
  EXPECT_EQ(run.output.find("IO Error"), run.output.rfind("IO Error")) << run.output;
  for (const char* name : {"a.txt", "long name two.txt", "z.txt"}) {
    EXPECT_EQ(ModifiedTime(dir / name), (Stamp{2001, 2, 3, 3, 0, 0})) << name;
  }
  EXPECT_EQ(ModifiedTime(dir / "m.txt"), (Stamp{2001, 2, 3, 4, 5, 6})) << "made after the pass began";
}

// Unlike a failed open or time write, a failed close ends the whole run: the DOS error number 6,
// invalid handle, becomes the exit code, and neither a file error line nor a summary is printed.
TEST_F(VerstampInProcessTest, FailingCloseEndsWithTheDosErrorNumber) {
  MakeFile(dir / "a.txt", "a");
  const Outcome run = RunStamper(host, {dir.DosPath() + "\\*.TXT", "3"}, [] {
    dos::FailNext(dos::Op::Close, dos::InvalidHandle);
    return verstamp::VerstampMain();
  });
  EXPECT_EQ(run.code, 6);
  EXPECT_EQ(run.output, "Runtime error 6\r\n");
}

// With 8-byte pointers a node takes 51 bytes and the budget is 112: two nodes use 102, and the 10
// left over cannot hold a third. The budget is set inside the body so that it applies to the
// machine of this run.
int StampWithTinyHeap() {
  // Room for two nodes of the file list, not three.
  pc::TheMachine().heapBudget = 2 * (43 + uint32_t(sizeof(void*))) + 10;
  return verstamp::VerstampMain();
}

// The third node does not fit, and 203 is the Pascal run-time code for a full heap. All three
// files keep their old time because the list is completed before the first file is stamped.
TEST_F(VerstampInProcessTest, FileListBeyondTheHeapIsRuntimeError203) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) MakeFile(dir / name, "x");
  const Outcome run = RunStamper(host, {dir.DosPath() + "\\*.TXT", "3"}, StampWithTinyHeap);
  EXPECT_EQ(run.code, 203);
  EXPECT_EQ(run.output, "Runtime error 203\r\n");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    EXPECT_EQ(ModifiedTime(dir / name), (Stamp{2001, 2, 3, 4, 5, 6})) << name;
  }
}

// The other side of the limit: the same budget with one file less must succeed, which shows that
// the third node caused the failure above.
TEST_F(VerstampInProcessTest, TwoFilesFitTheSameTinyHeap) {
  for (const char* name : {"a.txt", "b.txt"}) MakeFile(dir / name, "x");
  const Outcome run = RunStamper(host, {dir.DosPath() + "\\*.TXT", "3"}, StampWithTinyHeap);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "Ok.\n");
}

TEST_F(VerstampInProcessTest, ManyFilesFitTheDefaultHeap) {
  // Twelve thousand list nodes are more than 512 KB: the default budget must not bite.
  const int files = 12000;
  for (int i = 0; i < files; ++i) {
    int fd = open((dir / ("f" + std::to_string(i) + ".dat")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // Only the first and the last file made get a known date, since only these two are compared
  // afterwards. The stamper keeps the date and sets 01:00:00.
  SetModifiedTime(dir / "f0.dat", {2001, 2, 3, 4, 5, 6});
  SetModifiedTime(dir / "f11999.dat", {2001, 2, 3, 4, 5, 6});
  const Outcome run = RunStamper(host, {dir.DosPath() + "\\*.*", "1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "Ok.\n");
  EXPECT_EQ(ModifiedTime(dir / "f0.dat"), (Stamp{2001, 2, 3, 1, 0, 0}));
  EXPECT_EQ(ModifiedTime(dir / "f11999.dat"), (Stamp{2001, 2, 3, 1, 0, 0}));
}

// A local time that does not exist cannot be stored as asked, so the stamper has to report the
// file and leave its time alone rather than let it slip to a neighbouring hour.
TEST_F(VerstampInProcessTest, ATimeTheClocksSkipIsAnErrorNotOk) {
  if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) GTEST_SKIP() << "no time zone data";
  testing_support::TimeZone berlin("Europe/Berlin");
  // 29 March 2026: the clocks go from 02:00 straight to 03:00.
  MakeFile(dir / "g.dat", "g", {2026, 3, 29, 12, 0, 0});
  MakeFile(dir / "h.dat", "h", {2026, 3, 29, 12, 0, 0});
  // The file is dated on the day of the change, and the stamper keeps that date, so 2 and 30 ask
  // for 02:30 inside the missing hour.
  Outcome run = RunStamper(host, {dir.DosPath() + "\\G.DAT", "2", "30"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "IO Error on file : G.DAT\nThere were errors with some files.\n");
  EXPECT_EQ(ModifiedTime(dir / "g.dat"), (Stamp{2026, 3, 29, 12, 0, 0}));
  pc::HeadlessHost again;
  // The same day one hour later is a real time, so this run shows that the date alone is not what
  // was refused.
  run = RunStamper(again, {dir.DosPath() + "\\H.DAT", "3", "30"});
  EXPECT_EQ(run.output, "Ok.\n");
  EXPECT_EQ(ModifiedTime(dir / "h.dat"), (Stamp{2026, 3, 29, 3, 30, 0}));
}

}  // namespace
