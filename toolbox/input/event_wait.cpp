#include "toolbox/input/event_wait.h"

#include "platform/machine.h"
#include "platform/timer_ticks.h"
#include "toolbox/input/mouse.h"

namespace kx {

int32_t SaverTimeout = 180;
bool SaverEnabled = true;
int32_t IdleCount = 0;
std::function<void()> SaverHook;
std::function<void()> IdleHook;
bool IdleHookEnabled = false;
bool IdleHookAuto = true;
std::string SaverMessage = "Press Any Key...";
bool SaverFade = true;

namespace {

// An idle count needs more than this many timer ticks.
constexpr int32_t kTicksPerIdleCount = 18;

// The two tick readings of the current wait: the tick of the last count, and now.
uint32_t lastCountTick = 0;
uint32_t nowTick = 0;

EventCode KeyCode(const pc::KeyStroke& key) {
  return key.character != 0 ? EventCode(key.character) : EventCode(key.scan << 8);
}

}  // namespace

void InitInput() {
  SaverTimeout = 180;
  IdleHook = nullptr;
  IdleHookEnabled = false;
  IdleHookAuto = true;
  SaverMessage = "Press Any Key...";
  SaverFade = true;
  // The screen saver puts itself here when it is linked in; until then idle time-outs pass.
  SaverHook = nullptr;
}

void ResetIdle() {
  IdleCount = 0;
  lastCountTick = nowTick = pc::TheMachine().Ticks();
}

void IdleTick() {
  if (!SaverEnabled) return;
  nowTick = pc::TheMachine().Ticks();
  // Counted across the counter's return to 0 at midnight; after the clock was set back the
  // count goes on from now. A pass may span many ticks: each count takes the ticks of one,
  // so none is lost.
  if (pc::TicksSince(lastCountTick, nowTick) < 0) lastCountTick = nowTick;
  while (pc::TicksSince(lastCountTick, nowTick) > kTicksPerIdleCount) {
    lastCountTick = (lastCountTick + kTicksPerIdleCount + 1) % pc::kTicksPerDay;
    ++IdleCount;
    if (IdleCount < SaverTimeout) continue;
    if (MousePresent) HideMouse();
    if (SaverHook) SaverHook();
    if (MousePresent) ShowMouse();
    ResetIdle();
    return;
  }
}

namespace {

// The tick at which the idle count reaches the time-out, for the wait to wake at.
uint32_t SaverDueTick() {
  int32_t counts = SaverTimeout > IdleCount ? SaverTimeout - IdleCount : 1;
  return lastCountTick + uint32_t(counts) * (kTicksPerIdleCount + 1);
}

void CountIdle() {
  PollMouse();
  if (MousePrevX != MouseX || MousePrevY != MouseY) ResetIdle();
  IdleTick();
}

// The end of a pass that found nothing: the host may sleep until input arrives, the saver's
// time-out is due or the clock's next second begins.
void IdlePass(const char* waitingFor) {
  auto& machine = pc::TheMachine();
  if (SaverEnabled) machine.WakeBy(SaverDueTick());
  machine.IdleTimeSlice(waitingFor);
}

}  // namespace

EventCode WaitForEvent(const char* waitingFor, const std::function<bool(EventCode& code)>& poll) {
  ResetIdle();
  SaverEnabled = SaverTimeout != 0;
  EventCode code = 0;
  bool done = false;
  while (!done) {
    CountIdle();
    done = poll(code);
    if (IdleHookEnabled && IdleHook) IdleHook();
    if (!done) IdlePass(waitingFor);
  }
  return code;
}

EventCode TakeKeyEvent(bool consumeKey) {
  auto& machine = pc::TheMachine();
  return consumeKey ? KeyCode(machine.ReadKey()) : PeekKeyCode();
}

bool RightButtonEvent(bool consumeKey, EventCode& code) {
  if (!RightButtonDown()) return false;
  code = kRightButtonEvent;
  if (consumeKey) WaitButtonRelease(1);
  return true;
}

EventCode WaitEvent(bool consumeKey, bool /*unusedFlag*/, bool mouseButtons, bool mouseMoves) {
  auto& machine = pc::TheMachine();
  return WaitForEvent("a key or mouse button (WaitEvent)", [&](EventCode& code) {
    if (machine.KeyWaiting()) {
      code = TakeKeyEvent(consumeKey);
      return true;
    }
    if (!MousePresent) return false;
    bool done = false;
    if (mouseButtons) {
      if (RightButtonEvent(consumeKey, code)) {
        done = true;
      } else if (LeftButtonDown()) {
        code = kLeftButtonEvent;
        done = true;
        if (consumeKey) WaitButtonRelease(0);
      }
    }
    if (mouseMoves && (MouseCol != MousePrevCol || MouseRow != MousePrevRow)) {
      if (MouseCol > MousePrevCol) {
        code = kRightEvent;
      } else if (MouseCol < MousePrevCol) {
        code = kLeftEvent;
      } else if (MouseRow < MousePrevRow) {
        code = kUpEvent;
      } else {
        code = kDownEvent;
      }
      done = true;
      PollMouse();  // the next movement is measured from here
    }
    return done;
  });
}

uint8_t WaitEventChar(bool consumeKey, bool unusedFlag, bool mouseButtons, bool mouseMoves,
                      bool& extended) {
  EventCode code = WaitEvent(consumeKey, unusedFlag, mouseButtons, mouseMoves);
  return EventByte(code, extended);
}

EventCode PeekKeyCode() {
  auto& machine = pc::TheMachine();
  if (!machine.KeyWaiting()) return 0;
  return KeyCode(machine.PeekKey());
}

void EnableIdleHook() {
  if (IdleHookAuto) IdleHookEnabled = true;
}

uint8_t ShiftFlags() { return pc::TheMachine().keyboardFlags; }
bool RightShiftDown() { return (ShiftFlags() & pc::kRightShiftFlag) != 0; }
bool LeftShiftDown() { return (ShiftFlags() & pc::kLeftShiftFlag) != 0; }
bool CtrlDown() { return (ShiftFlags() & pc::kCtrlFlag) != 0; }
// Read straight from the flags byte of the BIOS data area.
bool AltDown() { return (pc::TheMachine().keyboardFlags & pc::kAltFlag) != 0; }
bool InsertOn() { return (ShiftFlags() & pc::kInsertFlag) != 0; }

}  // namespace kx
