// The PC and DOS as the toolbox sees them: video memory, BIOS data, keyboard buffer, mouse
// driver, timer, speaker, palette and font, heap budget, exit routines and the command line.
// Pure semantics: everything that really happens goes through the Host.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/host.h"
#include "platform/input_event.h"
#include "platform/keyboard_layout.h"
#include "platform/timer_ticks.h"

namespace pc {

constexpr int kColumns = 80;
constexpr int kMaxRows = 50;
constexpr int kVideoBytes = kColumns * kMaxRows * 2;  // 8000: 80 x 50 cells
constexpr uint16_t kColourCrtPort = 0x3D4;
constexpr uint16_t kMonoCrtPort = 0x3B4;

// Keyboard flags byte (BIOS 0040:0017).
constexpr uint8_t kRightShiftFlag = 0x01;
constexpr uint8_t kLeftShiftFlag = 0x02;
constexpr uint8_t kCtrlFlag = 0x04;
constexpr uint8_t kAltFlag = 0x08;
constexpr uint8_t kInsertFlag = 0x80;


// The attribute controller's default map from the 16 text colours to DAC registers.
constexpr std::array<uint8_t, 16> kColourToDacRegister = {0,  1,  2,  3,  4,  5,  20, 7,
                                                          56, 57, 58, 59, 60, 61, 62, 63};

// The mouse driver (interrupt 33h) as the toolbox calls it.
struct MouseDriver {
  bool installed = false;     // the host has a mouse
  int showCounter = 0;        // the driver's own counter: the pointer is visible while > 0
  int16_t x = 0, y = 0;       // pixels, 8 per cell
  uint8_t buttons = 0;        // bit 0 left, bit 1 right
  struct Release {
    uint16_t count = 0;
    int16_t x = 0, y = 0;
  };
  std::array<Release, 2> releases{};
  uint16_t horizontalSpeed = 8, verticalSpeed = 16, doubleSpeedThreshold = 64;
  bool positionReported = false;  // the host has told where the pointer is

  // The pointer is drawn while the show counter is positive, once its place is known:
  // a pointer parked at the top-left corner before the user touched the mouse is noise.
  bool PointerVisible() const { return installed && showCounter > 0 && positionReported; }
};

// Program end: thrown by EndProgram/RunError/FatalToolboxError, caught by RunProgram,
// so that a scenario test can run a whole program and read its exit code.
struct ProgramExit {
  int code;
};

class Machine {
 public:
  explicit Machine(Host& host);

  Host& host() { return host_; }
  const Host& host() const { return host_; }

  // ---- Video memory and BIOS data area ----
  std::array<uint8_t, kVideoBytes> video{};
  uint8_t rowsMinusOne = 24;          // 0040:0084
  uint16_t crtPort = kColourCrtPort;  // 0040:0063
  uint16_t equipment = 0;             // 0040:0010: printers in bits 14-15, diskettes bit 0, 6-7
  uint8_t keyboardFlags = 0;          // 0040:0017
  uint8_t videoMode = 3;

  // Cursor of page 0: shape (start line high byte, end line low byte) and 0-based position.
  uint16_t cursorShape = 0x0607;
  uint8_t cursorColumn = 0, cursorRow = 0;

  // 64 DAC registers of 6-bit red, green, blue.
  std::array<uint8_t, 64 * 3> palette{};
  // Loaded font glyphs (8 x 16 bitmaps), and which codes have been loaded.
  std::array<std::array<uint8_t, 16>, 256> glyphs{};
  std::bitset<256> glyphLoaded;
  std::array<char32_t, 256> glyphStandIns{};  // what a terminal shows for a loaded glyph

  // Video BIOS 1017h and 1012h: read or set `count` DAC registers from `first`, three 6-bit
  // bytes each; registers outside 0-63 are left out. Without a VGA neither call has an effect.
  void ReadDacRegisters(int first, int count, uint8_t* rgb) const;
  void SetDacRegisters(int first, int count, const uint8_t* rgb);

  bool vga = true;
  bool vesa = false;
  uint16_t vesaMode = 0x0003;

  // ---- Clock ----
  uint32_t Ticks() const;  // ticks since local midnight, about 18.2 a second
  LocalTime Now() const { return host_.Now(); }

  // ---- Input from the host ----
  // The host's events, in the order they happened. They reach the keyboard buffer, the
  // keyboard flags and the mouse driver in that order, each pass of a wait taking what has
  // come up to and including a button press: the program sees a press, with the pointer where
  // it was pressed, before whatever followed it.
  void QueueInput(const InputEvent& event);
  // Events queued and not yet taken by a pass.
  bool InputQueued() const { return !input_.empty(); }

  // ---- Keyboard buffer (BIOS interrupt 16h) ----
  bool KeyWaiting() const { return !keys_.empty(); }
  KeyStroke PeekKey() const { return keys_.empty() ? KeyStroke{} : keys_.front().key; }
  // The read the waiting key came in (0 when none is waiting).
  uint32_t PeekKeyRead() const { return keys_.empty() ? 0 : keys_.front().read; }
  KeyStroke ReadKey();  // waits for a key when none is waiting
  void FlushKeys() { keys_.clear(); }
  // Empties the buffer of the keys that came in host reads later than `read`: keys that came
  // with it, or before it, stay. Keys made on the machine (read 0) and every key when `read`
  // is 0 go, as with FlushKeys.
  void FlushKeysAfterRead(uint32_t read);
  // A key into the buffer; the Insert key toggles the Insert flag as the BIOS does.
  void PushKey(uint8_t character, uint8_t scan, bool wheel = false);

  // ---- Mouse driver ----
  MouseDriver mouse;
  // The pointer is at a pixel position with buttons held.
  void MouseInput(int16_t x, int16_t y, uint8_t buttons);

  // ---- Speaker ----
  void Sound(unsigned hertz);
  void NoSound() { Sound(0); }
  // A tone that stops by itself once `ms` milliseconds have passed, while the program goes
  // on: the first pass of a wait after that switches the speaker off (Sound or NoSound before
  // then takes over).
  void SoundFor(unsigned hertz, uint32_t ms);
  unsigned toneHertz = 0;

  // ---- Heap budget ----
  // The toolbox accounts the records it allocates; DOS answers with the largest free block.
  // By default the largest a 32-bit MaxAvail reports (a signed LongInt in DOS, so that no
  // reading of it goes negative): a Linux machine has more than DOS had, and the budget never
  // bites in real use. Tests set small budgets to reach the low-memory paths.
  uint32_t heapBudget = 0x7FFFFFFF;
  uint32_t heapUsed = 0;
  uint32_t MaxAvail() const { return heapUsed >= heapBudget ? 0 : heapBudget - heapUsed; }
  uint32_t MemAvail() const { return MaxAvail(); }
  bool Allocate(uint32_t bytes);  // false when the budget cannot meet it
  void Free(uint32_t bytes);
  // An allocation that cannot fail gracefully: run-time error 203 when the budget is out.
  void AllocateOrDie(uint32_t bytes);

  // ---- Program life ----
  std::vector<std::string> arguments;  // parameter 0 is the program's full path in DOS form
  // Where parameter 0 is left empty: works it out when it is first asked for, since naming the
  // program in DOS form reads every directory above it, which most runs never need.
  std::function<std::string()> programPath;
  int ParamCount() const { return arguments.empty() ? 0 : int(arguments.size()) - 1; }
  std::string ParamStr(int n);

  void AddExitRoutine(std::function<void()> routine) { exitRoutines_.push_back(std::move(routine)); }
  void RunExitRoutines();

  // Standard output of the program.
  void WriteStdout(std::string_view text) { host_.WriteStdout(text); }

  [[noreturn]] void EndProgram(int code);
  // "Runtime error n" on standard output, then the program ends with n.
  [[noreturn]] void RunError(int number);
  // A programming error in the use of the toolbox: the screen is cleared, one line goes to
  // standard output, and the program ends with exit code 0.
  [[noreturn]] void FatalToolboxError(std::string_view line);

  // ---- Waiting ----
  // Every pass of every wait loop calls this once: present the screen, then block until input
  // arrives or the next tick is due, and take the input in.
  void ReleaseTimeSlice(const char* waitingFor);
  // The same for a pass of a wait for the user, where nothing changes by itself: the host may
  // sleep until input arrives, the tick asked for with WakeBy comes, or the first tick of the
  // clock's next second begins (so a clock drawn on each pass turns within a tick of it). The
  // pass may span many ticks: a loop that counts time reads the ticks that have passed.
  void IdleTimeSlice(const char* waitingFor);
  // The coming idle pass ends by tick `tick` of the day at the latest (a time-out that is due
  // then); of several such requests the earliest holds. Each idle pass uses them up.
  void WakeBy(uint32_t tick);
  // Present the screen now (when a program ends or hands over).
  void Present() { host_.Present(*this); }
  // Waits for the end of the display's retrace: the host's current frame written and taken.
  void WaitRetraceEnd() { host_.WaitFrameEnd(*this); }

  // The number of rows the host offered at start-up; the BIOS value follows it.
  void ApplyCapabilities(const HostCapabilities& caps);

  // Run-time state of a platform module (the console window, the DOS layer's caches), made
  // with its defaults the first time a module asks on this machine, so that every program run
  // starts afresh and nothing is left over from an earlier one.
  // The DOS layer asks several times for every file it opens, so a kind of state finds its
  // slot by a number given to the kind once per process, not by hashing its type's name.
  template <class T>
  T& State() {
    static const size_t kind = NextStateKind();
    if (kind >= states_.size()) states_.resize(kind + 1);
    std::shared_ptr<void>& slot = states_[kind];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  Host& host_;
  std::deque<InputEvent> input_;  // from the host, not yet taken
  bool passEnded_ = false;        // this pass took a press or ended a hold: the rest waits
  bool keyEndsHold_ = false;      // HostCapabilities::keyEndsMouseHold
  std::deque<InputEvent> keys_;   // the keyboard buffer: Key events
  // A pass of a wait begins: it takes what earlier passes left in the queue.
  void BeginPass();
  void TakeInput();
  void Buffer(const InputEvent& key);
  std::vector<std::function<void()>> exitRoutines_;
  static size_t NextStateKind();
  std::vector<std::shared_ptr<void>> states_;
  bool toneTimed_ = false;  // the tone is SoundFor's: it stops at toneStartMicros_ + toneMicros_
  uint64_t toneStartMicros_ = 0, toneMicros_ = 0;
  void EndTimedTone();
  bool wakeAsked_ = false;
  uint32_t wakeTicksAhead_ = 0;  // from the tick the request was made at
  uint32_t wakeAskedAt_ = 0;
  // Ticks from tick `now` of the day until the wake asked for is due (0 once it is).
  uint32_t WakeTicksLeft(uint32_t now) const;
};

// The one machine of the running program. Tests install a fresh one for each case.
Machine& TheMachine();
void InstallMachine(Machine* machine);

// Runs a program body on a machine: installs it, runs the body, runs the exit routines on
// every way out (normal end, EndProgram, RunError, fatal toolbox errors), shuts the host
// down, and returns the exit code. `arguments[0]` is the program's DOS path, or empty with
// `programPath` to work it out when asked.
int RunProgram(Host& host, const std::vector<std::string>& arguments, int (*body)(),
               std::function<std::string()> programPath = {});

// The default VGA text-mode palette of the 64 DAC registers.
std::array<uint8_t, 64 * 3> DefaultPalette();

}  // namespace pc
