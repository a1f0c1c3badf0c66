// Runs the whole editor on the headless host in a temporary directory: a key script in, the
// exit code, the screens the user saw and the files on disk out.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace veldrake_test {

using Screen = std::array<uint8_t, pc::kVideoBytes>;

// The headless host, keeping the screen as it was when each scripted key reached the program,
// and the last screen and cursor when the program ended.
class RecordingHost : public pc::HeadlessHost {
 public:
  void PollInput(pc::Machine& machine) override;
  void Shutdown(const pc::Machine& machine, const pc::ProgramEnd& end) override;

  std::vector<Screen> atKey;  // [k] = the screen when key k (0-based) was delivered
  Screen last{};
  pc::ProgramEnd end;
  int cursorColumn = 0, cursorRow = 0;  // 1-based, at the end
};

std::string Row(const Screen& screen, int row, int fromColumn = 1, int toColumn = 80);
uint8_t Attr(const Screen& screen, int column, int row);
std::string Dump(const Screen& screen);

// Scan codes of the Alt+letter short cuts and menu titles.
constexpr uint8_t kAltF = pc::LetterKeyScanCode('F'), kAltH = pc::LetterKeyScanCode('H'),
                  kAltN = pc::LetterKeyScanCode('N'), kAltQ = pc::LetterKeyScanCode('Q'),
                  kAltX = pc::LetterKeyScanCode('X');

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Alt+N, the name, F10: the codes form of the new (or existing) file opens.
  void NewFile(const std::string& name);
  // Typed into the current field, then Tab to the next.
  void Field(const std::string& text);
  // Keys reach the program a few ticks apart, as a typist's do: a key pressed while a box
  // beeps would be flushed with the beep.
  void KeyPair(uint8_t character, uint8_t scan);
  void Key(uint8_t scan) { KeyPair(0, scan); }
  void Type(const std::string& text);
  // A left click on a cell, at the pace of the keys.
  void Click(int column, int row);
  void Esc() { KeyPair(27, pc::scan::Esc); }
  void Tab() { KeyPair(9, pc::scan::Tab); }
  // Runs the editor over the script; fails the test when the script runs out first.
  int Run();
  // The next `count` DOS operations of kind `op` of the next Run fail with `error`.
  void FailNext(dos::Op op, int error, int count = 1) { faults.push_back({op, error, count}); }

  std::string PathOf(const std::string& name) const { return directory + "/" + name; }
  std::vector<uint8_t> ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  bool FileExists(const std::string& name) const;
  // The screen when key k was delivered, counting from the end of the script (-1 the last).
  const Screen& AtKey(int k) const;

  RecordingHost host;
  struct Fault {
    dos::Op op;
    int error, count;
  };
  std::vector<Fault> faults;   // armed on the machine of the next Run, then gone
  // The machine of DOS calls a test makes itself, outside a run of the program.
  testing_support::TestMachine outsideRuns;
  static int ArmFaultsAndRun();
  uint32_t nextKeyTick = 0;
  std::string directory;
  std::unique_ptr<testing_support::TempDirectory> temp;
  std::string previousDirectory;
};

// A code field of the record at `offset`: its length byte and that many bytes.
std::string FieldAt(const std::vector<uint8_t>& record, size_t offset);

}  // namespace veldrake_test
