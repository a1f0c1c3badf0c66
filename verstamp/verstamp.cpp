#include "verstamp/verstamp.h"

#include <cstdint>
#include <vector>

#include "platform/console_window.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "toolbox/console/strings.h"
#include "toolbox/startup.h"

namespace verstamp {

namespace {

// The heap is charged for each file of the list what its node takes in DOS: a copy of the find
// record (21 reserved bytes, attribute, time, date, size, name of up to 12 characters with its
// length byte) and the link to the next node.
constexpr uint32_t kFindRecordBytes = 43;
constexpr uint32_t kNodeBytes = kFindRecordBytes + uint32_t(sizeof(void*));

// Files with none of these attributes (and directories) are not stamped.
constexpr uint8_t kStampedAttributes = dos::ReadOnly | dos::Hidden | dos::SysFile | dos::Archive;

// The stamper's state of a run. The file list is given back by the exit routine FreeFileList.
struct StamperState {
  int ParameterCount = 0;
  bool StampDate = false;
  struct {
    int year = 1980, month = 1, day = 1;
  } Today;
  int MajorVersion = 0, MinorVersion = 0, Revision = 0;
  // The search that found the files, kept so that they are opened where it found them: it
  // holds the reading of the directory it made, which stays as it was for the whole pass.
  dos::SearchRec FileListSearch;
  // The files to stamp, in the order found: their places in that reading.
  std::vector<uint32_t> FileList;
  bool HadErrors = false;
  int PromptColumn = 1, PromptRow = 1;
  // The progress line on a terminal: whether a name has been shown on it, and the tick it was
  // last shown at; the width of the terminal (0: not known) as the line began.
  bool NameShown = false;
  uint32_t NameTick = 0;
  int TerminalColumns = 0;
};

StamperState& Stamper() { return pc::TheMachine().State<StamperState>(); }

const char* const kPrompt = "Now stamping : ";

void FreeFileList() {
  StamperState& s = Stamper();
  for (size_t i = 0; i < s.FileList.size(); ++i) pc::TheMachine().Free(kNodeBytes);
  std::vector<uint32_t>().swap(s.FileList);
  s.FileListSearch = dos::SearchRec{};
}

void AppendToFileList(const dos::DirEntry& entry) {
  pc::TheMachine().AllocateOrDie(kNodeBytes);  // run-time error 203 when the heap is out
  Stamper().FileList.push_back(entry.place);
}

void BuildFileList(const std::string& fileSpec) {
  FreeFileList();
  dos::SearchRec rec;
  int result = dos::FindFirst(fileSpec, kStampedAttributes, rec);
  Stamper().FileListSearch = rec;
  while (result == 0) {
    const uint8_t attr = rec.entry.attr;
    if ((attr & kStampedAttributes) != 0 && (attr & dos::Directory) == 0) AppendToFileList(rec.entry);
    result = dos::FindNext(rec);
  }
}

// A line that stands on its own: CR LF on a terminal, LF down a pipe (the console drops CR).
void WriteLine(const std::string& text) { pc::Write(text + "\r\n"); }

void WriteBanner() {
  WriteLine("Verstamp Version 1.10  Stamps a version number into the time of files");
}

void WriteUsage() {
  WriteBanner();
  WriteLine("");
  WriteLine("Usage: Verstamp <file spec> <major_verion> [<minor_version> [<revision>]] [/d]");
}

int Fail(int code, const std::string& message) {
  WriteUsage();
  WriteLine("");
  WriteLine("Error: " + message);
  return code;
}

// Progress is shown only where a line can be rewritten in place.
bool ShowProgress() { return pc::StreamIsTerminal(); }

void StartProgressLine() {
  if (!ShowProgress()) return;
  pc::Write(kPrompt);
  StamperState& s = Stamper();
  s.PromptColumn = pc::WhereX();
  s.PromptRow = pc::WhereY();
  s.NameShown = false;
  s.TerminalColumns = pc::TheMachine().host().Capabilities().stdoutColumns;
}

// The name of the file about to be stamped. A name no one could read before the next replaces
// it is left out: after the first on the line, a name shows only once the tick has moved on
// since the last one, so that a fast run spends its time stamping, not drawing. A name too
// long for the terminal's row always shows, since the row it runs on to stays on the screen.
void ShowProgressName(const std::string& name) {
  if (!ShowProgress()) return;
  StamperState& s = Stamper();
  const uint32_t tick = pc::TheMachine().Ticks();
  const bool fitsRow =
      s.TerminalColumns == 0 || s.PromptColumn - 1 + int(name.size()) <= s.TerminalColumns;
  if (s.NameShown && tick == s.NameTick && fitsRow) return;
  s.NameShown = true;
  s.NameTick = tick;
  pc::GotoXY(s.PromptColumn, s.PromptRow);
  pc::ClrEol();
  pc::Write(name);
}

void ClearProgressLine() {
  if (!ShowProgress()) return;
  pc::GotoXY(1, Stamper().PromptRow);
  pc::ClrEol();
}

// The file's line replaces the progress line, which starts again on the next row so that the
// error stays readable.
void ReportFileError(const std::string& name) {
  ClearProgressLine();
  WriteLine("IO Error on file : " + name);
  Stamper().HadErrors = true;
  StartProgressLine();
}

// Opens the file read-only and rewrites its modification time; false when the file cannot be
// opened or the host refuses the time. A failing close ends the program.
bool StampFile(const dos::DirEntry& entry) {
  const StamperState& s = Stamper();
  dos::File file;
  if (dos::OpenFoundRead(s.FileListSearch, entry, file) != 0) return false;
  uint16_t time = 0, date = 0;
  bool stamped = dos::GetFileTime(file, time, date) == 0;
  if (stamped) {
    dos::DateTime stamp = dos::Unpack(time, date);
    if (s.StampDate) {
      stamp.year = s.Today.year;
      stamp.month = s.Today.month;
      stamp.day = s.Today.day;
    }
    stamp.hour = s.MajorVersion;
    stamp.minute = s.MinorVersion;
    stamp.second = s.Revision;
    stamped = dos::SetFileTime(file, dos::PackTime(stamp), dos::PackDate(stamp)) == 0;
  }
  const int closed = dos::Close(file);
  if (closed != 0) pc::TheMachine().RunError(closed);
  return stamped;
}

void StampFiles() {
  StamperState& s = Stamper();
  s.HadErrors = false;
  StartProgressLine();
  for (const uint32_t place : s.FileList) {
    dos::DirEntry entry;
    entry.place = place;
    entry.name = dos::FoundName(s.FileListSearch, place);
    ShowProgressName(entry.name);
    if (!StampFile(entry)) ReportFileError(entry.name);
  }
  FreeFileList();
  ClearProgressLine();
  if (!s.HadErrors) {
    WriteLine("Ok.");
  } else if (pc::StreamIsTerminal()) {
    pc::Write("\n\rThere were errors with some files.\n\r");
  } else {
    WriteLine("There were errors with some files.");
  }
}

}  // namespace

int VerstampMain() {
  kx::StartToolbox();
  pc::UseStreamOutput();
  pc::Machine& machine = pc::TheMachine();
  machine.AddExitRoutine(FreeFileList);

  StamperState& s = Stamper();
  int& count = s.ParameterCount;
  count = machine.ParamCount();
  // The one parameter a Linux user tries first; with anything beside it, it is a parameter
  // like any other.
  if (count == 1 && machine.ParamStr(1) == "--help") {
    WriteUsage();
    return 0;
  }
  if (count == 1 && machine.ParamStr(1) == "--version") {
    WriteBanner();
    return 0;
  }
  if (count < 2 || count > 5) return Fail(1, "incorrect number of parameters");
  if (kx::LowerCase(machine.ParamStr(count)) == "/d") {
    s.StampDate = true;
    int dayOfWeek = 0;
    dos::GetDate(s.Today.year, s.Today.month, s.Today.day, dayOfWeek);
    --count;
  }

  const std::string fileSpec = machine.ParamStr(1);
  BuildFileList(fileSpec);
  if (s.FileList.empty()) return Fail(2, "no files match " + fileSpec);

  s.MajorVersion = kx::StrToIntOrZero(machine.ParamStr(2));
  if (s.MajorVersion < 0 || s.MajorVersion > 23) return Fail(3, "invalid major version");
  if (count == 3 || count == 4) {
    s.MinorVersion = kx::StrToIntOrZero(machine.ParamStr(3));
    if (s.MinorVersion < 0 || s.MinorVersion > 59) return Fail(4, "invalid minor version");
    if (count == 4) {
      s.Revision = kx::StrToIntOrZero(machine.ParamStr(4));
      if (s.Revision < 0 || s.Revision > 59) return Fail(5, "invalid revision");
    }
  }

  StampFiles();
  return 0;
}

}  // namespace verstamp
