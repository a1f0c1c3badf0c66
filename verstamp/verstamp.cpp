#include "verstamp/verstamp.h"

#include <cstdint>

#include "platform/console_window.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "toolbox/console/strings.h"
#include "toolbox/startup.h"

namespace verstamp {

namespace {

// A copy of the DOS find record and the link to the next node. The heap is charged what the
// record takes in DOS (21 reserved bytes, attribute, time, date, size, name of up to 12
// characters with its length byte) plus the link.
struct FileListNode {
  dos::DirEntry entry;
  FileListNode* next = nullptr;
};
constexpr uint32_t kFindRecordBytes = 43;
constexpr uint32_t kNodeBytes = kFindRecordBytes + uint32_t(sizeof(FileListNode*));

// Files with none of these attributes (and directories) are not stamped.
constexpr uint8_t kStampedAttributes = dos::ReadOnly | dos::Hidden | dos::SysFile | dos::Archive;

// Program state.
int ParameterCount = 0;
bool StampDate = false;
struct {
  int year = 1980, month = 1, day = 1;
} Today;
int MajorVersion = 0, MinorVersion = 0, Revision = 0;
FileListNode* FileList = nullptr;
// The search that found the files, kept so that they are opened where it found them.
dos::SearchRec FileListSearch;
FileListNode* FileListTail = nullptr;
bool HadErrors = false;
int PromptColumn = 1, PromptRow = 1;

const char* const kPrompt = "Now stamping : ";

void FreeFileList() {
  while (FileList != nullptr) {
    FileListNode* next = FileList->next;
    delete FileList;
    pc::TheMachine().Free(kNodeBytes);
    FileList = next;
  }
  FileListTail = nullptr;
  FileListSearch = dos::SearchRec{};
}

void AppendToFileList(const dos::DirEntry& entry) {
  pc::TheMachine().AllocateOrDie(kNodeBytes);  // run-time error 203 when the heap is out
  auto* node = new FileListNode{entry, nullptr};
  if (node->entry.name.size() > 12) node->entry.name.resize(12);  // the record's name field
  if (FileListTail == nullptr) {
    FileList = node;
  } else {
    FileListTail->next = node;
  }
  FileListTail = node;
}

void BuildFileList(const std::string& fileSpec) {
  FreeFileList();
  dos::SearchRec rec;
  int result = dos::FindFirst(fileSpec, kStampedAttributes, rec);
  FileListSearch = rec;
  while (result == 0) {
    if ((rec.entry.attr & kStampedAttributes) != 0) AppendToFileList(rec.entry);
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
  PromptColumn = pc::WhereX();
  PromptRow = pc::WhereY();
}

void ShowProgressName(const std::string& name) {
  if (!ShowProgress()) return;
  pc::GotoXY(PromptColumn, PromptRow);
  pc::ClrEol();
  pc::Write(name);
}

void ClearProgressLine() {
  if (!ShowProgress()) return;
  pc::GotoXY(1, PromptRow);
  pc::ClrEol();
}

// The file's line replaces the progress line, which starts again on the next row so that the
// error stays readable.
void ReportFileError(const std::string& name) {
  ClearProgressLine();
  WriteLine("IO Error on file : " + name);
  HadErrors = true;
  StartProgressLine();
}

// Opens the file read-only and rewrites its modification time; false when the file cannot be
// opened or the host refuses the time. A failing close ends the program.
bool StampFile(const dos::DirEntry& entry) {
  dos::File file;
  if (dos::OpenFoundRead(FileListSearch, entry, file) != 0) return false;
  uint16_t time = 0, date = 0;
  bool stamped = dos::GetFileTime(file, time, date) == 0;
  if (stamped) {
    dos::DateTime stamp = dos::Unpack(time, date);
    if (StampDate) {
      stamp.year = Today.year;
      stamp.month = Today.month;
      stamp.day = Today.day;
    }
    stamp.hour = MajorVersion;
    stamp.minute = MinorVersion;
    stamp.second = Revision;
    stamped = dos::SetFileTime(file, dos::PackTime(stamp), dos::PackDate(stamp)) == 0;
  }
  const int closed = dos::Close(file);
  if (closed != 0) pc::TheMachine().RunError(closed);
  return stamped;
}

void StampFiles() {
  HadErrors = false;
  StartProgressLine();
  for (const FileListNode* node = FileList; node != nullptr; node = node->next) {
    const dos::DirEntry& entry = node->entry;
    if (entry.name == "." || entry.name == ".." || (entry.attr & dos::Directory) != 0) continue;
    ShowProgressName(entry.name);
    if (!StampFile(entry)) ReportFileError(entry.name);
  }
  FreeFileList();
  ClearProgressLine();
  if (!HadErrors) {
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

  StampDate = false;
  MajorVersion = MinorVersion = Revision = 0;
  ParameterCount = machine.ParamCount();
  // The one parameter a Linux user tries first; with anything beside it, it is a parameter
  // like any other.
  if (ParameterCount == 1 && machine.ParamStr(1) == "--help") {
    WriteUsage();
    return 0;
  }
  if (ParameterCount == 1 && machine.ParamStr(1) == "--version") {
    WriteBanner();
    return 0;
  }
  if (ParameterCount < 2 || ParameterCount > 5) return Fail(1, "incorrect number of parameters");
  if (kx::LowerCase(machine.ParamStr(ParameterCount)) == "/d") {
    StampDate = true;
    int dayOfWeek = 0;
    dos::GetDate(Today.year, Today.month, Today.day, dayOfWeek);
    --ParameterCount;
  }

  const std::string fileSpec = machine.ParamStr(1);
  BuildFileList(fileSpec);
  if (FileList == nullptr) return Fail(2, "no files match " + fileSpec);

  MajorVersion = kx::StrToIntOrZero(machine.ParamStr(2));
  if (MajorVersion < 0 || MajorVersion > 23) return Fail(3, "invalid major version");
  if (ParameterCount == 3 || ParameterCount == 4) {
    MinorVersion = kx::StrToIntOrZero(machine.ParamStr(3));
    if (MinorVersion < 0 || MinorVersion > 59) return Fail(4, "invalid minor version");
    if (ParameterCount == 4) {
      Revision = kx::StrToIntOrZero(machine.ParamStr(4));
      if (Revision < 0 || Revision > 59) return Fail(5, "invalid revision");
    }
  }

  StampFiles();
  return 0;
}

}  // namespace verstamp
