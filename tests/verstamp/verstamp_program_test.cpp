// The built stamper run end to end on temporary directories: exit codes, the exact lines it
// writes down a pipe and on a terminal, and the times read back from the files.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/platform/terminal/vterm_screen.h"
#include "tests/verstamp/stamp_fixture.h"

namespace {

using stamp_test::Stamp;
using stamp_test::TempDir;
using stamp_test::MakeFile;
using stamp_test::ModifiedTime;
using stamp_test::AccessedTime;

const Stamp kOriginal{2001, 2, 3, 4, 5, 6};

using stamp_test::Outcome;

// The program's argument vector, optionally behind setpriv to run as the user nobody. A run
// that hangs is ended after a minute (exit code 124), so that a test fails instead.
std::vector<std::string> CommandLine(const std::vector<std::string>& parameters, bool asNobody) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "60"};
  if (asNobody) argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  argv.push_back(PROGRAM_DIR "/verstamp");
  argv.insert(argv.end(), parameters.begin(), parameters.end());
  return argv;
}

// `removeCwd`: the directory is removed once the child is in it, as a user's shell may find.
[[noreturn]] void ExecIn(const std::string& cwd, const std::vector<std::string>& argv,
                         bool removeCwd = false) {
  if (chdir(cwd.c_str()) != 0) _exit(126);
  if (removeCwd && rmdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

int WaitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void ReadAll(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // end of file, or EIO once the pty's other side has closed
    out.append(buffer, size_t(n));
  }
}

// Runs `argv` in `cwd` and reads what it writes to `captured` (its standard output or error)
// through a pipe; `stdoutFile`, when given, is opened as its standard output.
Outcome RunCapturing(const std::string& cwd, const std::vector<std::string>& argv, int captured,
                     const char* stdoutFile = nullptr, bool removeCwd = false) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdoutFile != nullptr) {
      const int out = open(stdoutFile, O_WRONLY);
      if (out < 0) _exit(126);
      dup2(out, STDOUT_FILENO);
    }
    dup2(fds[1], captured);
    close(fds[0]);
    close(fds[1]);
    ExecIn(cwd, argv, removeCwd);
  }
  close(fds[1]);
  Outcome run;
  ReadAll(fds[0], run.output);
  close(fds[0]);
  run.code = WaitCode(pid);
  return run;
}

// Standard output is a pipe.
Outcome RunPiped(const std::string& cwd, const std::vector<std::string>& parameters,
             bool asNobody = false, bool removeCwd = false) {
  return RunCapturing(cwd, CommandLine(parameters, asNobody), STDOUT_FILENO, nullptr, removeCwd);
}

// Standard output is a pseudo-terminal of 25 rows and `columns` that passes bytes through
// unchanged.
Outcome RunInTerminal(const std::string& cwd, const std::vector<std::string>& parameters,
                  bool asNobody = false, unsigned short columns = 80) {
  termios raw{};
  cfmakeraw(&raw);
  winsize size{25, columns, 0, 0};
  const std::vector<std::string> argv = CommandLine(parameters, asNobody);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, &raw, &size);
  if (pid < 0) return {};
  if (pid == 0) ExecIn(cwd, argv);
  Outcome run;
  ReadAll(master, run.output);
  close(master);
  run.code = WaitCode(pid);
  return run;
}

// Standard output is a device that refuses every write, as a full disk does; the outcome's
// output is what reached standard error.
Outcome RunIntoFullDevice(const std::string& cwd, const std::vector<std::string>& parameters) {
  return RunCapturing(cwd, CommandLine(parameters, false), STDERR_FILENO, "/dev/full");
}

std::string Report(const std::string& message) {
  return "Verstamp Version 1.10  Stamps a version number into the time of files\n"
         "\n"
         "Usage: Verstamp <file spec> <major_verion> [<minor_version> [<revision>]] [/d]\n"
         "\n"
         "Error: " + message + "\n";
}

Stamp At(const Stamp& date, int hour, int minute, int second) {
  return {date.year, date.month, date.day, hour, minute, second};
}

class VerstampProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFile(dir / "alpha.txt", "alpha contents\n");
    MakeFile(dir / "beta.TXT", "beta");
    MakeFile(dir / "other.dat", "other");
    ASSERT_EQ(mkdir((dir / "sub.txt").c_str(), 0755), 0);
    stamp_test::SetModifiedTime(dir / "sub.txt", kOriginal);
  }
  TempDir dir;
};

TEST_F(VerstampProgramTest, VersionNumbersBecomeTheTimeOfDay) {
  const struct {
    std::vector<std::string> parameters;
    Stamp expected;  // hour, minute, second; the date stays
  } cases[] = {
      {{"*.txt", "1"}, At(kOriginal, 1, 0, 0)},
      {{"*.txt", "2", "10", "7"}, At(kOriginal, 2, 10, 6)},  // odd revisions read back one less
      {{"*.txt", "23", "59", "59"}, At(kOriginal, 23, 59, 58)},
      {{"*.txt", "5", "6"}, At(kOriginal, 5, 6, 0)},
      {{"*.txt", "1", "2", "3", "4"}, At(kOriginal, 1, 0, 0)},  // five: minor and revision ignored
      {{"*.txt", "x1"}, At(kOriginal, 0, 0, 0)},                 // not a number counts as 0
      {{"*.txt", "--help"}, At(kOriginal, 0, 0, 0)},             // not alone: a version 0
  };
  for (const auto& c : cases) {
    MakeFile(dir / "alpha.txt", "alpha contents\n");
    MakeFile(dir / "beta.TXT", "beta");
    const Outcome run = RunPiped(dir.path(), c.parameters);
    const std::string label = c.parameters[1] + " " + std::to_string(c.parameters.size());
    EXPECT_EQ(run.code, 0) << label;
    EXPECT_EQ(run.output, "Ok.\n") << label;
    EXPECT_EQ(ModifiedTime(dir / "alpha.txt"), c.expected) << label;
    EXPECT_EQ(ModifiedTime(dir / "beta.TXT"), c.expected) << label;
  }
  EXPECT_EQ(ModifiedTime(dir / "other.dat"), kOriginal);
  EXPECT_EQ(ModifiedTime(dir / "sub.txt"), kOriginal);  // directories are not stamped
}

TEST_F(VerstampProgramTest, DateSwitchSetsTodayInAnyLetterCase) {
  const struct {
    std::vector<std::string> parameters;
    int hour, minute;
  } cases[] = {
      {{"*.txt", "1", "/d"}, 1, 0},
      {{"*.txt", "4", "30", "/d"}, 4, 30},
      {{"*.txt", "/D"}, 0, 0},  // the switch alone: major version 0
  };
  for (const auto& c : cases) {
    MakeFile(dir / "alpha.txt", "alpha contents\n");
    const Stamp before = stamp_test::Today();
    const Outcome run = RunPiped(dir.path(), c.parameters);
    const Stamp after = stamp_test::Today();
    EXPECT_EQ(run.code, 0) << c.parameters[1];
    EXPECT_EQ(run.output, "Ok.\n") << c.parameters[1];
    const Stamp stamped = ModifiedTime(dir / "alpha.txt");
    EXPECT_TRUE(stamped == At(before, c.hour, c.minute, 0) ||
                stamped == At(after, c.hour, c.minute, 0))
        << c.parameters[1] << ": " << ToString(stamped);
  }
}

TEST_F(VerstampProgramTest, ParameterErrorsReportAndTouchNothing) {
  const struct {
    std::vector<std::string> parameters;
    int code;
    std::string message;
  } cases[] = {
      {{}, 1, "incorrect number of parameters"},
      {{"*.txt"}, 1, "incorrect number of parameters"},
      {{"/d"}, 1, "incorrect number of parameters"},
      {{"*.txt", "1", "2", "3", "4", "5"}, 1, "incorrect number of parameters"},
      {{"*.none", "1"}, 2, "no files match *.none"},
      {{"*.none", "99", "99", "99"}, 2, "no files match *.none"},  // no match comes first
      {{"*.dat", "24"}, 3, "invalid major version"},
      {{"*.dat", "-1", "/d"}, 3, "invalid major version"},
      {{"*.dat", "24", "60", "60"}, 3, "invalid major version"},
      {{"*.dat", "1", "60"}, 4, "invalid minor version"},
      {{"*.dat", "1", "-1", "60"}, 4, "invalid minor version"},
      {{"*.dat", "1", "2", "60"}, 5, "invalid revision"},
      {{"*.dat", "1", "2", "-1", "/D"}, 5, "invalid revision"},
      // Only a lone --help or --version is answered; elsewhere they are parameters like any.
      {{"--HELP"}, 1, "incorrect number of parameters"},
      {{"-h"}, 1, "incorrect number of parameters"},
      {{"--help", "1", "2", "3", "4", "5"}, 1, "incorrect number of parameters"},
      {{"--help", "--version"}, 2, "no files match --help"},
      {{"--help", "/d"}, 2, "no files match --help"},
      {{"--version", "1"}, 2, "no files match --version"},
  };
  for (const auto& c : cases) {
    const Outcome run = RunPiped(dir.path(), c.parameters);
    EXPECT_EQ(run.code, c.code) << c.message;
    EXPECT_EQ(run.output, Report(c.message));
  }
  EXPECT_EQ(ModifiedTime(dir / "other.dat"), kOriginal);
  EXPECT_EQ(ModifiedTime(dir / "alpha.txt"), kOriginal);
}

TEST_F(VerstampProgramTest, ALoneHelpOrVersionIsAnswered) {
  const std::string banner =
      "Verstamp Version 1.10  Stamps a version number into the time of files\n";
  const struct {
    std::string option, expected;
  } cases[] = {
      {"--help",
       banner + "\nUsage: Verstamp <file spec> <major_verion> [<minor_version> [<revision>]] [/d]\n"},
      {"--version", banner},
  };
  for (const auto& c : cases) {
    const Outcome piped = RunPiped(dir.path(), {c.option});
    EXPECT_EQ(piped.code, 0) << c.option;
    EXPECT_EQ(piped.output, c.expected) << c.option;
    // On a terminal the same lines, each ended with CR LF.
    std::string crLf = c.expected;
    for (size_t at = 0; (at = crLf.find('\n', at)) != std::string::npos; at += 2) crLf.insert(at, "\r");
    const Outcome shown = RunInTerminal(dir.path(), {c.option});
    EXPECT_EQ(shown.code, 0) << c.option;
    EXPECT_EQ(shown.output, crLf) << c.option;
  }
}

TEST_F(VerstampProgramTest, ControlBytesNeverReachTheOutputRaw) {
  MakeFile(dir / "bell\x07.txt", "x");
  const Outcome piped = RunPiped(dir.path(), {"\x1b[2J*.none", "1"});
  EXPECT_EQ(piped.code, 2);
  EXPECT_EQ(piped.output, Report("no files match ?[2J*.none"));

  for (const Outcome& run : {RunPiped(dir.path(), {"*.txt", "1"}),
                         RunInTerminal(dir.path(), {"*.txt", "1"})}) {
    EXPECT_EQ(run.code, 0);
    // Only line ends and the line-clearing sequence: no other byte below 32, no ESC without "[K".
    std::string rest = run.output;
    for (size_t at; (at = rest.find("\x1b[K")) != std::string::npos;) rest.erase(at, 3);
    for (char ch : rest) {
      EXPECT_FALSE(uint8_t(ch) < 32 && ch != '\r' && ch != '\n') << int(ch);
    }
  }
}

TEST_F(VerstampProgramTest, SpecificationsWithDirectories) {
  // A DOS absolute specification with backslashes, run from elsewhere.
  Outcome run = RunPiped("/", {dir.DosPath() + "\\*.TXT", "3", "4", "6"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "Ok.\n");
  EXPECT_EQ(ModifiedTime(dir / "alpha.txt"), At(kOriginal, 3, 4, 6));

  // A relative specification with a slash stamps the files in that directory only.
  ASSERT_EQ(mkdir((dir / "src").c_str(), 0755), 0);
  MakeFile(dir / "src/main.c", "int main;");
  MakeFile(dir / "top.c", "int top;");
  run = RunPiped(dir.path(), {"src/*.c", "9"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "Ok.\n");
  EXPECT_EQ(ModifiedTime(dir / "src/main.c"), At(kOriginal, 9, 0, 0));
  EXPECT_EQ(ModifiedTime(dir / "top.c"), kOriginal);

  // A drive prefix without a separator: the current directory of drive C.
  run = RunPiped(dir.path(), {"c:*.c", "10"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(ModifiedTime(dir / "top.c"), At(kOriginal, 10, 0, 0));
}

TEST_F(VerstampProgramTest, OnlyTheModificationTimeChanges) {
  MakeFile(dir / "locked.txt", "read-only contents");
  ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0444), 0);
  const bool hidden = stamp_test::SetDosAttributes(dir / "beta.TXT", "0x22");
  const Stamp accessed = AccessedTime(dir / "alpha.txt");
  const Outcome run = RunPiped(dir.path(), {"*.txt", "8", "15", "30"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "Ok.\n");
  for (const char* name : {"alpha.txt", "beta.TXT", "locked.txt"}) {
    EXPECT_EQ(ModifiedTime(dir / name), At(kOriginal, 8, 15, 30)) << name;
  }
  EXPECT_EQ(AccessedTime(dir / "alpha.txt"), accessed);
  EXPECT_EQ(stamp_test::Contents(dir / "alpha.txt"), "alpha contents\n");
  EXPECT_EQ(stamp_test::Contents(dir / "locked.txt"), "read-only contents");
  struct stat st {};
  ASSERT_EQ(stat((dir / "locked.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  if (!hidden) GTEST_SKIP() << "no extended attributes here: the hidden case was not run";
}

TEST_F(VerstampProgramTest, FilesWithoutAttributeBitsAreNotStamped) {
  if (!stamp_test::SetDosAttributes(dir / "alpha.txt", "0x0")) {
    GTEST_SKIP() << "the file system refuses extended attributes";
  }
  Outcome run = RunPiped(dir.path(), {"*.txt", "1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(ModifiedTime(dir / "alpha.txt"), kOriginal);
  EXPECT_EQ(ModifiedTime(dir / "beta.TXT"), At(kOriginal, 1, 0, 0));

  ASSERT_TRUE(stamp_test::SetDosAttributes(dir / "beta.TXT", "0x0"));
  run = RunPiped(dir.path(), {"*.txt", "1"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.output, Report("no files match *.txt"));
}

TEST_F(VerstampProgramTest, TerminalShowsProgressOnOneRewrittenLine) {
  const Outcome run = RunInTerminal(dir.path(), {"*.txt", "1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output.rfind("Now stamping : \rNow stamping : \x1b[KALPHA.TXT", 0), 0u)
      << run.output;
  const std::string ending = "\r\x1b[KOk.\r\n";
  ASSERT_GE(run.output.size(), ending.size());
  EXPECT_EQ(run.output.substr(run.output.size() - ending.size()), ending) << run.output;
  EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line only";
}

// What the terminal shows once `output` has reached it, every cell, and where the cursor is.
std::string ScreenOf(const std::string& output, int columns) {
  pc::testing::VtermScreen screen(25, columns);
  screen.Feed(output);
  std::string shown;
  for (int row = 0; row < screen.rows; ++row) shown += screen.Text(row, 0, screen.columns) + "|\n";
  return shown + "cursor " + std::to_string(screen.CursorRow()) + "," +
         std::to_string(screen.CursorColumn());
}

TEST_F(VerstampProgramTest, TheTerminalEndsAsIfEveryNameHadBeenShown) {
  // Many files, so that names are left out, and two entries the stamper reports: their lines
  // stay on the screen. `everyName` is the output with the name of every file shown.
  std::vector<std::string> names = {"alpha.txt", "beta.TXT"};
  for (int i = 0; i < 3000; ++i) names.push_back("f" + std::to_string(10000 + i) + ".txt");
  for (size_t i = 2; i < names.size(); ++i) MakeFile(dir / names[i], "x");
  for (const char* fifo : {"f10500a.txt", "f12000a.txt"}) {
    ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0644), 0);
    names.push_back(fifo);
  }
  std::sort(names.begin(), names.end());
  std::string everyName = "Now stamping : ";
  for (const std::string& name : names) {
    std::string shown = name;
    for (char& c : shown) c = char(toupper(uint8_t(c)));
    everyName += "\rNow stamping : \x1b[K" + shown;
    if (name == "f10500a.txt" || name == "f12000a.txt") {
      everyName += "\r\x1b[KIO Error on file : " + shown + "\r\nNow stamping : ";
    }
  }
  everyName += "\r\x1b[K\n\rThere were errors with some files.\n\r";
  for (int columns : {80, 20}) {
    SCOPED_TRACE(columns);
    const Outcome run = RunInTerminal(dir.path(), {"*.txt", "1"}, false, (unsigned short)(columns));
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(ScreenOf(run.output, columns), ScreenOf(everyName, columns));
    if (columns == 80) {
      EXPECT_LT(run.output.size(), everyName.size() / 2) << "names left out";
    }
  }
}

// The host lets only a file's owner set its times: run as another user.
class VerstampRefusedTest : public VerstampProgramTest {
 protected:
  void SetUp() override {
    VerstampProgramTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chown((dir / "beta.TXT").c_str(), 65534, 65534), 0);
  }
};

TEST_F(VerstampRefusedTest, RefusedTimeWriteIsAnErrorDownAPipe) {
  const Outcome run = RunPiped(dir.path(), {"*.txt", "1"}, true);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "IO Error on file : ALPHA.TXT\nThere were errors with some files.\n");
  EXPECT_EQ(ModifiedTime(dir / "alpha.txt"), kOriginal);
  EXPECT_EQ(ModifiedTime(dir / "beta.TXT"), At(kOriginal, 1, 0, 0));
}

TEST_F(VerstampRefusedTest, ErrorLineStaysReadableOnATerminal) {
  const Outcome run = RunInTerminal(dir.path(), {"*.txt", "1"}, true);
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.output.find("\r\x1b[KIO Error on file : ALPHA.TXT\r\nNow stamping : "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\rNow stamping : \x1b[KBETA.TXT"), std::string::npos) << run.output;
  const std::string ending = "\r\x1b[K\n\rThere were errors with some files.\n\r";
  ASSERT_GE(run.output.size(), ending.size());
  EXPECT_EQ(run.output.substr(run.output.size() - ending.size()), ending) << run.output;
}

TEST_F(VerstampProgramTest, EntriesThatAreNotFilesAreReportedAtOnceAndTheRestStamped) {
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
  std::string expected = "IO Error on file : PIPE.TXT\n";
  if (geteuid() == 0) {
    ASSERT_EQ(mknod((dir / "null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    expected = "IO Error on file : NULL.TXT\n" + expected;
  }
  const Outcome run = RunPiped(dir.path(), {"*.txt", "1"});
  EXPECT_EQ(run.code, 0) << "124: it hung";
  EXPECT_EQ(run.output, expected + "There were errors with some files.\n");
  EXPECT_EQ(ModifiedTime(dir / "alpha.txt"), At(kOriginal, 1, 0, 0));
  EXPECT_EQ(ModifiedTime(dir / "beta.TXT"), At(kOriginal, 1, 0, 0)) << "sorted after the FIFO";
  struct stat st{};
  ASSERT_EQ(lstat((dir / "pipe.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(VerstampProgramTest, AReportThatCannotBeWrittenIsNotSuccess) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const std::string said = "verstamp: cannot write standard output: No space left on device\n";
  // The files are stamped all the same; the run says the report was lost.
  const Outcome stamped = RunIntoFullDevice(dir.path(), {"*.txt", "3"});
  EXPECT_EQ(stamped.code, 101);
  EXPECT_EQ(stamped.output, said);
  EXPECT_EQ(ModifiedTime(dir / "alpha.txt"), At(kOriginal, 3, 0, 0));
  EXPECT_EQ(ModifiedTime(dir / "beta.TXT"), At(kOriginal, 3, 0, 0));
  // An error of the run's own keeps its code.
  const Outcome unmatched = RunIntoFullDevice(dir.path(), {"*.none", "1"});
  EXPECT_EQ(unmatched.code, 2);
  EXPECT_EQ(unmatched.output, said);
  const Outcome help = RunIntoFullDevice(dir.path(), {"--help"});
  EXPECT_EQ(help.code, 101);
  EXPECT_EQ(help.output, said);
}

TEST_F(VerstampProgramTest, ARemovedWorkingDirectoryIsNotSwappedForTheRoot) {
  // A file of that name in the root is what the stamper would find if it looked there.
  const std::string name = "zzgone" + std::to_string(getpid()) + ".txt";
  const std::string inRoot = "/" + name;
  const bool rootWritable = access("/", W_OK) == 0;
  if (rootWritable) MakeFile(inRoot, "x");
  ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
  const Outcome run = RunPiped(dir / "gone", {name, "1"}, false, true);
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.output, Report("no files match " + name));
  if (rootWritable) {
    EXPECT_EQ(ModifiedTime(inRoot), kOriginal);
    unlink(inRoot.c_str());
  }
}

}  // namespace
