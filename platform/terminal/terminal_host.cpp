#include "platform/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/local_clock.h"
#include "platform/machine.h"
#include "platform/cp437.h"
#include "platform/terminal/tty_session.h"
#include "platform/timer_ticks.h"

namespace pc {

namespace {

// Mouse reports with buttons and every motion, in the SGR form.
constexpr const char* kMouseOn = "\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l";
// xterm's Alt and Meta keys send ESC before the key (modes 1039 and 1036) rather than an
// eight-bit character; the modes are saved first and put back as they were.
constexpr const char* kAltEscapeOn = "\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h";
constexpr const char* kAltEscapeRestore = "\x1b[?1036;1039r";
constexpr uint64_t kBellSpacingMicros = 100000;
// How long a scroll region stays set after the last frame: long enough to cover the frames of
// a held key and of a reader going line by line (each scroll after a pause would set the
// region again), short against the time a user takes to stop or kill the program.
constexpr uint64_t kSettleMillis = 2000;
// Whether the terminal takes left and right margins (DECRQM of DECLRMM), then its device
// attributes, which every terminal answers, after the answer before if it gave one.
constexpr const char* kAskMargins = "\x1b[?69$p\x1b[c";
// How long answers may take to come; a program that ends sooner waits for them that long at
// most, so that they do not reach the shell as typed text.
constexpr uint64_t kAnswerMillis = 500;

uint64_t MonotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void TerminalSize(int& rows, int& columns) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  } else {
    rows = 25;
    columns = 80;
  }
}

bool RowIsBlank(const Machine& machine, int row) {
  for (int c = 0; c < kColumns; ++c) {
    uint8_t ch = machine.video[(size_t(row) * kColumns + size_t(c)) * 2];
    if (ch != ' ' && ch != 0) return false;
  }
  return true;
}

// TERM as it may be shown in a message: outside input never reaches the terminal raw.
std::string PrintableTerminalType(const char* term) {
  std::string shown;
  for (const char* c = term; c != nullptr && *c != '\0' && shown.size() < 64; ++c) {
    shown += *c >= 0x20 && *c < 0x7F ? *c : '?';
  }
  return shown;
}

// Events from `from` on came in read number `read`.
void MarkRead(std::vector<InputEvent>& events, size_t from, uint32_t read) {
  for (size_t i = from; i < events.size(); ++i) events[i].read = read;
}

}  // namespace

TerminalHost::TerminalHost() = default;

TerminalHost::~TerminalHost() {
  if (open_) Restore();
}

bool TerminalHost::Open(TerminalRefusal& refusal) {
  if (open_) return true;
  const char* term = std::getenv("TERM");
  refusal = TerminalRefusal{};
  refusal.terminalType = PrintableTerminalType(term);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    refusal.reason = TerminalRefusal::Reason::NotATerminal;
    return false;
  }
  TerminalEnvironment env = TerminalEnvironmentFromProcess();
  env.mouseInScreen = mouseInScreen_;
  if (!ReadTerminalCaps(term, env, caps_)) {
    refusal.reason = TerminalRefusal::Reason::CannotMoveCursor;
    return false;
  }
  int rows = 25, columns = 80;
  TerminalSize(rows, columns);
  machineRows_ = std::clamp(rows, 25, kMaxRows);
  renderer_.Configure(caps_);
  renderer_.Resize(rows, columns);
  decoder_ = InputDecoder(caps_.keys);
  std::string enter = caps_.keypadOn;
  if (caps_.mouse) enter += kMouseOn;
  if (caps_.altSendsEscape) enter += kAltEscapeOn;
  tty::SetLeaveBytes(LeaveBytes(std::min(machineRows_, rows)));
  if (!tty::Enter(STDIN_FILENO, STDOUT_FILENO, caps_.enterAltScreen, enter, refusal.detail)) {
    refusal.reason = TerminalRefusal::Reason::NoSettings;
    return false;
  }
  open_ = true;
  // Before anything is drawn, so that a terminal that shows part of the question has it
  // drawn over.
  if (caps_.mayHaveMargins) {
    WriteAll(kAskMargins);
    answersDueMillis_ = MonotonicMillis() + kAnswerMillis;
  }
  return true;
}

void TerminalHost::TakeAnswers() {
  const InputDecoder::Answers answers = decoder_.TakeAnswers();
  // Set or reset, the mode can be turned on and off; "always set" could not be given back.
  if (answers.mode == 69 && (answers.modeState == 1 || answers.modeState == 2)) {
    renderer_.AllowMargins(answers.modeState == 1);
    tty::SetLeaveBytes(LeaveBytes(std::min(machineRows_, renderer_.rows())));
  }
  if (answers.attributes) answersDueMillis_ = 0;
}

void TerminalHost::AwaitAnswers() {
  std::vector<InputEvent> dropped;  // typed as the program ends
  for (uint64_t now = MonotonicMillis(); answersDueMillis_ > now; now = MonotonicMillis()) {
    WaitReadable(int(answersDueMillis_ - now));
    TakeEvents();  // a signal's wake-up is taken, or the wait would not wait again
    ReadInput(dropped);
  }
  answersDueMillis_ = 0;
}

std::string TerminalHost::LeaveBytes(int row) const {
  std::string bytes = caps_.mouse ? kMouseOff : "";
  bytes += caps_.keypadOff;
  if (caps_.altSendsEscape) bytes += kAltEscapeRestore;
  bytes += renderer_.Leave(row);
  // The shell's screen back, and its cursor where the shell left it.
  if (!caps_.leaveAltScreen.empty()) bytes += caps_.leaveAltScreen + "\x1b[m";
  return bytes;
}

HostCapabilities TerminalHost::Capabilities() const {
  HostCapabilities caps;
  caps.rows = machineRows_;
  caps.monochrome = caps_.depth == ColourDepth::Monochrome;
  caps.mouse = caps_.mouse;
  caps.keyEndsMouseHold = true;
  // Palette changes show only where the terminal takes 24-bit colour.
  caps.vga = caps_.depth == ColourDepth::TrueColour;
  caps.vesa = false;
  caps.stdoutIsTerminal = open_;
  return caps;
}

void TerminalHost::TakeEvents() {
  tty::Events events = tty::TakeEvents();
  if (events.resized) {
    int rows = 25, columns = 80;
    TerminalSize(rows, columns);
    renderer_.Resize(rows, columns);
    // A crash now should leave the prompt below what the terminal shows of the screen.
    tty::SetLeaveBytes(LeaveBytes(std::min(machineRows_, rows)));
  }
  if (events.continued) renderer_.Invalidate();
}

void TerminalHost::Present(const Machine& machine) {
  if (!open_) return;
  TakeEvents();
  const std::string& frame = renderer_.Frame(machine);
  if (frame.empty()) return;
  WriteAll(frame);
  if (renderer_.Scrolled()) lastScrollMillis_ = MonotonicMillis();
}

void TerminalHost::WaitFrameEnd(const Machine& machine) {
  if (!open_) return;
  Present(machine);
  // The frame has been taken when the terminal's output queue is empty; a slow line holds
  // the caller back until then, but never past the next timer tick.
  const uint32_t tick = machine.Ticks();
  int queued = 0;
  while (ioctl(STDOUT_FILENO, TIOCOUTQ, &queued) == 0 && queued > 0 && machine.Ticks() == tick) {
    poll(nullptr, 0, 1);
  }
}

void TerminalHost::Deliver(Machine& machine, std::vector<InputEvent>& events) {
  for (InputEvent& event : events) {
    if (event.kind == InputEvent::Kind::Mouse) {
      event.column = std::min(event.column, kColumns);
      event.row = std::min(event.row, int(machine.rowsMinusOne) + 1);
      buttonsQueued_ = event.buttons;
    } else if (buttonsQueued_ != 0 && !event.key.wheel) {
      // The machine ends the hold at this key (keyEndsMouseHold): later motion reports start
      // from nothing held.
      decoder_.ReleaseButtons();
      buttonsQueued_ = 0;
    }
    machine.QueueInput(event);
  }
}

void TerminalHost::ReadInput(std::vector<InputEvent>& events) {
  // A sequence settled by the time-out belongs to the read that brought its last byte.
  auto expire = [&] {
    if (!decoder_.Pending()) return;
    const size_t from = events.size();
    decoder_.Expire(MonotonicMillis(), events);
    MarkRead(events, from, reads_);
    RingIfRefused();
  };
  expire();  // an Esc that waited out its time comes first
  // What the wait has just seen is not asked again: nothing to read (what comes meanwhile
  // ends the next wait at once), or input to read now.
  bool waiting = false;
  switch (std::exchange(inputSeen_, InputSeen::Unknown)) {
    case InputSeen::Nothing: return;
    case InputSeen::Waiting: waiting = true; break;
    case InputSeen::Unknown: break;
  }
  char buffer[4096];
  for (;;) {
    if (!std::exchange(waiting, false)) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (poll(&in, 1, 0) <= 0 || !(in.revents & (POLLIN | POLLHUP | POLLERR))) break;
    }
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // The terminal is gone: end as a hang-up does, with the terminal given back.
      raise(SIGHUP);
      break;
    }
    const size_t before = events.size();
    decoder_.Feed(std::string_view(buffer, size_t(n)), MonotonicMillis(), events);
    MarkRead(events, before, ++reads_);
    RingIfRefused();
    TakeAnswers();
    // A read that left room in the buffer took all the terminal had: a burst that goes on
    // meanwhile ends the next wait at once.
    if (size_t(n) < sizeof buffer) break;
  }
  expire();
}

void TerminalHost::RingIfRefused() {
  // What cannot be typed rings once for the read that held it, at once: the program is not
  // held up, so a paste full of such characters rings a few times and goes on.
  if (decoder_.TakeRefused()) WriteAll("\a");
}

void TerminalHost::PollInput(Machine& machine) {
  if (!open_) return;
  TakeEvents();
  events_.clear();
  ReadInput(events_);
  if (renderer_.TooSmall(machine)) return;  // typed where the screen cannot be seen: dropped
  Deliver(machine, events_);
}

void TerminalHost::HoldWhileTooSmall(Machine& machine) {
  // Nothing the user does now can be seen, so nothing is given to the program: a held button
  // is let go, and keys and clicks are read and dropped until the window is large enough.
  if (machine.mouse.buttons != 0) machine.MouseInput(machine.mouse.x, machine.mouse.y, 0);
  decoder_.ReleaseButtons();
  buttonsQueued_ = 0;
  std::vector<InputEvent> dropped;
  while (open_ && renderer_.TooSmall(machine)) {
    Present(machine);
    WaitReadable(-1);
    ReadInput(dropped);
    TakeEvents();
  }
  decoder_.Expire(UINT64_MAX, dropped);  // nor does half a key sequence outlive the pause
  decoder_.ReleaseButtons();
}

void TerminalHost::WaitReadable(int timeoutMillis) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMillis);
  if (ready < 0) {
    inputSeen_ = InputSeen::Unknown;  // a signal came: the read after asks for itself
  } else {
    inputSeen_ = fds[0].revents & (POLLIN | POLLHUP | POLLERR) ? InputSeen::Waiting
                                                               : InputSeen::Nothing;
  }
}

void TerminalHost::WaitForInputOrTick(Machine& machine, const char*, uint32_t ticks) {
  if (!open_) return;
  inputSeen_ = InputSeen::Unknown;
  TakeEvents();
  if (renderer_.TooSmall(machine)) {
    HoldWhileTooSmall(machine);
    return;
  }
  if (machine.InputQueued()) return;
  // Until the ticks of the time of day have begun (an idle wait asks for a second at most).
  uint64_t wait = MicrosToTick(Now().microsOfDay, ticks);
  int timeout = int(std::clamp<uint64_t>((wait + 999) / 1000, 1, 2000));
  uint64_t now = MonotonicMillis();
  if (decoder_.Pending()) {
    uint64_t deadline = decoder_.DeadlineMillis();
    timeout = std::min(timeout, int(deadline > now ? deadline - now : 0));
  }
  if (renderer_.RegionKept()) {
    // A band scrolled and has been still since (a clock may have turned meanwhile): the shell
    // must not inherit the band if the program is stopped or killed now.
    uint64_t settleAt = lastScrollMillis_ + kSettleMillis;
    if (now >= settleAt) {
      WriteAll(renderer_.Settle());
    } else {
      timeout = std::min(timeout, int(settleAt - now));
    }
  }
  WaitReadable(timeout);
}

LocalTime TerminalHost::Now() const { return LocalClockNow(); }

void TerminalHost::Tone(const Machine& machine, unsigned hertz) {
  bool starts = hertz != 0 && lastTone_ == 0;
  lastTone_ = hertz;
  if (!starts || !open_) return;
  // Bells closer together than the spacing sound as one; a clock that went back (midnight,
  // a changed time) starts the spacing afresh.
  uint64_t now = machine.Now().microsOfDay;
  if (belled_ && now >= lastBellMicros_ && now - lastBellMicros_ < kBellSpacingMicros) return;
  belled_ = true;
  lastBellMicros_ = now;
  WriteAll("\a");
}

void TerminalHost::WriteStdout(std::string_view bytes) {
  // Held while the screen is the program's, written after the terminal is given back.
  std::string text = Cp437OutputToUtf8(bytes);
  if (open_) {
    keptStdout_ += text;
  } else {
    WriteAll(text);
  }
}

void TerminalHost::Shutdown(const Machine& machine, const ProgramEnd& end) {
  if (!open_) return;
  Present(machine);
  AwaitAnswers();
  const bool tooSmall = renderer_.TooSmall(machine);
  int visible = tooSmall ? 1 : renderer_.VisibleRows(machine);
  int row = machine.cursorRow;
  // Text the program left for standard output starts on the cursor row when that row is
  // empty (a cleared screen), else below it; the shell's prompt follows it.
  if (keptStdout_.empty() || !RowIsBlank(machine, std::min(row, kMaxRows - 1))) ++row;
  std::string leave = LeaveBytes(std::min(row, visible));
  // On the alternate screen the last screen goes with it: at a normal end, what the program
  // left on it (the closing box) is written again below the shell's lines. Without one the
  // last screen stays, and the rows the shell writes on from here down lose its colours.
  std::string block;
  if (caps_.leaveAltScreen.empty()) {
    leave += "\x1b[J";
  } else if (end.normal && !tooSmall) {
    block = renderer_.ClosingBlock(machine, end.clearedAttribute);
  }
  tty::SetLeaveBytes(leave);
  Restore(block);
}

void TerminalHost::Restore(std::string_view afterLeave) {
  tty::Leave();
  open_ = false;
  WriteAll(afterLeave);
  if (!keptStdout_.empty()) WriteAll(keptStdout_);
  keptStdout_.clear();
}

void TerminalHost::WriteAll(std::string_view bytes) const {
  tty::WriteFully(STDOUT_FILENO, bytes.data(), bytes.size());
}

}  // namespace pc
