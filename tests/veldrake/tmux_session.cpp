/*
 * Runs a program inside a private, detached tmux server and reads its screen back for tests. Input
 * goes in through send-keys while `typed_` counts its bytes; output comes back through
 * capture-pane and is parsed into rows of coloured cells. The screen waits poll fresh captures
 * until a condition holds. `WaitIdle` instead finds the program's process under the session's
 * shell and compares what it has read with what was typed.
 */
#include "tests/veldrake/tmux_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/process_watch.h"
#include "tests/veldrake/shell.h"

namespace veldrake_test {

namespace {

using testing_support::PollUntil;

std::string ScreenText(const Cells& cells) {
  std::string dump;
  for (int r = 1; r <= int(cells.size()); ++r) dump += RowText(cells, r) + "\n";
  return dump;
}

// The kernel cuts this name to 15 characters, so a longer program name would never match in
// `ProgramPid`. A process that has gone gives an empty name.
std::string CommandName(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// At least how many bytes tmux writes for keys given by name: one a key.
size_t KeyBytes(const std::string& keys) {
  std::istringstream names(keys);
  size_t count = 0;
  for (std::string name; names >> name;) ++count;
  return count;
}

}  // namespace

// Colours carry on across line ends until a sequence changes them, so `fg` and `bg` live outside
// the rows. For example ESC[38;2;255;0;0mA gives one cell with text A, fg 255;0;0 and an empty bg.
// A final newline leaves an empty last row.
Cells ParseCapture(const std::string& capture) {
  Cells rows(1);
  std::string fg, bg;
  for (size_t i = 0; i < capture.size();) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      // A sequence cut off before its final letter ends the parse; the rows read so far are still
      // returned.
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::vector<std::string> params;
        std::string paramsText = capture.substr(i + 2, end - i - 2);
        for (size_t start = 0;;) {
          size_t semi = paramsText.find(';', start);
          params.push_back(paramsText.substr(start, semi - start));
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
        for (size_t p = 0; p < params.size(); ++p) {
          if (params[p] == "0" || params[p].empty()) {
            fg.clear();
            bg.clear();
          } else if ((params[p] == "38" || params[p] == "48") && p + 4 < params.size() &&
                     params[p + 1] == "2") {
            std::string rgb = params[p + 2] + ";" + params[p + 3] + ";" + params[p + 4];
            (params[p] == "38" ? fg : bg) = rgb;
            // Steps over the colour's own numbers, or a channel of 0 or 39 would be taken for a
            // reset.
            p += 4;
          } else if (params[p] == "39") {
            fg.clear();
          } else if (params[p] == "49") {
            bg.clear();
          }
        }
      }
      i = end + 1;
    } else {
      // The lead byte tells the UTF-8 length, so a multi-byte character stays one cell.
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      rows.back().push_back({capture.substr(i, length), fg, bg});
      i += length;
    }
  }
  return rows;
}

std::string RowText(const Cells& cells, int row) {
  std::string text;
  if (row < 1 || row > int(cells.size())) return text;
  for (const Cell& cell : cells[size_t(row - 1)]) text += cell.text;
  return text;
}

// The result refers into `cells`, which must outlive it, or to a shared empty cell when the
// position is outside.
const Cell& CellAt(const Cells& cells, int column, int row) {
  static const Cell none;
  if (row < 1 || row > int(cells.size())) return none;
  const auto& line = cells[size_t(row - 1)];
  return column >= 1 && column <= int(line.size()) ? line[size_t(column - 1)] : none;
}

// Rows count from 1, which leaves 0 free to mean not found.
int RowWith(const Cells& cells, const std::string& text, int from) {
  for (int r = std::max(from, 1); r <= int(cells.size()); ++r) {
    if (RowText(cells, r).find(text) != std::string::npos) return r;
  }
  return 0;
}

TmuxSession::TmuxSession(const std::string& script, int columns, int rows) : rows_(rows) {
  static std::atomic<int> sessions{0};
  // The process id separates test programs running at once, the counter the sessions within one.
  // The name must be set before the first `Tmux` call, which uses it.
  socket_ = "veldrake_test_" + std::to_string(getpid()) + "_" + std::to_string(++sessions);
  Tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -s vd " + Quoted(script));
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

// With its own socket and no user configuration the server is shared with nobody, so the
// destructor's kill-server ends this session alone. Error text comes back in the result too.
std::string TmuxSession::Tmux(const std::string& arguments) {
  return ShellOutput("tmux -f /dev/null -L " + socket_ + " " + arguments + " 2>&1");
}

// The key names reach the shell unquoted, separated by spaces; one with shell characters needs
// quoting by the caller.
void TmuxSession::Send(const std::string& keys) {
  typed_ += KeyBytes(keys);
  Tmux("send-keys -t vd " + keys);
}

void TmuxSession::SendText(const std::string& text) {
  typed_ += text.size();
  Tmux("send-keys -t vd -l " + Quoted(text));
}

// Left out of `typed_`, because the shell reads this line and not the program `WaitIdle` watches.
void TmuxSession::SendToShell(const std::string& line) {
  Tmux("send-keys -t vd -l " + Quoted(line));
  Tmux("send-keys -t vd Enter");
}

// An SGR mouse report of button 0: M presses, m releases. Column and row count from 1.
void TmuxSession::Click(int column, int row) {
  const std::string at = std::to_string(column) + ";" + std::to_string(row);
  SendText("\x1b[<0;" + at + "M");
  SendText("\x1b[<0;" + at + "m");
}

Cells TmuxSession::Screen() { return ParseCapture(Tmux("capture-pane -p -e -t vd")); }

// Starts at the oldest line of the scrollback, so row 1 is not the screen's top row; -N keeps
// trailing spaces.
Cells TmuxSession::History() { return ParseCapture(Tmux("capture-pane -p -e -N -S - -t vd")); }

void TmuxSession::LogOutput(const std::string& path) {
  // Quoted twice: the inner quotes are for the shell that tmux starts, the outer for the one
  // running tmux itself.
  Tmux("pipe-pane -O -t vd " + Quoted("cat >> " + Quoted(path)));
}

bool TmuxSession::Holds(const Cells& cells, const std::string& text, int row) {
  if (row != 0) return RowText(cells, row).find(text) != std::string::npos;
  return RowWith(cells, text) != 0;
}

Cells TmuxSession::WaitUntil(const std::function<bool(const Cells&)>& ready,
                             const std::string& what) {
  Cells cells;
  // The capture is stored as it is tested, so the caller gets the very screen that passed, or the
  // last one tried after a timeout.
  if (!PollUntil([&] { return ready(cells = Screen()); })) {
    ADD_FAILURE() << what << " never came; the screen:\n" << ScreenText(cells);
  }
  return cells;
}

Cells TmuxSession::WaitFor(const std::string& text, int row) {
  return WaitUntil([&](const Cells& cells) { return Holds(cells, text, row); },
                   "\"" + text + "\"" + (row ? " on row " + std::to_string(row) : ""));
}

// Text that has not appeared yet counts as gone, so wait for it first if its disappearance
// matters.
Cells TmuxSession::WaitGone(const std::string& text, int row) {
  return WaitUntil([&](const Cells& cells) { return !Holds(cells, text, row); },
                   "the end of \"" + text + "\"");
}

int TmuxSession::ProgramPid(const std::string& program) {
  char state = 0;
  int parent = 0;
  // A remembered pid may have ended or been reused, so its parent and name are checked again
  // before it is trusted.
  if (auto known = pids_.find(program); known != pids_.end() &&
      testing_support::ProcessStatus(known->second, state, parent) && parent == shell_ &&
      CommandName(known->second) == program) {
    return known->second;
  }
  if (shell_ == 0) shell_ = std::atoi(Tmux("display -p -t vd '#{pane_pid}'").c_str());
  const int shell = shell_;
  int found = 0;
  PollUntil([&] {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      // Entries that are not processes turn into 0 and are skipped.
      if (pid > 0 && testing_support::ProcessStatus(pid, state, parent) && parent == shell &&
          CommandName(pid) == program) {
        found = pid;
        break;
      }
    }
    closedir(proc);
    return found != 0;
  });
  EXPECT_NE(found, 0) << program << " never ran under the session's shell";
  if (found != 0) pids_[program] = found;
  return found;
}

void TmuxSession::WaitIdle(const std::string& program) {
  const int pid = ProgramPid(program);
  if (pid == 0) return;
  // What it had read when first watched, against what has been typed since.
  if (watched_ != pid) {
    // A new process starts a new baseline, since bytes typed to an earlier one would never show in
    // its count.
    watched_ = pid;
    readAtWatch_ = testing_support::BytesRead(pid);
    typedAtWatch_ = typed_;
  }
  // If 40 bytes were read and 10 typed at the baseline, and 15 are typed now, the program must
  // have read 45. A negative count is passed on as -1.
  const long long wanted = readAtWatch_ < 0 ? -1 : readAtWatch_ + (long long)(typed_ - typedAtWatch_);
  // The program's terminal, opened beside it: its input queue tells what is still unread.
  const int tty = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(),
                       O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(tty, 0) << "the program's terminal cannot be opened";
  const bool idle = testing_support::WaitUntilIdle(pid, tty, wanted);
  close(tty);
  EXPECT_TRUE(idle) << program << " never waited for input with everything read";
}

void TmuxSession::WaitWholeScrollRegion() {
  // tmux counts these rows from 0, so a 24-row session waits for "0 23".
  const std::string whole = "0 " + std::to_string(rows_ - 1);
  std::string region;
  const bool settled = PollUntil([&] {
    region = Tmux("display -p -t vd '#{scroll_region_upper} #{scroll_region_lower}'");
    while (!region.empty() && region.back() == '\n') region.pop_back();
    return region == whole;
  });
  EXPECT_TRUE(settled) << "the scroll region stayed " << region;
}

}  // namespace veldrake_test
