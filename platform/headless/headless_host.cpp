/*
 * Runs a program without a screen or a user, on a clock that moves only when told to. The script
 * methods append actions to a queue; PollInput takes the front one once it is due and hands it to
 * the machine as an event. When nothing is due, WaitForInputOrTick moves the clock one tick, which
 * is how actions set for a later tick come due. A wait delivers no input itself, so the program
 * has to poll again after it.
 */
#include "platform/headless/headless_host.h"

#include <chrono>
#include <ctime>

#include "platform/cp437.h"
#include "platform/timer_ticks.h"

namespace pc {

HeadlessHost::HeadlessHost() { SetClock(2026, 12, 22, 10, 0, 0); }

void HeadlessHost::SetClock(int year, int month, int day, int hour, int minute, int second) {
  year_ = year;
  month_ = month;
  day_ = day;
  startMicros_ = (uint64_t(hour) * 3600 + uint64_t(minute) * 60 + uint64_t(second)) * 1000000ull;
  // Due counts ticks from this zero, so setting the clock again also restarts the count for
  // actions still queued.
  micros_ = 0;
}

void HeadlessHost::SetClock(time_t when) {
  tm local{};
  localtime_r(&when, &local);
  SetClock(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec);
}

LocalTime HeadlessHost::Now() const {
  namespace chrono = std::chrono;
  uint64_t total = startMicros_ + micros_;
  uint64_t days = total / 86400000000ull;
  uint64_t ofDay = total % 86400000000ull;
  // Calendar arithmetic alone, with months and days past their ends carried over: the C
  // library's would read the time zone first, which a clock of its own has no use for.
  const chrono::year_month month =
      chrono::year(year_) / chrono::January + chrono::months(month_ - 1);
  // Started at 23:59:59 on 31 December 2026, two seconds later `days` is 1 and `ofDay` 1000000: 31
  // - 1 + 1 days past 1 December give 1 January 2027, 00:00:01.
  const chrono::sys_days date = chrono::sys_days(month / 1) + chrono::days(day_ - 1 + int(days));
  const chrono::year_month_day ymd(date);
  LocalTime t;
  t.year = int(ymd.year());
  t.month = int(unsigned(ymd.month()));
  t.day = int(unsigned(ymd.day()));
  t.dayOfWeek = int(chrono::weekday(date).c_encoding());
  t.microsOfDay = ofDay;
  uint64_t seconds = ofDay / 1000000ull;
  t.hour = int(seconds / 3600);
  t.minute = int(seconds / 60 % 60);
  t.second = int(seconds % 60);
  t.hundredths = int(ofDay / 10000ull % 100);
  return t;
}

void HeadlessHost::AdvanceTicks(uint32_t ticks) {
  // Step to the start of the next tick each time, so that every tick is seen.
  for (uint32_t i = 0; i < ticks; ++i) {
    micros_ += MicrosToNextTick(startMicros_ + micros_);
  }
}

void HeadlessHost::Key(uint8_t character, uint8_t scanCode, uint32_t atTick) {
  script_.push_back({.kind = Action::Kind::Key, .key = {character, scanCode}, .atTick = atTick});
}

void HeadlessHost::Type(const std::string& text) {
  for (char c : text) Key(uint8_t(c), ScanCodeOfCharacter(uint8_t(c)));
}

void HeadlessHost::Extended(uint8_t scanCode) { Key(0, scanCode); }

void HeadlessHost::MoveTo(int column, int row, uint32_t atTick) {
  script_.push_back({.kind = Action::Kind::Move, .column = column, .row = row, .atTick = atTick});
}

void HeadlessHost::Press(int button, uint32_t atTick) {
  script_.push_back(
      {.kind = Action::Kind::Press, .buttons = uint8_t(1 << button), .atTick = atTick});
}

void HeadlessHost::Release(int button, uint32_t atTick) {
  script_.push_back(
      {.kind = Action::Kind::Release, .buttons = uint8_t(1 << button), .atTick = atTick});
}

void HeadlessHost::Click(int column, int row, int button) {
  MoveTo(column, row);
  Press(button);
  Release(button);
}

void HeadlessHost::Wheel(bool down, uint32_t atTick) {
  script_.push_back({.kind = Action::Kind::Key, .key = {0, down ? scan::Down : scan::Up, true},
                     .atTick = atTick});
}

void HeadlessHost::ShiftState(uint8_t flags, uint32_t atTick) {
  script_.push_back({.kind = Action::Kind::Shift, .shiftFlags = flags, .atTick = atTick});
}

void HeadlessHost::KeysInOneRead(const std::vector<KeyStroke>& keys, uint32_t atTick) {
  // Only the first key starts a read and is tested by Due; PollInput takes the marked ones along
  // with it, even though a key is then already waiting.
  for (size_t i = 0; i < keys.size(); ++i)
    script_.push_back({.kind = Action::Kind::Key, .key = keys[i], .atTick = atTick,
                       .sameRead = i > 0});
}

bool HeadlessHost::Due(const Action& action, const Machine& machine) const {
  // Only the front of the queue is tested, so a late action also holds back those behind it,
  // whatever their ticks.
  if (TickAtMicros(micros_) < action.atTick) return false;
  // A key waits until the program has taken the one before, as a typist would.
  if (action.kind == Action::Kind::Key) return !machine.KeyWaiting();
  return true;
}

InputEvent HeadlessHost::EventOf(const Action& action) {
  InputEvent event;
  event.read = action.sameRead ? reads_ : ++reads_;
  switch (action.kind) {
    case Action::Kind::Key:
      event.kind = InputEvent::Kind::Key;
      event.key = action.key;
      return event;
    case Action::Kind::Move:
      pointerColumn_ = action.column;
      pointerRow_ = action.row;
      break;
    case Action::Kind::Press:
      buttons_ |= action.buttons;
      break;
    case Action::Kind::Release:
      // Clears one bit and keeps the other button held: 3 with button 0 released leaves 2.
      buttons_ &= uint8_t(~action.buttons);
      break;
    case Action::Kind::Shift:
      event.kind = InputEvent::Kind::Shift;
      event.shiftFlags = action.shiftFlags;
      return event;
  }
  // Moves, presses and releases all report the whole pointer state, so a move between a press and
  // its release arrives as a drag.
  event.kind = InputEvent::Kind::Mouse;
  event.column = pointerColumn_;
  event.row = pointerRow_;
  event.buttons = buttons_;
  return event;
}

void HeadlessHost::Present(const Machine& machine) {
  ++presents;
  // The count already includes this frame when the callback runs.
  if (onPresent) onPresent(machine);
}

void HeadlessHost::WriteStdout(std::string_view bytes) { stdout_ += Cp437OutputToUtf8(bytes); }

void HeadlessHost::PollInput(Machine& machine) {
  if (script_.empty() || !Due(script_.front(), machine)) return;
  do {
    machine.QueueInput(EventOf(script_.front()));
    script_.pop_front();
  } while (!script_.empty() && script_.front().sameRead);
  stalledTicks_ = 0;
}

void HeadlessHost::WaitForInputOrTick(Machine& machine, const char* waitingFor, uint32_t ticks) {
  lastWaitTicks = ticks;
  // Time stands still while an action is due, so the next poll delivers it at the current tick.
  if (!script_.empty() && Due(script_.front(), machine)) return;
  // Idle waits count only once the script is empty, and PollInput resets the count on delivery;
  // with a limit of 20000 the 20001st throws.
  if (script_.empty() && ++stalledTicks_ > stallLimitTicks) {
    throw ScriptExhausted(std::string("the input script ran out while the program waited for ") +
                          (waitingFor ? waitingFor : "input"));
  }
  AdvanceTicks(1);
}

}  // namespace pc
