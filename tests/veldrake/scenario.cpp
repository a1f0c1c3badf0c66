/*
 * Plays a scripted session of the editor and keeps what it showed. The input helpers queue keys
 * and clicks on the host, spaced out by one shared tick count, and nothing runs until Run starts
 * the program on them. Faults wait in the scenario until that start. The screens recorded at the
 * keys and at shutdown stay in the host for the test to read afterwards.
 */
#include "tests/veldrake/scenario.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dos/dos.h"
#include "tests/support/screen_copy.h"
#include "veldrake/veldrake_main.h"

namespace veldrake_test {

void RecordingHost::PollInput(pc::Machine& machine) {
  bool keyBefore = machine.KeyWaiting();
  HeadlessHost::PollInput(machine);
  // Only a change from no key to a waiting key is recorded, so a key still unread at the next poll
  // adds no second screen.
  if (!keyBefore && machine.KeyWaiting()) atKey.push_back(machine.video);
}

void RecordingHost::Shutdown(const pc::Machine& machine, const pc::ProgramEnd& programEnd) {
  last = machine.video;
  end = programEnd;
  cursorColumn = machine.cursorColumn + 1;
  cursorRow = machine.cursorRow + 1;
}

std::string Row(const Screen& screen, int row, int fromColumn, int toColumn) {
  return testing_support::RowText(screen, row, fromColumn, toColumn);
}

uint8_t Attr(const Screen& screen, int column, int row) {
  return testing_support::CellByte(screen, column, row, 1);
}

std::string Dump(const Screen& screen) {
  std::string text;
  for (int r = 1; r <= 25; ++r) text += Row(screen, r) + "\n";
  return text;
}

void Scenario::SetUp() {
  temp = std::make_unique<testing_support::TempDirectory>();
  directory = temp->path();
  previousDirectory = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  outsideRuns.Start();
  host.caps.mouse = true;
}

void Scenario::TearDown() {
  // The process leaves the scratch directory before it is removed, so it does not stand in a
  // deleted one.
  std::filesystem::current_path(previousDirectory);
  temp.reset();
}

void Scenario::KeyPair(uint8_t character, uint8_t scan) {
  nextKeyTick += 4;
  host.Key(character, scan, nextKeyTick);
}

void Scenario::Type(const std::string& text) {
  for (char c : text) KeyPair(uint8_t(c), pc::ScanCodeOfCharacter(uint8_t(c)));
}

void Scenario::Click(int column, int row) {
  // After a first key at tick 4, a click presses at 8 and releases at 9, and the next key comes at
  // 12.
  nextKeyTick += 4;
  host.MoveTo(column, row, nextKeyTick);
  host.Press(0, nextKeyTick);
  host.Release(0, nextKeyTick + 1);
}

void Scenario::NewFile(const std::string& name) {
  Key(kAltN);
  Type(name);
  Key(pc::scan::F10);
}

void Scenario::Field(const std::string& text) {
  Type(text);
  Tab();
}

namespace {

// The scenario whose program is starting: its faults go onto the program's own machine.
Scenario* starting = nullptr;

}  // namespace

// Run sets `starting` before this is called; clearing the list keeps the faults out of a later
// Run.
int Scenario::ArmFaultsAndRun() {
  for (const Fault& f : starting->faults) dos::FailNext(f.op, f.error, f.count);
  starting->faults.clear();
  return veldrake::VeldrakeMain();
}

int Scenario::Run() {
  std::string program = dos::HostPathToDosUncached(directory) + "\\VELDRAKE.EXE";
  // Stays -1 when the script runs out before the program ends.
  int code = -1;
  starting = this;
  try {
    code = pc::RunProgram(host, {program}, ArmFaultsAndRun);
  } catch (const pc::ScriptExhausted& e) {
    ADD_FAILURE() << e.what() << "\nlast screen seen:\n"
                  << (host.atKey.empty() ? std::string() : Dump(host.atKey.back()));
  }
  return code;
}

std::vector<uint8_t> Scenario::ReadFile(const std::string& name) const {
  // A file that cannot be opened reads as empty, just like one of zero bytes.
  std::ifstream in(PathOf(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Scenario::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Scenario::FileExists(const std::string& name) const {
  return std::filesystem::exists(PathOf(name));
}

const Screen& Scenario::AtKey(int k) const {
  static const Screen none{};
  // With 5 screens, -1 becomes index 4 and -5 becomes 0; -6 becomes -1 and fails the test.
  int index = k < 0 ? int(host.atKey.size()) + k : k;
  if (index < 0 || index >= int(host.atKey.size())) {
    ADD_FAILURE() << "no screen for key " << k << " of " << host.atKey.size();
    return none;
  }
  return host.atKey[size_t(index)];
}

std::string FieldAt(const std::vector<uint8_t>& record, size_t offset) {
  if (offset >= record.size()) return {};
  size_t length = record[offset];
  // The end is clipped to the record: in 10 bytes, a length of 9 at offset 6 gives the 3 bytes 7
  // to 9.
  return std::string(record.begin() + long(offset) + 1,
                     record.begin() + long(std::min(record.size(), offset + 1 + length)));
}

}  // namespace veldrake_test
