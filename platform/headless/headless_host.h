// A host that keeps everything in memory: a virtual clock, a scripted queue of keys and mouse
// actions, and read-back of what the program showed. Tests and scripted runs use it. Each
// action reaches the machine as the event a terminal's read would give, one read each.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard_layout.h"
#include "platform/machine.h"

namespace pc {

// Thrown when a program waits for input that the script can no longer give.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HeadlessHost : public Host {
 public:
  HeadlessHost();

  // ---- Set-up (before the machine is made) ----
  HostCapabilities caps;
  // Virtual wall clock at start; ticks advance it.
  void SetClock(int year, int month, int day, int hour, int minute, int second);
  // The same at the host's time `when`, as the local clock shows it.
  void SetClock(time_t when);
  // Idle ticks a wait may spend after the script has run out before the test fails.
  uint32_t stallLimitTicks = 20000;

  // ---- Script: each action is given to the program at or after its tick ----
  // A key as the PC keyboard gives it: character and scan code.
  void Key(uint8_t character, uint8_t scan, uint32_t atTick = 0);
  // Shorthands: a typed text (each character with its letter or digit key's scan code),
  // and a key without a character (scan code only).
  void Type(const std::string& text);
  void Extended(uint8_t scan);
  // The pointer moves to a text cell (1-based), or a button (0 left, 1 right) goes down or up
  // at the current position; Click is press then release at a cell.
  void MoveTo(int column, int row, uint32_t atTick = 0);
  void Press(int button, uint32_t atTick = 0);
  void Release(int button, uint32_t atTick = 0);
  void Click(int column, int row, int button = 0);
  // Several keys that reach the program in one read, as keys typed faster than the terminal
  // is read (a paste, a script, a slow link) do.
  void KeysInOneRead(const std::vector<KeyStroke>& keys, uint32_t atTick = 0);
  // Shift-state changes (Shift, Ctrl, Alt pressed alone), as flags of the keyboard byte.
  void ShiftState(uint8_t flags, uint32_t atTick = 0);
  // A notch of the mouse wheel, towards the user (down) or away: the Up or Down key.
  void Wheel(bool down, uint32_t atTick = 0);
  bool ScriptDone() const { return script_.empty(); }

  // ---- Read-back ----
  // Standard output as the user's terminal would receive it (UTF-8, see Host::WriteStdout).
  std::string StandardOutput() const { return stdout_; }
  std::vector<unsigned> tones;  // every tone started, in order (0 is silence)
  uint32_t lastWaitTicks = 0;   // the ticks the last wait asked to sleep for
  int presents = 0;
  // Called with the machine at every present, to watch what each frame would show.
  std::function<void(const Machine&)> onPresent;

  // ---- Host ----
  HostCapabilities Capabilities() const override { return caps; }
  void Present(const Machine& machine) override;
  void PollInput(Machine& machine) override;
  // Advances the virtual clock by one tick whatever `ticks` asks, so that every tick is seen.
  void WaitForInputOrTick(Machine& machine, const char* waitingFor, uint32_t ticks) override;
  LocalTime Now() const override;
  void Tone(const Machine&, unsigned hertz) override { tones.push_back(hertz); }
  void WriteStdout(std::string_view bytes) override;
  void Shutdown(const Machine&, const ProgramEnd&) override {}

  // Advance the virtual clock by whole ticks.
  void AdvanceTicks(uint32_t ticks);
  uint64_t virtualMicros() const { return micros_; }

 private:
  struct Action {
    enum class Kind { Key, Move, Press, Release, Shift } kind = Kind::Key;
    KeyStroke key{};            // Key
    int column = 1, row = 1;    // Move: the pointer's cell
    uint8_t buttons = 0;        // Press, Release: the button's bit
    uint8_t shiftFlags = 0;     // Shift: the low four bits of the keyboard flags
    uint32_t atTick = 0;  // virtual ticks since the clock was set
    bool sameRead = false;  // comes in the read of the action before it
  };
  bool Due(const Action& action, const Machine& machine) const;
  // The event of an action: each action is a read of its own, unless it comes with the one
  // before it.
  InputEvent EventOf(const Action& action);

  std::deque<Action> script_;
  std::string stdout_;
  uint64_t startMicros_ = 0;  // local time of day at start, with the date
  int year_ = 2026, month_ = 12, day_ = 22;
  uint64_t micros_ = 0;       // virtual microseconds since start
  uint32_t stalledTicks_ = 0;
  int pointerColumn_ = 1, pointerRow_ = 1;
  uint8_t buttons_ = 0;
  uint32_t reads_ = 0;
};

}  // namespace pc
