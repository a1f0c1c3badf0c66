#include "tests/support/test_machine.h"

namespace testing_support {

TestMachine::TestMachine() = default;

TestMachine::~TestMachine() {
  if (machine_) pc::InstallMachine(nullptr);
}

pc::Machine& TestMachine::Start() {
  machine_ = std::make_unique<pc::Machine>(host);
  pc::InstallMachine(machine_.get());
  return *machine_;
}

std::string TestMachine::Row(int row, int fromColumn, int toColumn) const {
  std::string s;
  for (int c = fromColumn; c <= toColumn; ++c) s += char(Char(c, row));
  return s;
}

// A cell outside the 80 x 50 buffer (row 0 above a window at the top) reads as 0.
uint8_t TestMachine::Attr(int column, int row) const {
  if (column < 1 || column > pc::kColumns || row < 1 || row > pc::kMaxRows) return 0;
  return machine_->video[size_t(((row - 1) * 80 + (column - 1)) * 2 + 1)];
}

uint8_t TestMachine::Char(int column, int row) const {
  if (column < 1 || column > pc::kColumns || row < 1 || row > pc::kMaxRows) return 0;
  return machine_->video[size_t(((row - 1) * 80 + (column - 1)) * 2)];
}

std::string TestMachine::Dump() const {
  std::string s;
  for (int r = 1; r <= machine_->rowsMinusOne + 1; ++r) s += Row(r) + "\n";
  return s;
}

}  // namespace testing_support
