// The terminal host in a real pseudo-terminal: a small program draws through the toolbox, the
// terminal's cells are read back through an emulator, keys and clicks go in as a terminal
// sends them, and the terminal must be given back on every way out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/terminal/vterm_screen.h"
#include "tests/support/process_watch.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

using testing::VtermScreen;

const std::string kDemo = std::string(TEST_DIR) + "/terminal_demo";
const std::string kVeldrake = std::string(PROGRAM_DIR) + "/veldrake";
// Save xterm's Alt and Meta modes, then make both send ESC before the key.
const char* const kAltEscapeOn = "\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h";

// The terminfo entry "xterm-noalt": xterm-256color without the alternate screen (smcup,
// rmcup), compiled once into a scratch tree of the test's own. The terminal emulator still
// has one; the program must not use it.
const char* const kNoAlternateScreen = "xterm-noalt";
const std::string& NoAlternateScreenTerminfo() {
  static testing_support::TempDirectory directory;
  static const bool built = [] {
    const std::string command =
        "infocmp -1 -x xterm-256color | sed -e '/^[[:space:]]*smcup=/d' "
        "-e '/^[[:space:]]*rmcup=/d' -e 's/^xterm-256color|/xterm-noalt|/' | tic -x -o " +
        directory.path() + " - 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }();
  EXPECT_TRUE(built) << "xterm-noalt could not be compiled";
  return directory.path();
}

class PtyProgram {
 public:
  // Runs `program` with one argument in a terminal of `rows` x `columns`, with TERM `term`
  // and COLORTERM `colorTerm` (unset when null); the terminal is its controlling terminal
  // unless `controlling` is false (then it hears nothing of the terminal but what it reads).
  explicit PtyProgram(const std::string& argument, int rows = 25, int columns = 80,
                      const std::string& program = kDemo, const char* term = "xterm-256color",
                      const char* colorTerm = "truecolor", bool controlling = true)
      : screen(rows, columns) {
    const std::string terminfo =
        std::string(term) == kNoAlternateScreen ? NoAlternateScreenTerminfo() : "";
    winsize size{};
    size.ws_row = uint16_t(rows);
    size.ws_col = uint16_t(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
    tcgetattr(slave_, &before);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (controlling) ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      setenv("TERM", term, 1);
      if (!terminfo.empty()) setenv("TERMINFO", terminfo.c_str(), 1);
      if (colorTerm) {
        setenv("COLORTERM", colorTerm, 1);
      } else {
        unsetenv("COLORTERM");
      }
      unsetenv("NO_COLOR");
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);  // the crash signals below need no core files
      execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Reads what the program writes until `done` holds (or the deadline passes).
  bool WaitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + testing_support::kWaitDeadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadSome(20);
    }
    return true;
  }
  // Waits for the text, then for the output to settle: a frame may reach the terminal in
  // several reads, and the rows after `row` are checked too.
  bool WaitForText(int row, const std::string& text) {
    if (!WaitFor([&] { return screen.Text(row, 0, 80).find(text) != std::string::npos; })) {
      return false;
    }
    while (ReadSome(50)) {
    }
    return true;
  }
  // Waits for the program's end, reading the rest of its output; the wait status (-1 when it
  // has not ended by the deadline). Without `reading`, the terminal takes nothing meanwhile.
  int WaitForExit(bool reading = true) {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + testing_support::kWaitDeadline;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      if (reading) {
        ReadSome(20);
      } else {
        poll(nullptr, 0, 5);
      }
    }
    exited_ = true;
    while (reading && ReadSome(50)) {
    }
    return status;
  }
  // The terminal takes no more output: its queue towards the reader is full.
  bool OutputStuck() const {
    pollfd fd{slave_, POLLOUT, 0};
    return poll(&fd, 1, 0) == 0;
  }
  // Fills the terminal's queue towards the reader with dots of the test's own, as far as it
  // takes them: through an open file of its own, so that the program's stays blocking. A
  // queue that refuses a large write may still have room for a small one, so the last few go
  // one at a time; and the terminal moves what it can to the reader's side a moment later,
  // making room again, so the filling goes on until that side is full too (its line
  // discipline holds 4095 bytes) and the queue takes nothing.
  void FillOutputQueue() {
    char name[64];
    ASSERT_EQ(ttyname_r(slave_, name, sizeof name), 0);
    int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << name;
    const std::string dots(4096, '.');
    EXPECT_TRUE(testing_support::PollUntil([&] {
      for (size_t size : {dots.size(), size_t(1)}) {
        while (write(fd, dots.data(), size) > 0) {
        }
      }
      int readable = 0;
      return ioctl(master_, FIONREAD, &readable) == 0 && readable >= 4095 && OutputStuck();
    })) << "the terminal's queue never filled";
    close(fd);
  }
  // The program is in a write to its terminal that cannot go on.
  bool BlockedWritingToTheTerminal() const {
    return testing_support::WaitsToWrite(pid_, STDOUT_FILENO) && OutputStuck();
  }
  // The terminal goes away, as when its window is closed.
  void CloseTerminal() {
    close(master_);
    master_ = -1;
  }
  void Send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  pid_t pid() const { return pid_; }
  // Bytes the terminal has sent that nobody has read: a shell would read them as typed.
  int UnreadInput() const {
    int unread = -1;
    return ioctl(slave_, FIONREAD, &unread) == 0 ? unread : -1;
  }
  bool Running() {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }
  // Reads what the program writes until it has read everything sent and waits for more: what
  // it would do with that input has happened.
  void WaitIdle() {
    EXPECT_TRUE(testing_support::WaitUntilIdle(pid_, slave_, -1, [&] {
      while (ReadSome(0)) {
      }
    })) << "the program never waited for input with everything read";
  }
  // The window changes size: the terminal tells the program (SIGWINCH) and shows the new size.
  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = uint16_t(rows);
    size.ws_col = uint16_t(columns);
    screen.Resize(rows, columns);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // The terminal's settings now, as the slave side holds them.
  termios Now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  void ExpectSettingsRestored() const {
    termios now = Now();
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(now.c_cflag, before.c_cflag);
  }
  // Modes the program switched on are off again after its output ends.
  void ExpectModesRestored() {
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.mouseMode, 0);
    size_t keypadOn = output.rfind("\x1b[?1h"), keypadOff = output.rfind("\x1b[?1l");
    EXPECT_NE(keypadOff, std::string::npos);
    EXPECT_TRUE(keypadOn == std::string::npos || keypadOff > keypadOn);
    EXPECT_NE(output.rfind("\x1b[0 q"), std::string::npos);  // the terminal's own cursor shape
    // xterm's Alt modes were saved and set, and are put back as they were.
    size_t altOn = output.rfind(kAltEscapeOn), altBack = output.rfind("\x1b[?1036;1039r");
    EXPECT_NE(altOn, std::string::npos);
    EXPECT_NE(altBack, std::string::npos);
    EXPECT_GT(altBack, altOn);
    // The pen is back to the terminal's default: what the shell writes next is plain.
    int row = screen.CursorRow(), column = screen.CursorColumn();
    screen.Feed("Z");
    EXPECT_TRUE(screen.Fg(row, column).isDefault);
    EXPECT_TRUE(screen.Bg(row, column).isDefault);
    EXPECT_FALSE(screen.Bold(row, column));
    EXPECT_FALSE(screen.Reverse(row, column));
  }

  VtermScreen screen;
  std::string output;
  termios before{};
  bool answersOn = true;

 private:
  bool ReadSome(int timeoutMillis) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMillis) <= 0) return false;
    char buffer[8192];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, size_t(n));
    screen.Feed(std::string_view(buffer, size_t(n)));
    // The terminal answers what the program asks, unless told to keep quiet.
    const std::string answers = screen.TakeAnswers();
    if (answersOn && !answers.empty() && write(master_, answers.data(), answers.size()) < 0) {
      ADD_FAILURE() << "the answers could not be sent";
    }
    return true;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

int ColumnOf(const VtermScreen& screen, int row, const std::string& text) {
  std::string line = screen.Text(row, 0, 80);
  size_t at = line.find(text);
  if (at == std::string::npos) return -1;
  // Count characters, not bytes, up to the match.
  int column = 0;
  for (size_t i = 0; i < at; ++i) column += (uint8_t(line[i]) & 0xC0) != 0x80;
  return column;
}

// A terminal without an alternate screen, as the Linux console: the last screen stays where
// it was, and standard output and the prompt come below it.
TEST(TerminalEndToEnd, DrawsReadsKeysAndClicksAndLeavesTheLastScreen) {
  PtyProgram program("beep", 25, 80, kDemo, kNoAlternateScreen);
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready")) << program.screen.Text(9, 0, 80);
  VtermScreen& s = program.screen;
  // Three tones started: the two close together ring the bell once.
  EXPECT_EQ(s.bells, 2);

  // The error pop-up in the error colours (4Fh): VGA white on VGA red, exactly.
  int column = ColumnOf(s, 9, "Disk");
  ASSERT_GE(column, 0);
  EXPECT_EQ(s.Fg(9, column).r, 255);
  EXPECT_EQ(s.Fg(9, column).g, 255);
  EXPECT_EQ(s.Fg(9, column).b, 255);
  EXPECT_EQ(s.Bg(9, column).r, 170);
  EXPECT_EQ(s.Bg(9, column).g, 0);
  EXPECT_EQ(s.Bg(9, column).b, 0);
  // The desktop is blue, the menu line black on cyan, the form framed in box characters.
  EXPECT_EQ(s.Bg(20, 3).b, 170);
  EXPECT_EQ(s.Bg(20, 3).r, 0);
  EXPECT_EQ(s.Bg(0, 40).g, 170);
  EXPECT_EQ(s.Bg(0, 40).b, 170);
  EXPECT_EQ(s.Text(0, 0, 17), " File  Edit  Help");
  EXPECT_EQ(s.Text(4, 9, 3), "╔══");
  EXPECT_EQ(s.Text(14, 9, 1), "╚");
  EXPECT_FALSE(s.cursorVisible);
  EXPECT_NE(s.mouseMode, 0);

  // A key closes the pop-up and the screen under it comes back.
  program.Send(" ");
  ASSERT_TRUE(program.WaitFor([&] { return s.Text(9, 0, 80).find("Disk") == std::string::npos; }));
  EXPECT_EQ(s.Bg(9, column).b, 170);  // the form's cyan again
  EXPECT_EQ(s.Bg(9, column).g, 170);

  // Keys as xterm sends them, a click as an SGR press and release in one write, then a lone
  // Esc that only the time-out tells from a sequence.
  program.Send("\x1bOP" "a" "\x1b[A" "\x1bx" "\x1b[1;5C" "\x1b[<0;5;3M\x1b[<0;5;3m");
  program.Send("\x1b");
  int status = program.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // What the program wrote to standard output is on its cursor row (row 23), below the last
  // screen, and the shell's prompt would follow on the next row.
  EXPECT_EQ(s.Text(22, 0, 44), "events: 3B00 0061 4800 2D00 7400 1D00 001B  ");
  EXPECT_EQ(s.CursorRow(), 23);
  EXPECT_EQ(s.CursorColumn(), 0);
  EXPECT_EQ(s.Text(4, 9, 3), "╔══");  // the last screen stays
  EXPECT_EQ(s.Bg(20, 3).b, 170);
  // From the row where the shell takes over down, nothing keeps the program's colours.
  for (int row : {22, 23, 24}) EXPECT_TRUE(s.Bg(row, 60).isDefault) << row;
  EXPECT_EQ(program.output.find("\x1b[?1049"), std::string::npos);
  program.ExpectModesRestored();
  program.ExpectSettingsRestored();
}

// The program asks the terminal whether it takes margins: a terminal that answers has the
// mode turned off again at the end, one that does not is not waited for past a short while;
// either way nothing of the answers is left for the shell to read.
TEST(TerminalEndToEnd, TheTerminalsAnswersAreTakenAndNeverReachTheShell) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "a terminal that answers" : "one that keeps quiet");
    PtyProgram program("closing", 25, 80);
    program.answersOn = answers;
    ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
    program.Send(" ");
    ASSERT_TRUE(program.WaitFor([&] { return program.screen.Text(9, 0, 80).find("Disk") == std::string::npos; }));
    program.Send("\x1b");
    const int status = program.WaitForExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const size_t asked = program.output.find("\x1b[?69$p\x1b[c");
    ASSERT_NE(asked, std::string::npos);
    EXPECT_LT(asked, program.output.find("File")) << "asked before anything is drawn";
    const size_t off = program.output.rfind("\x1b[?69l");
    if (answers) {
      EXPECT_GT(off, program.output.find("Closing box")) << "the mode is off at the end";
    } else {
      EXPECT_EQ(off, std::string::npos) << "never told of margins, it never touches them";
    }
    EXPECT_EQ(program.UnreadInput(), 0);
    program.ExpectModesRestored();
  }
}

// On the alternate screen the shell's screen comes back, lines and all; at a normal end the
// box the program left on its cleared screen is written again below the shell's lines, in
// its colours, with the shell's cursor on the line below it.
TEST(TerminalEndToEnd, TheShellsScreenComesBackWithTheClosingBoxBelowItsLines) {
  PtyProgram program("closing", 25, 80);
  VtermScreen& s = program.screen;
  s.Feed("$ one\r\n$ two\r\n");  // what the shell showed before the program started
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  EXPECT_TRUE(s.altScreen);
  EXPECT_EQ(s.Text(0, 0, 5), " File");
  program.Send(" ");
  ASSERT_TRUE(program.WaitFor([&] { return s.Text(9, 0, 80).find("Disk") == std::string::npos; }));
  program.Send("\x1b");
  int status = program.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(s.altScreen);
  EXPECT_EQ(s.Text(0, 0, 5), "$ one");
  EXPECT_EQ(s.Text(1, 0, 5), "$ two");
  // The shell's cursor was on row 2; the block is the box's rows 4-8 and its shadow's row 9
  // (1-based on the program's screen), from row 3 on.
  EXPECT_EQ(s.Text(2, 0, 80), std::string(80, ' '));
  EXPECT_EQ(s.Text(3, 17, 3), "┌──");
  EXPECT_EQ(s.Text(5, 19, 11), "Closing box");
  EXPECT_EQ(s.Text(7, 17, 1), "└");
  EXPECT_EQ(s.Text(8, 17, 1), " ");
  for (int row = 3; row <= 8; ++row) {
    for (int column = 0; column < 80; ++column) {
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
      const bool box = row <= 7 && column >= 17 && column <= 61;
      const bool shadow = (column == 62 && row >= 4) || (row == 8 && column >= 18 && column <= 62);
      testing::ShownColour bg = s.Bg(row, column);
      if (box) {
        ASSERT_FALSE(bg.isDefault);
        ASSERT_EQ(bg.g, 170);
        ASSERT_EQ(bg.b, 170);
      } else if (shadow) {
        ASSERT_FALSE(bg.isDefault);
        ASSERT_EQ(bg.r + bg.g + bg.b, 0);
      } else {
        ASSERT_TRUE(bg.isDefault);
      }
    }
  }
  EXPECT_EQ(s.CursorRow(), 9);
  EXPECT_EQ(s.CursorColumn(), 0);
  program.ExpectModesRestored();
  program.ExpectSettingsRestored();
}

// A program ended by a signal, or continued, switches screens too: the shell's lines come
// back with no box, and a continue redraws the program on its own screen.
TEST(TerminalEndToEnd, ASignalGivesTheShellItsScreenBack) {
  PtyProgram program("wait", 25, 80);
  VtermScreen& s = program.screen;
  s.Feed("$ one\r\n");
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  ASSERT_TRUE(s.altScreen);
  kill(program.pid(), SIGCONT);
  s.Feed("\x1b[H\x1b[2J");  // someone else wrote on the terminal meanwhile
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  EXPECT_TRUE(s.altScreen);
  kill(program.pid(), SIGTERM);
  int status = program.WaitForExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_FALSE(s.altScreen);
  EXPECT_EQ(s.Text(0, 0, 5), "$ one");
  for (int row = 1; row < 25; ++row) EXPECT_EQ(s.Text(row, 0, 80), std::string(80, ' ')) << row;
  EXPECT_EQ(s.CursorRow(), 1);
  program.ExpectModesRestored();
  program.ExpectSettingsRestored();
}

TEST(TerminalEndToEnd, ContinueAndResizeRedrawAndTerminateRestoresTheTerminal) {
  PtyProgram program("wait", 25, 80, kDemo, kNoAlternateScreen);
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  // While it waited someone else used the terminal; a continue paints everything again.
  program.screen.Feed("\x1b[H\x1b[2J");
  kill(program.pid(), SIGCONT);
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  EXPECT_EQ(program.screen.Text(0, 0, 17), " File  Edit  Help");

  // Too small a window shows the notice; large enough again, the screen comes back whole.
  program.Resize(20, 70);
  ASSERT_TRUE(program.WaitForText(0, "Please make this window at least 80"));
  program.Resize(25, 80);
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  EXPECT_EQ(program.screen.Text(0, 0, 17), " File  Edit  Help");
  EXPECT_EQ(program.screen.Text(24, 0, 3), "   ");
  EXPECT_EQ(program.screen.Bg(24, 0).b, 170);

  kill(program.pid(), SIGTERM);
  int status = program.WaitForExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // No alternate screen: the last screen stays, moved up one row so that the prompt gets a
  // line of its own below it.
  EXPECT_EQ(program.screen.Text(3, 9, 3), "╔══");
  EXPECT_EQ(program.screen.CursorRow(), 24);
  EXPECT_EQ(program.screen.CursorColumn(), 0);
  program.ExpectModesRestored();
  program.ExpectSettingsRestored();
}

TEST(TerminalEndToEnd, EveryEndSignalAndCrashRestoresTheTerminal) {
  for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                  SIGPROF, SIGPIPE, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP}) {
    SCOPED_TRACE(sig);
    PtyProgram program("wait");
    ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
    kill(program.pid(), sig);
    int status = program.WaitForExit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);  // ended by the signal itself, after the restore
    program.ExpectModesRestored();
    program.ExpectSettingsRestored();
  }
}

// A terminal whose reader has stopped (a frozen link, a stopped terminal emulator): the editor
// is blocked writing a frame, and the end signals still end it, by the signal, with the line
// settings given back; what the terminal will not take of the restore is given up.
TEST(TerminalEndToEnd, EndSignalsEndTheEditorWhileItsTerminalReadsNothing) {
  const struct {
    const char* name;
    std::vector<int> signals;
    std::vector<int> endedBy;  // the signal the wait status may show
  } cases[] = {
      {"TERM", {SIGTERM}, {SIGTERM}},
      {"INT from outside", {SIGINT}, {SIGINT}},
      {"TERM twice", {SIGTERM, SIGTERM}, {SIGTERM}},
      {"INT, then TERM", {SIGINT, SIGTERM}, {SIGINT, SIGTERM}},
      {"HUP", {SIGHUP}, {SIGHUP}},
      {"a crash", {SIGSEGV}, {SIGSEGV}},
  };
  testing_support::TempWorkingDirectory scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram program("", 25, 80, kVeldrake);
    ASSERT_TRUE(program.WaitForText(0, " File Menu  Help")) << program.screen.Text(0, 0, 80);
    // Nothing is read from here on. Each change of size redraws the screen, until the
    // terminal's queue is full and the program waits in a write of its frame.
    auto deadline = std::chrono::steady_clock::now() + testing_support::kWaitDeadline;
    bool small = false;
    while (!program.BlockedWritingToTheTerminal()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the output never got stuck";
      small = !small;
      program.Resize(small ? 24 : 25, 80);
      for (int i = 0; i < 4 && !program.BlockedWritingToTheTerminal(); ++i) poll(nullptr, 0, 5);
    }
    for (int sig : c.signals) kill(program.pid(), sig);
    int status = program.WaitForExit(false);
    if (status == -1) {
      ADD_FAILURE() << "still running with its output stuck";
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_NE(std::find(c.endedBy.begin(), c.endedBy.end(), WTERMSIG(status)), c.endedBy.end())
        << WTERMSIG(status);
    program.ExpectSettingsRestored();
  }
}

// The program's own end while the terminal reads nothing: it waits for the terminal, as it
// waits with its frames, so that a slow line still gets the whole restore; once the terminal
// reads again the end completes. An end signal meanwhile ends it.
TEST(TerminalEndToEnd, TheProgramsOwnEndWaitsForTheTerminalAndAnEndSignalStillEndsIt) {
  for (bool terminate : {false, true}) {
    SCOPED_TRACE(terminate ? "TERM" : "the terminal reads again");
    PtyProgram program("");
    ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
    program.Send(" ");
    ASSERT_TRUE(program.WaitFor(
        [&] { return program.screen.Text(9, 0, 80).find("Disk") == std::string::npos; }));
    program.FillOutputQueue();
    program.Send("\x1b");  // the program ends
    ASSERT_TRUE(testing_support::PollUntil([&] { return program.BlockedWritingToTheTerminal(); }))
        << "the end never wrote";
    if (terminate) kill(program.pid(), SIGTERM);
    int status = program.WaitForExit(!terminate);
    ASSERT_NE(status, -1) << "still running";
    if (terminate) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      program.ExpectModesRestored();
      EXPECT_NE(program.output.find("events: 001B\r"), std::string::npos);
    }
    program.ExpectSettingsRestored();
  }
}

TEST(TerminalEndToEnd, TooSmallAWindowHoldsTheProgramAndDropsItsInput) {
  // 30 rows at the start fix the screen at 30 rows: shrinking below that pauses the program.
  PtyProgram program("", 30, 80);
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  program.Send(" ");  // the pop-up closes; the program collects events until Esc
  ASSERT_TRUE(program.WaitFor(
      [&] { return program.screen.Text(9, 0, 80).find("Disk") == std::string::npos; }));
  struct Size {
    int rows, columns;
    std::vector<std::string> notice;
  } sizes[] = {
      {26, 80, {"Please make this window at least 80 columns by 30 rows. It is now 80 columns by",
                "26 rows."}},
      {10, 40, {"Please make this window at least 80", "columns by 30 rows. It is now 40 columns",
                "by 10 rows."}},
  };
  for (const Size& size : sizes) {
    program.Resize(size.rows, size.columns);
    ASSERT_TRUE(program.WaitForText(int(size.notice.size()) - 1, size.notice.back()))
        << program.screen.Text(0, 0, size.columns);
    for (size_t i = 0; i < size.notice.size(); ++i) {
      EXPECT_EQ(program.screen.Text(int(i), 0, int(size.notice[i].size())), size.notice[i]);
    }
    // Keys, a click and an Esc that would end the program go nowhere while it cannot be seen.
    program.Send("q" "\x1bx" "\x1b[<0;5;3M\x1b[<0;5;3m" "\x1b");
    program.WaitIdle();
    ASSERT_TRUE(program.Running());
  }
  program.Resize(30, 80);
  ASSERT_TRUE(program.WaitForText(0, " File  Edit  Help"));
  EXPECT_EQ(program.screen.Text(4, 9, 3), "╔══");  // drawn whole again
  EXPECT_EQ(program.screen.Bg(29, 0).b, 170);
  program.Send("a");
  program.Send("\x1b");
  int status = program.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(program.output.find("events: 0061 001B\r"), std::string::npos);
}

TEST(TerminalEndToEnd, ABurstLargerThanOneReadIsTakenWhole) {
  PtyProgram program("");
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  program.Send(" ");  // the pop-up closes; the program collects events until Esc
  ASSERT_TRUE(program.WaitFor(
      [&] { return program.screen.Text(9, 0, 80).find("Disk") == std::string::npos; }));
  // A paste of more than the program reads at once, its last key in the part read last.
  program.Send(std::string(6000, 'a') + "b\x1b");
  int status = program.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  std::string expected = "events:";
  for (int i = 0; i < 6000; ++i) expected += " 0061";
  expected += " 0062 001B\r";
  EXPECT_NE(program.output.find(expected), std::string::npos);
}

TEST(TerminalEndToEnd, ATerminalThatGoesAwayEndsTheProgram) {
  // Not its controlling terminal: no hang-up signal comes, and only its reads can tell.
  PtyProgram program("wait", 25, 80, kDemo, "xterm-256color", "truecolor", false);
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  program.Send(" ");
  program.WaitIdle();
  program.CloseTerminal();
  const int status = program.WaitForExit(false);
  ASSERT_NE(status, -1) << "the program went on without its terminal";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
}

TEST(TerminalEndToEnd, StartedInTheUsualTwentyFourRowsItWaitsForTheTwentyFifth) {
  PtyProgram program("", 24, 80);
  ASSERT_TRUE(program.WaitForText(1, "24 rows."));
  EXPECT_EQ(program.screen.Text(0, 0, 55),
            "Please make this window at least 80 columns by 25 rows.");
  program.Send(" ");  // would close the pop-up unseen
  program.Send("\x1b");
  program.WaitIdle();
  ASSERT_TRUE(program.Running());
  program.Resize(25, 80);
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));  // the pop-up still waits
  program.Send(" ");
  program.Send("\x1b");
  int status = program.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(program.output.find("events: 001B\r"), std::string::npos);
}

TEST(TerminalEndToEnd, AKeyEndsAHoldWhoseReleaseWasLost) {
  // A press, or a press and a drag, whose release never comes: the keys after it still
  // count. A motion report alone presses nothing (rxvt-unicode's plain motion names the last
  // button pressed).
  const struct {
    const char* mouse;
    const char* events;
  } cases[] = {
      {"\x1b[<0;40;12M", "events: 1D00 0061 001B\r"},
      {"\x1b[<0;40;12M\x1b[<32;41;12M", "events: 1D00 0061 001B\r"},
      {"\x1b[<32;41;12M", "events: 0061 001B\r"},
  };
  for (const auto& c : cases) {
    const char* hold = c.mouse;
    SCOPED_TRACE(hold);
    PtyProgram program("");
    ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
    program.Send(" ");
    ASSERT_TRUE(program.WaitFor(
        [&] { return program.screen.Text(9, 0, 80).find("Disk") == std::string::npos; }));
    program.Send(hold);
    program.WaitIdle();
    program.Send("a");
    program.Send("\x1b");
    int status = program.WaitForExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(program.output.find(c.events), std::string::npos)
        << program.output.substr(program.output.size() > 200 ? program.output.size() - 200 : 0);
  }
}

TEST(TerminalEndToEnd, PressesMovesAndReleasesOfOneReadAreSeenInOrderWithTheirCells) {
  PtyProgram program("cells");
  ASSERT_TRUE(program.WaitForText(9, "Disk not ready"));
  program.Send(" ");
  ASSERT_TRUE(program.WaitFor(
      [&] { return program.screen.Text(9, 0, 80).find("Disk") == std::string::npos; }));
  // In one write: a drag pressed at (10, 5), moved by (12, 6) and let go at (14, 7), then a
  // key. The click is taken with the cell it was pressed in and the cell it was let go in.
  program.Send("\x1b[<0;10;5M\x1b[<32;12;6M\x1b[<32;14;7M\x1b[<0;14;7m" "a");
  program.WaitIdle();
  // A press with a key before its release: the key ends the hold there (a terminal loses
  // releases), and still counts.
  program.Send("\x1b[<0;20;8M" "b" "\x1b[<0;20;8m");
  program.WaitIdle();
  program.Send("\x1b");
  int status = program.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(program.output.find("events: 1D00@10,5-14,7 0061 1D00@20,8-20,8 0062 001B\r"),
            std::string::npos)
      << program.output.substr(program.output.size() > 200 ? program.output.size() - 200 : 0);
}

TEST(TerminalEndToEnd, AnUnusableTerminalIsNamedAndEndsWithCodeOne) {
  // The editor itself: a terminal type that cannot place the cursor.
  PtyProgram dumb("", 25, 80, kVeldrake, "dumb");
  int status = dumb.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(dumb.output.find("veldrake: needs a terminal that can move the cursor, and the "
                             "terminal type \"dumb\" named by TERM cannot"),
            std::string::npos)
      << dumb.output;
  EXPECT_EQ(dumb.output.find("\x1b["), std::string::npos);  // and the terminal was not touched

  std::string errors = ::testing::TempDir() + "/veldrake_errors.txt";
  std::string command = kVeldrake + " </dev/null >/dev/null 2>" + errors;
  status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "veldrake: needs a terminal: its standard input and output must not be redirected\n");
}

TEST(TerminalEndToEnd, RefusesWhenNotATerminal) {
  std::string errors = ::testing::TempDir() + "/terminal_demo_errors.txt";
  std::string command = kDemo + " </dev/null >/dev/null 2>" + errors;
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "terminal_demo: refused (0)\n");
}

// Every cell as the user sees it: character and both colours (of a blank, its background
// alone, which is all a blank shows).
struct ShownScreen {
  std::vector<std::string> cells;
  bool operator==(const ShownScreen&) const = default;
};

ShownScreen Shown(const VtermScreen& s) {
  ShownScreen shown;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      testing::ShownColour fg = s.Fg(row, column), bg = s.Bg(row, column);
      std::ostringstream cell;
      const std::string text = s.Text(row, column, 1);
      cell << row << "," << column << " " << text << " ";
      if (text != " " && text != "\u00A0") {
        cell << int(fg.r) << "/" << int(fg.g) << "/" << int(fg.b);
      }
      cell << " on " << int(bg.r) << "/" << int(bg.g) << "/" << int(bg.b);
      shown.cells.push_back(cell.str());
    }
  }
  return shown;
}

// The screen saver after a second of idleness: in 24-bit colour the palette fades, then the
// message crawls over black; a key brings the screen back exactly and is not passed on. In
// 256 colours there is no fade: the screen goes black at once.
TEST(TerminalEndToEnd, TheScreenSaverFadesCrawlsAndGivesTheScreenBack) {
  for (const char* colorTerm : {"truecolor", static_cast<const char*>(nullptr)}) {
    const bool trueColour = colorTerm != nullptr;
    SCOPED_TRACE(trueColour ? "24-bit" : "256 colours");
    PtyProgram program("saver", 25, 80, kDemo, "xterm-256color", colorTerm);
    VtermScreen& s = program.screen;
    ASSERT_TRUE(program.WaitForText(6, "Name:"));
    const ShownScreen before = Shown(s);
    const testing::ShownColour desktop = s.Bg(20, 3);

    // Until the message shows: every shade the desktop took on the way.
    std::vector<int> blues;
    ASSERT_TRUE(program.WaitFor([&] {
      testing::ShownColour now = s.Bg(20, 3);
      if (blues.empty() || blues.back() != now.b) blues.push_back(now.b);
      return s.Text(0, 0, 80).find("Press Any Key...") != std::string::npos;
    })) << s.Text(0, 0, 80);
    ASSERT_GE(blues.size(), 2u);
    EXPECT_EQ(blues.front(), desktop.b);
    EXPECT_EQ(blues.back(), 0);
    if (trueColour) {
      // Dimmed step by step, never brighter again, down to black.
      EXPECT_GE(blues.size(), 8u) << "too few shades seen";
      for (size_t i = 1; i < blues.size(); ++i) EXPECT_LT(blues[i], blues[i - 1]) << i;
    } else {
      EXPECT_EQ(blues.size(), 2u) << "a 256-colour terminal shows no fade";
    }

    // The crawl: white on black, alone on the screen, moving right.
    int column = ColumnOf(s, 0, "Press Any Key...");
    ASSERT_GE(column, 1);
    EXPECT_EQ(s.Fg(0, column).r, 255);
    EXPECT_EQ(s.Bg(0, column).r + s.Bg(0, column).g + s.Bg(0, column).b, 0);
    EXPECT_EQ(s.Text(6, 0, 80).find("Name:"), std::string::npos);
    ASSERT_TRUE(program.WaitFor([&] { return ColumnOf(s, 0, "Press Any Key...") > column; }));

    // A key: everything back, cell for cell and colour for colour.
    program.Send("x");
    ASSERT_TRUE(program.WaitForText(6, "Name:"));
    ShownScreen after = Shown(s);
    for (size_t i = 0; i < before.cells.size(); ++i) ASSERT_EQ(after.cells[i], before.cells[i]);

    // The key that woke the screen is not among the program's events.
    program.Send("\x1b");
    int status = program.WaitForExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(program.output.find("events: 001B\r"), std::string::npos);
    program.ExpectModesRestored();
  }
}

}  // namespace
}  // namespace pc
