/*
 * Builds a machine on the test's host, installs it globally, and reads its video memory back; the
 * readers dereference the machine, so Start must come first.
 */
#include "tests/support/test_machine.h"

#include "tests/support/screen_copy.h"

namespace testing_support {

TestMachine::TestMachine() = default;

TestMachine::~TestMachine() {
  // Uninstalls before the member is destroyed, so the global never points to a freed machine.
  if (machine_) pc::InstallMachine(nullptr);
}

pc::Machine& TestMachine::Start() {
  machine_ = std::make_unique<pc::Machine>(host);
  pc::InstallMachine(machine_.get());
  return *machine_;
}

std::string TestMachine::Row(int row, int fromColumn, int toColumn) const {
  return RowText(machine_->video, row, fromColumn, toColumn);
}

uint8_t TestMachine::Attr(int column, int row) const { return CellByte(machine_->video, column, row, 1); }

uint8_t TestMachine::Char(int column, int row) const { return CellByte(machine_->video, column, row, 0); }

std::string TestMachine::Dump() const {
  std::string s;
  for (int r = 1; r <= machine_->rowsMinusOne + 1; ++r) s += Row(r) + "\n";
  return s;
}

}  // namespace testing_support
