// A program in a real pseudo-terminal of its own tmux server: keys and clicks typed into it,
// the screen read back with its colours, and waits for what must show. Every wait has one
// generous deadline, so that a loaded machine makes a test slower, never red.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace veldrake_test {

struct Cell {
  std::string text;    // one character, UTF-8
  std::string fg, bg;  // "r;g;b" of the 24-bit colours, empty for the default
};
using Cells = std::vector<std::vector<Cell>>;

// The screen of `capture-pane -p -e`: characters with the colours their SGR codes gave them.
Cells ParseCapture(const std::string& capture);
// The characters of a row (1-based); empty for a row that is not there.
std::string RowText(const Cells& cells, int row);
// One cell (1-based); an empty cell outside the screen.
const Cell& CellAt(const Cells& cells, int column, int row);
// The first row (1-based) from `from` on that holds `text`; 0 for none.
int RowWith(const Cells& cells, const std::string& text, int from = 1);

class TmuxSession {
 public:
  // Starts `script` under /bin/sh in a terminal of `columns` x `rows`.
  explicit TmuxSession(const std::string& script, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux's names ("M-x", "Down Enter"), text as it is, and a left click (press and
  // release, as SGR mouse reports) at a cell.
  void Send(const std::string& keys);
  void SendText(const std::string& text);
  // A command line typed to the session's shell while the program WaitIdle watches is not
  // reading (stopped): it does not count as typed to the program.
  void SendToShell(const std::string& line);
  void Click(int column, int row);

  Cells Screen();
  // The scroll-back and the screen below it, oldest line first (capture-pane -S -), each line
  // with its trailing blanks, so that their colours show.
  Cells History();
  // From now on, everything written to the terminal is also appended to the file `path`.
  void LogOutput(const std::string& path);
  // Waits until `ready` holds for the screen; a failure shows `what` and the last screen.
  Cells WaitUntil(const std::function<bool(const Cells&)>& ready, const std::string& what);
  // The screen once `text` shows on `row` (0: anywhere).
  Cells WaitFor(const std::string& text, int row = 0);
  // The screen once `text` has left `row` (0: the whole screen).
  Cells WaitGone(const std::string& text, int row = 0);
  // True when `text` shows on `row` (0: anywhere) of the screen now.
  static bool Holds(const Cells& cells, const std::string& text, int row = 0);

  // The process id of `program`, started by the session's shell, once it runs; 0 if it never
  // does.
  int ProgramPid(const std::string& program);
  // Waits until the program has read everything typed so far and sleeps waiting for more, so
  // that what is sent next comes in a read of its own.
  void WaitIdle(const std::string& program);
  // Waits until the terminal's scroll region is the whole screen.
  void WaitWholeScrollRegion();

  // A tmux command on this session's server; its output.
  std::string Tmux(const std::string& arguments);

 private:
  std::string socket_;
  int rows_;
  int shell_ = 0;                      // the session's shell, once asked for
  std::map<std::string, int> pids_;    // programs found running under it
  size_t typed_ = 0;                   // at least this many bytes sent to the terminal
  // The program WaitIdle watches: the bytes it had read, and those sent, when it began to.
  int watched_ = 0;
  long long readAtWatch_ = -1;
  size_t typedAtWatch_ = 0;
};

}  // namespace veldrake_test
