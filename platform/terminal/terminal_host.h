// The host that presents the machine in the user's real terminal: the video memory as UTF-8
// text with the palette's colours, keys and SGR mouse reports as PC keyboard and mouse input,
// the speaker as the terminal bell. The terminal is given back on every way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/terminal/input_decoder.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_caps.h"

namespace pc {

// Why a terminal cannot be taken over. The host names the condition; the program words it.
struct TerminalRefusal {
  enum class Reason {
    NotATerminal,      // standard input or output is a file, a pipe or a device
    CannotMoveCursor,  // the terminal type named by TERM cannot place the cursor
    NoSettings,        // the terminal's line settings cannot be read or set
  } reason = Reason::NotATerminal;
  std::string terminalType;  // TERM, printable ASCII only (anything else shows as "?")
  std::string detail;        // the system's own words, for NoSettings
};

class TerminalHost : public Host {
 public:
  TerminalHost();
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Takes over the terminal on standard input and output. False, with `refusal` telling why,
  // when they are not a terminal that can do the job; nothing is changed then.
  bool Open(TerminalRefusal& refusal);
  // Mouse tracking inside GNU screen, where it is off unless wanted (see InsideGnuScreen);
  // asked before Open.
  void WantMouseInsideScreen(bool wanted) { mouseInScreen_ = wanted; }

  HostCapabilities Capabilities() const override;
  void Present(const Machine& machine) override;
  void WaitFrameEnd(const Machine& machine) override;
  void PollInput(Machine& machine) override;
  void WaitForInputOrTick(Machine& machine, const char* waitingFor, uint32_t ticks) override;
  LocalTime Now() const override;
  void Tone(const Machine& machine, unsigned hertz) override;
  void WriteStdout(std::string_view bytes) override;
  void Shutdown(const Machine& machine, const ProgramEnd& end) override;

 private:
  // Resizes and continues that the signal handlers reported.
  void TakeEvents();
  // Queues the decoded input in the machine, in order.
  void Deliver(Machine& machine, std::vector<InputEvent>& events);
  // Blocks until the terminal has input, a signal has been caught or `timeoutMillis` (-1:
  // none) has passed, and keeps what it saw of the input for the read that follows.
  void WaitReadable(int timeoutMillis);
  // Decodes what the terminal has sent (never blocks), each event marked with its read.
  void ReadInput(std::vector<InputEvent>& events);
  // Acts on what the terminal answered to the questions asked of it.
  void TakeAnswers();
  // Answers still due when the program ends would reach the shell as typed text: read and
  // dropped, a short while at most.
  void AwaitAnswers();
  // The bell for typed characters the decoder had to drop (code page 437 has no code for them).
  void RingIfRefused();
  // While the terminal is smaller than the screen, the program is held here, behind the
  // notice, with its input dropped.
  void HoldWhileTooSmall(Machine& machine);
  // Modes off and the cursor at the start of `row`, where the shell takes over.
  std::string LeaveBytes(int row) const;
  void WriteAll(std::string_view bytes) const;
  // Gives the terminal back, then writes `afterLeave` and what the program left for standard
  // output.
  void Restore(std::string_view afterLeave = {});

  bool open_ = false;
  bool mouseInScreen_ = false;
  int machineRows_ = 25;
  TerminalCaps caps_;
  ScreenRenderer renderer_;
  InputDecoder decoder_;
  uint32_t reads_ = 0;           // reads of the terminal's input so far
  uint8_t buttonsQueued_ = 0;    // held after the last mouse report given to the machine
  std::string keptStdout_;
  unsigned lastTone_ = 0;
  uint64_t lastBellMicros_ = 0;  // time of day on the machine's clock
  bool belled_ = false;
  uint64_t lastScrollMillis_ = 0;  // monotonic time of the last frame that scrolled a band
  // What the last wait saw of the terminal's input, for the read after it; asked afresh
  // when unknown.
  enum class InputSeen { Unknown, Nothing, Waiting };
  InputSeen inputSeen_ = InputSeen::Unknown;
  uint64_t answersDueMillis_ = 0;  // monotonic time by which the terminal's answers are due; 0: none due
  std::vector<InputEvent> events_;  // the input of one pass, its room kept from pass to pass
};

}  // namespace pc
