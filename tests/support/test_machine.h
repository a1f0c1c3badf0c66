// A fresh headless machine for one test: the host, the machine, installed for the test's life.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"

namespace testing_support {

// Ticks from reading `from` of the BIOS counter on to reading `to`: the counter restarts at
// midnight, so a later reading may be the smaller one.
inline uint32_t TicksBetween(uint32_t from, uint32_t to) {
  return to >= from ? to - from : to + pc::kTicksPerDay - from;
}

class TestMachine {
 public:
  // The host's capabilities can be changed before Start(); Start() makes the machine.
  TestMachine();
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  pc::HeadlessHost host;
  pc::Machine& Start();
  pc::Machine& machine() { return *machine_; }

  // Read-back of the screen: characters of a row (1-based, columns from..to), one cell's
  // attribute and character.
  std::string Row(int row, int fromColumn = 1, int toColumn = 80) const;
  uint8_t Attr(int column, int row) const;
  uint8_t Char(int column, int row) const;
  // The whole screen as text, one line a row (for failure messages).
  std::string Dump() const;

 private:
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace testing_support
