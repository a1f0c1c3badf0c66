/*
 * Judges what a process is doing from its files in /proc and the unread count of its terminal.
 * Each helper takes one momentary look and reports failure by its return value. WaitUntilIdle
 * combines them under PollUntil and demands that they agree for a while, since one look may catch
 * a pause between two steps.
 */
#include "tests/support/process_watch.h"

#include <sys/ioctl.h>
#include <sys/syscall.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(20);
// Longer than the 50 ms a terminal program waits after a lone Esc, with room to spare.
constexpr auto kSteady = std::chrono::milliseconds(150);

}  // namespace

bool ProcessStatus(int pid, char& state, int& parent) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // In "7 (a) b) S 1" only the last parenthesis ends the name, leaving " S 1" to parse.
  const size_t close = line.rfind(')');   // the command name may hold anything
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  return bool(rest >> state >> parent);
}

bool PollUntil(const std::function<bool()>& ready, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // Looking before checking the time gives even a zero deadline one look, and counts a condition
    // met during the last sleep.
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kLookEvery);
  }
}

long long BytesRead(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string field;
  long long value = -1;
  while (in >> field >> value) {
    if (field == "rchar:") return value;
  }
  return -1;
}

bool WaitsForInput(int pid) {
  char state = 0;
  int parent = 0;
  if (!ProcessStatus(pid, state, parent) || state != 'S') return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return true;
  // Some architectures lack the plain poll and select calls, hence the guards.
  for (long waiting : {
#ifdef SYS_poll
           long(SYS_poll),
#endif
#ifdef SYS_select
           long(SYS_select),
#endif
           long(SYS_ppoll), long(SYS_pselect6)}) {
    if (number == waiting) return true;
  }
  return false;
}

bool WaitsToWrite(int pid, int fd) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string first;  // the call's first argument, in hexadecimal
  if (!(in >> number >> first) || number != SYS_write) return false;
  // Base 16 accepts the 0x prefix, so "0x2" matches descriptor 2.
  return std::stol(first, nullptr, 16) == fd;
}

bool WaitUntilIdle(int pid, int tty, long long bytesRead,
                   const std::function<void()>& meanwhile) {
  using Clock = std::chrono::steady_clock;
  // The maximum time point means "not idle at the last look".
  auto steadySince = Clock::time_point::max();
  return PollUntil([&] {
    // Runs before the checks, so a program blocked on full output can move on.
    if (meanwhile) meanwhile();
    int unread = -1;
    const bool idle = (bytesRead < 0 || BytesRead(pid) >= bytesRead) &&
                      ioctl(tty, FIONREAD, &unread) == 0 && unread == 0 && WaitsForInput(pid);
    const auto now = Clock::now();
    if (!idle) {
      steadySince = Clock::time_point::max();
      return false;
    }
    // Idle first seen at 100 ms succeeds at the first look from 250 ms on; one busy look between
    // restarts the count.
    if (steadySince == Clock::time_point::max()) steadySince = now;
    return now - steadySince >= kSteady;
  });
}

}  // namespace testing_support
