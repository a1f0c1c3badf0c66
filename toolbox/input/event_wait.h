// The toolbox's central wait: keyboard and mouse merged into one EventCode, with idle counting
// that runs the screen saver at the idle time-out and an idle hook called on every pass. Also
// the keyboard shift-state queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/keyboard_layout.h"

namespace kx {

// A character code (high byte 0), or a scan code x 256 for a key without a character, or a
// mouse button.
using EventCode = uint16_t;
// The mouse buttons take the high byte of the event word as keys without a character do.
constexpr uint8_t kRightButtonCode = 0x1C, kLeftButtonCode = 0x1D;
constexpr EventCode KeyEvent(uint8_t scan) { return EventCode(scan << 8); }
constexpr EventCode kRightButtonEvent = KeyEvent(kRightButtonCode);
constexpr EventCode kLeftButtonEvent = KeyEvent(kLeftButtonCode);
constexpr EventCode kUpEvent = KeyEvent(pc::scan::Up), kDownEvent = KeyEvent(pc::scan::Down),
                    kLeftEvent = KeyEvent(pc::scan::Left), kRightEvent = KeyEvent(pc::scan::Right);

constexpr std::size_t kSaverMessageMax = 80;

// An event a wait took: its code, which is what the behaviour computes with, and the cell of
// the pointer with it (for a click whose release was awaited, where the button was let go).
struct TakenEvent {
  EventCode code = 0;
  int16_t column = 1, row = 1;
  // The host read a key came in (0 for a mouse button or a key made on the machine).
  uint32_t read = 0;
  bool keyLeft = false;  // a key only looked at: still in the buffer
};

// The idle state of a run, shared by every wait loop of the toolbox.
struct EventWaitState {
  // Idle counts (each at least 19 timer ticks) until the saver runs; 0 switches the saver off.
  int32_t SaverTimeout = 180;
  // Set at the start of every wait to (SaverTimeout != 0).
  bool SaverEnabled = true;
  // Idle counts so far in the current wait.
  int32_t IdleCount = 0;
  // Called when IdleCount reaches SaverTimeout; empty does nothing. StartToolbox puts the
  // screen saver here.
  std::function<void()> SaverHook;
  // Called once per pass of a wait loop while IdleHookEnabled; empty is none. A program puts
  // its clock (ShowClock) here.
  std::function<void()> IdleHook;
  bool IdleHookEnabled = false;
  // Lets EnableIdleHook switch the idle hook on.
  bool IdleHookAuto = true;
  // Settings of the screen saver.
  std::string SaverMessage = "Press Any Key...";  // the crawling text, at most kSaverMessageMax
  bool SaverFade = true;                          // fade the palette out first, on a VGA
  // The two tick readings of the current wait: the tick of the last count, and now.
  uint32_t lastCountTick = 0;
  uint32_t nowTick = 0;
  // What the last wait for an event took.
  TakenEvent Taken;
};
EventWaitState& EventWait();
// The event the last WaitEvent or WaitWindowEvent took, with its cell.
inline const TakenEvent& LastEvent() { return EventWait().Taken; }

// Idle machinery for every wait loop: ResetIdle at the start of a wait and on every pointer
// movement, IdleTick once per pass.
void ResetIdle();
void IdleTick();

// The loop every wait for the user shares. Each pass counts idle time (and runs the saver when
// it is due), asks `poll` for an event, which returns true once it has set `event`, runs the
// idle hook and, while no event came, sleeps. Keeps the event as LastEvent and returns its code.
// The caller's poll, called where it stands: a wait is entered on every key, and a copy of the
// poll would be made on the heap each time.
class EventPoll {
 public:
  template <class Poll>
  EventPoll(const Poll& poll)  // implicit: made from the lambda a caller passes
      : poll_(&poll), call_([](const void* p, TakenEvent& event) {
          return (*static_cast<const Poll*>(p))(event);
        }) {}
  bool operator()(TakenEvent& event) const { return call_(poll_, event); }

 private:
  const void* poll_;
  bool (*call_)(const void*, TakenEvent&);
};
EventCode WaitForEvent(const char* waitingFor, EventPoll poll);
// The key waiting in the buffer as an event: taken out when consumeKey, else left there.
TakenEvent TakeKeyEvent(bool consumeKey);
// True when the right button is down: `event` becomes its event, and when consumeKey the
// release is awaited.
bool RightButtonEvent(bool consumeKey, TakenEvent& event);

// Waits for a key or (when mouseButtons) a mouse button. consumeKey false leaves the key in the
// buffer and does not wait for a button's release. mouseMoves turns pointer movement by a cell
// into cursor-key codes.
EventCode WaitEvent(bool consumeKey, bool mouseButtons, bool mouseMoves);
// An event as a byte: the low byte when non-zero (extended false), else the high byte
// (extended true).
constexpr uint8_t EventByte(EventCode code, bool& extended) {
  extended = (code & 0xFF) == 0;
  return uint8_t(extended ? code >> 8 : code & 0xFF);
}
// WaitEvent as a byte, by EventByte.
uint8_t WaitEventChar(bool consumeKey, bool mouseButtons, bool mouseMoves, bool& extended);
// The key waiting in the buffer, not removed: 0 when none, else the character when non-zero,
// else scan code x 256.
EventCode PeekKeyCode();

// Switches the idle hook on when IdleHookAuto allows it.
void EnableIdleHook();

// ---- Shift state ----
uint8_t ShiftFlags();
bool RightShiftDown();
bool LeftShiftDown();
bool CtrlDown();
bool AltDown();
bool InsertOn();

}  // namespace kx
