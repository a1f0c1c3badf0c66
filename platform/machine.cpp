/*
 * Keeps the PC's state in memory and lets the host do whatever is real: waiting, sound, screen and
 * output. Host events enter through QueueInput and move from there to the key buffer, keyboard
 * flags or mouse until a button press ends the pass. A wait presents the screen, blocks in the
 * host, begins a new pass and then polls, so events left over go in before newer ones. Programs
 * end by throwing ProgramExit, which RunProgram catches before it runs the exit routines and shuts
 * the host down.
 */
#include "platform/machine.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/console_window.h"
#include "platform/timer_ticks.h"

namespace pc {

// The counter is shared by all machines, so a kind of state has the same slot number on each;
// being atomic, it gives two threads different numbers.
size_t Machine::NextStateKind() {
  static std::atomic<size_t> next{0};
  return next++;
}

namespace {
Machine* g_machine = nullptr;
}

Machine& TheMachine() { return *g_machine; }
void InstallMachine(Machine* machine) { g_machine = machine; }

std::array<uint8_t, 64 * 3> DefaultPalette() {
  // Register bits: 0 blue, 1 green, 2 red at two thirds; 3 blue, 4 green, 5 red at one third.
  std::array<uint8_t, 64 * 3> p{};
  for (int reg = 0; reg < 64; ++reg) {
    auto level = [reg](int high, int low) {
      // Register 20 has bits 2 and 4 set, which gives red 42, green 21 and blue 0: the brown of
      // text colour 6.
      return uint8_t(((reg >> high) & 1) * 42 + ((reg >> low) & 1) * 21);
    };
    p[reg * 3 + 0] = level(2, 5);
    p[reg * 3 + 1] = level(1, 4);
    p[reg * 3 + 2] = level(0, 3);
  }
  return p;
}

Machine::Machine(Host& host) : host_(host) {
  palette = DefaultPalette();
  for (int i = 0; i < kVideoBytes; i += 2) {
    video[i] = ' ';
    video[i + 1] = 0x07;
  }
  ApplyCapabilities(host.Capabilities());
}

void Machine::ApplyCapabilities(const HostCapabilities& caps) {
  // The upper bound keeps the screen inside the video array, which holds 50 rows; a host that
  // reports 0 rows gets 25.
  int rows = caps.rows < 25 ? 25 : caps.rows > kMaxRows ? kMaxRows : caps.rows;
  rowsMinusOne = uint8_t(rows - 1);
  crtPort = caps.monochrome ? kMonoCrtPort : kColourCrtPort;
  videoMode = caps.monochrome ? 7 : 3;
  cursorShape = caps.monochrome ? 0x0B0C : 0x0607;
  mouse.installed = caps.mouse;
  keyEndsHold_ = caps.keyEndsMouseHold;
  vga = caps.vga;
  vesa = caps.vesa;
}

void Machine::ReadDacRegisters(int first, int count, uint8_t* rgb) const {
  if (!vga) return;
  for (int i = 0; i < count; ++i) {
    int reg = first + i;
    // A skipped register still uses up its three bytes: from register 62 with a count of 4, the
    // first six bytes are filled and the last six stay as the caller left them.
    if (reg < 0 || reg >= 64) continue;
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = palette[size_t(reg * 3 + c)];
  }
}

void Machine::SetDacRegisters(int first, int count, const uint8_t* rgb) {
  if (!vga) return;
  for (int i = 0; i < count; ++i) {
    int reg = first + i;
    if (reg < 0 || reg >= 64) continue;
    // The DAC keeps six bits of each component.
    for (int c = 0; c < 3; ++c) palette[size_t(reg * 3 + c)] = uint8_t(rgb[i * 3 + c] & 63);
  }
}

uint32_t Machine::Ticks() const {
  return uint32_t(TickAtMicros(host_.Now().microsOfDay) % kTicksPerDay);
}

KeyStroke Machine::ReadKey() {
  while (keys_.empty()) IdleTimeSlice("a key (keyboard read)");
  KeyStroke k = keys_.front().key;
  keys_.pop_front();
  return k;
}

void Machine::FlushKeysAfterRead(uint32_t read) {
  std::erase_if(keys_, [read](const InputEvent& key) {
    return read == 0 || key.read == 0 || key.read > read;
  });
}

void Machine::PushKey(uint8_t character, uint8_t scan, bool wheel) {
  InputEvent key;
  key.key = {character, scan, wheel};
  Buffer(key);
}

void Machine::Buffer(const InputEvent& key) {
  // Only the key without a character toggles the flag; a character reported with the same scan
  // code leaves it alone.
  if (key.key.scan == scan::Insert && key.key.character == 0) keyboardFlags ^= kInsertFlag;
  keys_.push_back(key);
}

void Machine::QueueInput(const InputEvent& event) {
  input_.push_back(event);
  TakeInput();
}

void Machine::BeginPass() {
  EndTimedTone();
  passEnded_ = false;
  TakeInput();
}

void Machine::TakeInput() {
  while (!passEnded_ && !input_.empty()) {
    const InputEvent& event = input_.front();
    switch (event.kind) {
      case InputEvent::Kind::Key:
        // The key stays at the front of the queue. The next pass finds no button held and buffers
        // it.
        if (keyEndsHold_ && mouse.buttons != 0 && !event.key.wheel) {
          // The release was lost: the key ends the hold as a release would. The key itself
          // comes in the next pass, so that whatever the program empties from the keyboard
          // after the click does not take the key along.
          MouseInput(mouse.x, mouse.y, 0);
          passEnded_ = true;
          return;
        }
        Buffer(event);
        break;
      case InputEvent::Kind::Mouse: {
        // Only a button that was up and is now down counts: going from 1 to 3 is a press, while a
        // move or a release lets the pass go on. This must be worked out before MouseInput
        // overwrites the old buttons.
        const bool press = (event.buttons & ~mouse.buttons & 3) != 0;
        MouseInput(int16_t((event.column - 1) * 8), int16_t((event.row - 1) * 8), event.buttons);
        passEnded_ = press;
        break;
      }
      case InputEvent::Kind::Shift:
        // The high four bits, the Insert flag among them, are the machine's own and survive the
        // host's report.
        keyboardFlags = uint8_t((keyboardFlags & 0xF0) | (event.shiftFlags & 0x0F));
        break;
    }
    input_.pop_front();
  }
}

void Machine::MouseInput(int16_t x, int16_t y, uint8_t buttons) {
  if (!mouse.installed) return;
  // Releases are found by comparing with the old buttons, so they are counted before the new state
  // is stored.
  for (int b = 0; b < 2; ++b) {
    uint8_t bit = uint8_t(1 << b);
    if ((mouse.buttons & bit) && !(buttons & bit)) {
      mouse.releases[b].count++;
      mouse.releases[b].x = x;
      mouse.releases[b].y = y;
    }
  }
  mouse.x = x;
  mouse.y = y;
  mouse.buttons = buttons & 3;
  mouse.positionReported = true;
}

void Machine::Sound(unsigned hertz) {
  toneTimed_ = false;
  toneHertz = hertz;
  host_.Tone(*this, hertz);
}

void Machine::SoundFor(unsigned hertz, uint32_t ms) {
  // Sound clears toneTimed_, so the timing is set after it. A tone of 0 Hz is silence and needs no
  // end.
  Sound(hertz);
  toneTimed_ = hertz != 0;
  toneStartMicros_ = Now().microsOfDay;
  toneMicros_ = uint64_t(ms) * 1000;
  EndTimedTone();  // the wait that comes next ends in time to stop it
}

void Machine::EndTimedTone() {
  if (!toneTimed_) return;
  constexpr uint64_t kMicrosPerDay = 86400 * kMicrosPerSecond;
  const uint64_t now = Now().microsOfDay;
  // Across midnight too; a clock set back ends the tone rather than stretch it.
  const uint64_t elapsed =
      now >= toneStartMicros_ ? now - toneStartMicros_ : now + kMicrosPerDay - toneStartMicros_;
  if (elapsed >= toneMicros_ || elapsed > kMicrosPerDay / 2) {
    Sound(0);
  } else {
    // The tone may end partway through a tick, so the wake is for the tick after. An idle pass
    // uses the request up, so each check that finds the tone still sounding asks again.
    WakeBy(uint32_t((TickAtMicros(toneStartMicros_ + toneMicros_) + 1) % kTicksPerDay));
  }
}

bool Machine::Allocate(uint32_t bytes) {
  // Comparing with what is left, rather than adding first, keeps the sum from wrapping round.
  if (bytes > MaxAvail()) return false;
  heapUsed += bytes;
  return true;
}

void Machine::Free(uint32_t bytes) { heapUsed = bytes > heapUsed ? 0 : heapUsed - bytes; }

void Machine::AllocateOrDie(uint32_t bytes) {
  if (!Allocate(bytes)) RunError(203);
}

std::string Machine::ParamStr(int n) {
  if (n < 0 || n >= int(arguments.size())) return {};
  // The path is worked out at most once: its function is dropped after the first call, and the
  // result stays in the arguments.
  if (n == 0 && arguments[0].empty() && programPath) {
    arguments[0] = programPath();
    programPath = nullptr;
  }
  return arguments[size_t(n)];
}

void Machine::RunExitRoutines() {
  // Reverse order of registration; a routine may register no further ones.
  while (!exitRoutines_.empty()) {
    // The routine leaves the list before it runs, so one that ends the program is not called a
    // second time.
    auto routine = std::move(exitRoutines_.back());
    exitRoutines_.pop_back();
    routine();
  }
}

void Machine::EndProgram(int code) { throw ProgramExit{code}; }

void Machine::RunError(int number) {
  WriteStdout("Runtime error " + std::to_string(number) + "\r\n");
  throw ProgramExit{number};
}

void Machine::FatalToolboxError(std::string_view line) {
  for (int i = 0; i < kVideoBytes; i += 2) {
    video[i] = ' ';
    video[i + 1] = 0x07;
  }
  cursorColumn = 0;
  cursorRow = 0;
  std::string text(line);
  text += "\r\n";
  WriteStdout(text);
  throw ProgramExit{0};
}

void Machine::ReleaseTimeSlice(const char* waitingFor) {
  host_.Present(*this);
  host_.WaitForInputOrTick(*this, waitingFor, 1);
  // This comes before polling: it clears passEnded_ and takes older events, which keeps the order
  // in which they happened.
  BeginPass();
  host_.PollInput(*this);
}

void Machine::WakeBy(uint32_t tick) {
  uint32_t now = Ticks();
  // Across midnight too: a tick behind now is past.
  uint32_t ahead = uint32_t(std::max(TicksSince(now, tick), 0));
  // With tick 110 asked for at tick 100, a request for 105 replaces it and one for 120 is ignored.
  if (wakeAsked_ && WakeTicksLeft(now) <= ahead) return;
  wakeAsked_ = true;
  wakeAskedAt_ = now;
  wakeTicksAhead_ = ahead;
}

uint32_t Machine::WakeTicksLeft(uint32_t now) const {
  // A clock set back since the request wakes at once, as one that passed it does.
  const int32_t elapsed = TicksSince(wakeAskedAt_, now);
  return elapsed >= 0 && wakeTicksAhead_ > uint32_t(elapsed) ? wakeTicksAhead_ - uint32_t(elapsed)
                                                              : 0;
}

void Machine::IdleTimeSlice(const char* waitingFor) {
  const uint64_t micros = host_.Now().microsOfDay;
  const uint64_t tick = TickAtMicros(micros);
  const uint64_t nextSecond = (micros / kMicrosPerSecond + 1) * kMicrosPerSecond;
  // Counts up to the first tick that begins in the next second. At 1.5 seconds past midnight the
  // tick is 27 and the last one begun in this second is 36, so the wait is 10 ticks.
  uint64_t ticks = TickAtMicros(nextSecond - 1) + 1 - tick;
  if (wakeAsked_) {
    const uint32_t left = WakeTicksLeft(uint32_t(tick % kTicksPerDay));
    // A wake that is already due still waits for one tick, so the host is never asked for a wait
    // of none.
    ticks = std::min<uint64_t>(ticks, std::max<uint32_t>(left, 1));
    wakeAsked_ = false;
  }
  host_.Present(*this);
  host_.WaitForInputOrTick(*this, waitingFor, uint32_t(ticks));
  BeginPass();
  host_.PollInput(*this);
}

int RunProgram(Host& host, const std::vector<std::string>& arguments, int (*body)(),
               std::function<std::string()> programPath) {
  Machine machine(host);
  machine.arguments = arguments;
  machine.programPath = std::move(programPath);
  Machine* previous = g_machine;
  InstallMachine(&machine);
  // Declared after the machine and so destroyed before it: the global pointer goes back to the
  // previous machine while this one still exists, even when another exception passes through.
  struct Uninstall {
    Machine* previous;
    ~Uninstall() { InstallMachine(previous); }
  } uninstall{previous};
  int code = 0;
  ProgramEnd end;
  try {
    code = body();
    end.normal = true;
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  // The routines run with the machine still installed and the host still up, so they can use both.
  try {
    machine.RunExitRoutines();
  } catch (const ProgramExit&) {
    // An exit routine that ends the program again changes nothing.
  }
  end.clearedAttribute = TextAttr();
  host.Shutdown(machine, end);
  return code;
}

}  // namespace pc
