// The seam between the PC the toolbox sees and where the screen and the input really are.
// The terminal host draws in a real terminal; the headless host keeps everything in memory
// with a virtual clock and a scripted input queue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class Machine;

// What a host tells the machine about itself at start-up.
struct HostCapabilities {
  int rows = 25;              // text rows the display offers, 25 to 50
  bool monochrome = false;    // a display without colour: the CRT port reads 3B4h
  bool mouse = false;         // a mouse can report positions and buttons
  // A key typed while a mouse button is held ends the hold: the host can lose a release (a
  // terminal does when the pointer leaves its window with a button down).
  bool keyEndsMouseHold = false;
  bool vga = true;            // the display-combination service answers VGA
  bool vesa = false;          // a VESA BIOS answers
  bool stdoutIsTerminal = false;
  int stdoutColumns = 0;      // the width of that terminal; 0 when it does not say
};

// How a program ended, as far as giving the screen back depends on it.
struct ProgramEnd {
  bool normal = false;  // its main body returned: no run-time error, no fatal toolbox error
  // What a cleared screen holds: blanks in this attribute (the console's text attribute).
  uint8_t clearedAttribute = 0x07;
};

// Local wall-clock time as DOS reports it.
struct LocalTime {
  int year = 1980, month = 1, day = 1, dayOfWeek = 2;  // dayOfWeek 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  uint64_t microsOfDay = 0;   // microseconds since local midnight
};

class Host {
 public:
  virtual ~Host() = default;

  virtual HostCapabilities Capabilities() const = 0;

  // Show the machine's video memory, cursor and palette (a host may skip an unchanged frame).
  virtual void Present(const Machine& machine) = 0;

  // The display's vertical retrace, as far as a host has one: the frame the machine now needs
  // is written and the host waits until the display has taken it, never longer than one timer
  // tick. A host without frames returns at once.
  virtual void WaitFrameEnd(const Machine&) {}

  // Queue the input that has arrived (keys, mouse) on the machine as events
  // (Machine::QueueInput), in the order it happened; never blocks.
  virtual void PollInput(Machine& machine) = 0;

  // Block until input arrives or `ticks` more timer ticks have begun (1: the next tick; an
  // idle wait for the user passes more). `waitingFor` names the wait loop, so that a scripted
  // host can say what a program waited for when its script ran out.
  virtual void WaitForInputOrTick(Machine& machine, const char* waitingFor, uint32_t ticks) = 0;

  virtual LocalTime Now() const = 0;

  // The PC speaker: a tone of `hertz`, or silence when `hertz` is 0. A host that spaces or
  // times sounds reads the machine's clock.
  virtual void Tone(const Machine& machine, unsigned hertz) = 0;

  // Standard output of the program: code page 437 text, as the console writes it. The host
  // shows each character as the glyph it is (Cp437OutputToUtf8, in one place per host); CR,
  // LF, TAB and ESC are the console's controls and pass unchanged.
  virtual void WriteStdout(std::string_view bytes) = 0;

  // The program is ending: give the user's terminal back (leave the last screen visible, or at
  // a normal end what it shows beyond a cleared screen).
  virtual void Shutdown(const Machine& machine, const ProgramEnd& end) = 0;
};

}  // namespace pc
