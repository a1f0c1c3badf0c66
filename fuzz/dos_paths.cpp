// DOS paths and wildcards over any text, against a small tree of files (long names, names
// equal but for case, a code page 437 letter, a hidden and a read-only file, a FIFO, a link
// and a directory link that loops). The input is up to six lines; each is resolved as a path
// and used as a search pattern, and matched against the tree's names as a wildcard. The first
// line is also Verstamp's file specification, the second the file picker's mask.
//
// Resolving keeps to drive C: and names a place without ".", ".." or empty parts; a search
// finds only valid 8.3 names that its pattern matches, with the attributes it asked for; a
// pattern made ready once matches as the pattern does. Verstamp stamps exactly the files its
// specification finds (and runs only where all of them lie in the tree: a specification may
// name any place of the host); the picker hands back a file that is there.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/keyboard_layout.h"
#include "toolbox/files/file_picker.h"
#include "toolbox/startup.h"
#include "verstamp/verstamp.h"

namespace {

using fuzz::Check;
namespace scan = pc::scan;

constexpr size_t kMostLines = 6;
constexpr size_t kMostFound = 64;
// What Verstamp searches for, and the version it stamps: 01:02:04 (DOS keeps even seconds).
constexpr uint8_t kStampedAttributes = dos::ReadOnly | dos::Hidden | dos::SysFile | dos::Archive;
constexpr int kHour = 1, kMinute = 2, kSecond = 4;

const char* const kDirectories[] = {"Work", "Work/Sub", "My Documents"};
const char* const kFiles[] = {"Work/Sub/Notes.txt",
                              "Work/Sub/deep name with many parts.tar.gz",
                              "Work/longfilename.text",
                              "Work/Foo.txt",
                              "Work/foo.txt",
                              "My Documents/a.b.c",
                              "README",
                              ".hidden",
                              "caf\xC3\xA9.def",
                              "locked.txt"};

// The time every file of the tree starts with: 10:20:30 local time.
constexpr int kStartHour = 10, kStartMinute = 20, kStartSecond = 30;

// The tree, made once for the process.
void MakeTree(const fuzz::Scratch& scratch) {
  for (const char* dir : kDirectories)
    Check(mkdir((scratch.path() + "/" + dir).c_str(), 0755) == 0, "mkdir");
  for (const char* file : kFiles) scratch.Write(file, file);
  const std::string root = scratch.path() + "/";
  Check(chmod((root + "locked.txt").c_str(), 0444) == 0, "chmod");
  Check(mkfifo((root + "pipe").c_str(), 0644) == 0, "mkfifo");
  Check(symlink("Work/Foo.txt", (root + "link.txt").c_str()) == 0, "symlink");
  Check(symlink("..", (root + "Work/Sub/up").c_str()) == 0, "symlink");
}

// Every file back at its starting time, for each input.
void SetStartTimes(const fuzz::Scratch& scratch) {
  tm local{};
  local.tm_year = 120;
  local.tm_mon = 4;
  local.tm_mday = 5;
  local.tm_hour = kStartHour;
  local.tm_min = kStartMinute;
  local.tm_sec = kStartSecond;
  local.tm_isdst = -1;
  const timeval times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  for (const char* file : kFiles) {
    Check(utimes((scratch.path() + "/" + file).c_str(), times) == 0,
          "cannot set the time of a file");
  }
}

bool Inside(const std::string& host, const std::string& root) {
  return host == root || host.compare(0, root.size() + 1, root + "/") == 0;
}

// An absolute host path with no empty, "." or ".." part.
bool CleanHostPath(const std::string& host) {
  if (host.empty() || host[0] != '/' || host.find('\0') != std::string::npos) return false;
  if (host == "/") return true;
  for (size_t start = 1;;) {
    const size_t slash = host.find('/', start);
    const std::string part = host.substr(start, slash == std::string::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool IsDirectory(const std::string& host) {
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CheckResolve(const std::string& path) {
  for (bool forCreate : {false, true}) {
    std::string host = "unchanged";
    const int err = dos::ResolvePath(path, host, forCreate);
    Check(err == dos::Ok || err == dos::FileNotFound || err == dos::PathNotFound,
          "a path resolves to error " + std::to_string(err));
    if (err != dos::Ok) {
      Check(host.empty(), "a path that does not resolve gives a host path");
      continue;
    }
    Check(CleanHostPath(host), "a path resolves to an unclean host path: " + host);
    const std::string parent = host.substr(0, std::max<size_t>(host.rfind('/'), 1));
    Check(IsDirectory(parent), "a path resolves into a place that is no directory: " + host);
    struct stat st {};
    Check(forCreate || lstat(host.c_str(), &st) == 0, "a path resolves to nothing there: " + host);
  }
}

// The part of a search pattern after its directory.
std::string NamePart(const std::string& pattern) {
  size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  return cut == std::string::npos ? pattern : pattern.substr(cut + 1);
}

// The entries a search finds, checked; `where` gets the host directories they lie in.
std::vector<dos::DirEntry> Search(const std::string& pattern, uint8_t mask,
                                  std::set<std::string>* where) {
  std::vector<dos::DirEntry> found;
  dos::SearchRec rec;
  int err = dos::FindFirst(pattern, mask, rec);
  const dos::SearchRec first = rec;
  Check(err == dos::Ok || err == dos::PathNotFound || err == dos::NoMoreFiles ||
            err == dos::FileNotFound,
        "a search ends with error " + std::to_string(err));
  const dos::DosPattern matcher = dos::MakePattern(NamePart(pattern));
  for (; err == dos::Ok && found.size() < kMostFound; err = dos::FindNext(rec)) {
    const dos::DirEntry& e = rec.entry;
    Check(e.name == "." || e.name == ".." || dos::IsValid83(e.name),
          "a search finds an invalid name: " + e.name);
    Check(dos::WildcardMatch(matcher, e.name),
          "a search finds a name its pattern does not match: " + e.name);
    Check((e.attr & dos::VolumeId) == 0, "a search finds a volume label");
    Check((e.attr & dos::Directory) == 0 || (mask & dos::Directory) != 0,
          "a search finds a directory unasked");
    Check((e.attr & (dos::Hidden | dos::SysFile)) == 0 ||
              (mask & (e.attr & (dos::Hidden | dos::SysFile))) != 0,
          "a search finds a hidden or system entry unasked");
    dos::FoundEntry located;
    if (where != nullptr && dos::LocateFound(first, e, located)) where->insert(*located.hostDir);
    found.push_back(e);
  }
  return found;
}

// The search for the directories and the files of one kind finds what a whole search of the
// directory finds, filtered here: every directory, and the files that match `filePattern`.
void CheckDirectoriesAnd(const std::string& dir, const std::string& filePattern) {
  const dos::DosPattern files = dos::MakePattern(filePattern);
  std::vector<std::string> expected, found;
  for (const dos::DirEntry& e : Search(dir + "*.*", dos::AnyFile, nullptr)) {
    if ((e.attr & dos::Directory) != 0 || dos::WildcardMatch(files, e.name)) expected.push_back(e.name);
  }
  dos::SearchRec rec;
  for (int err = dos::FindFirstDirectoriesAnd(dir + "*.*", dos::AnyFile, filePattern, rec);
       err == dos::Ok && found.size() < expected.size() + 1; err = dos::FindNext(rec)) {
    found.push_back(rec.entry.name);
  }
  Check(found == expected, "the search for directories and " + filePattern +
                               " finds otherwise than a whole search of " + dir);
}

void CheckWildcards(const std::string& pattern, const std::vector<std::string>& names) {
  const dos::DosPattern ready = dos::MakePattern(pattern);
  for (const std::string& name : names) {
    Check(dos::WildcardMatch(pattern, name) == dos::WildcardMatch(ready, name),
          "a pattern made ready matches otherwise than the pattern: " + name);
  }
  const std::string exact = dos::WildcardFreeName(pattern);
  if (!exact.empty())
    Check(dos::WildcardMatch(pattern, exact), "a pattern does not match its own name: " + exact);
}

bool Stamped(const std::string& host) {
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return false;
  tm local{};
  localtime_r(&st.st_mtime, &local);
  return local.tm_hour == kHour && local.tm_min == kMinute && local.tm_sec == kSecond;
}

// Where a host path leads, its links followed; empty where it leads nowhere.
std::string RealPath(const std::string& host) {
  char resolved[PATH_MAX];
  return realpath(host.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Verstamp over the specification, where all it finds lies in the tree: exactly the files
// found are stamped (through a link, the file it leads to).
void CheckVerstamp(const fuzz::Scratch& scratch, const std::string& spec) {
  std::set<std::string> where, found;
  {
    fuzz::TestMachine t;
    t.Start();
    dos::SearchRec rec;
    for (int err = dos::FindFirst(spec, kStampedAttributes, rec); err == dos::Ok;
         err = dos::FindNext(rec)) {
      dos::FoundEntry located;
      if (!dos::LocateFound(rec, rec.entry, located)) continue;
      where.insert(*located.hostDir);
      if ((rec.entry.attr & dos::Directory) == 0)
        found.insert(RealPath(*located.hostDir + "/" + std::string(located.hostName)));
    }
  }
  for (const std::string& dir : where) {
    if (!Inside(dir, scratch.path())) return;
  }
  pc::HeadlessHost host;
  host.SetClock(std::time(nullptr));
  const int code = pc::RunProgram(host,
                                  {"C:\\VERSTAMP.EXE", spec, std::to_string(kHour),
                                   std::to_string(kMinute), std::to_string(kSecond)},
                                  verstamp::VerstampMain);
  Check(code == 0 || code == 2, "Verstamp ends with " + std::to_string(code));
  for (const char* file : kFiles) {
    const std::string path = RealPath(scratch.path() + "/" + file);
    Check(Stamped(path) == (found.count(path) != 0),
          std::string(found.count(path)
                          ? "Verstamp left a file it found unstamped: "
                          : "Verstamp stamped a file its specification does not find: ") +
              path);
  }
}

// The picker on the tree's top with the mask, listing directories too or files alone: to its
// last line and Enter (a file is chosen, a directory entered), then Esc.
void CheckPicker(const fuzz::Scratch& scratch, const std::string& mask, uint8_t attrMask) {
  fuzz::TestMachine t;
  t.host.stallLimitTicks = 200;
  t.Start();
  kx::StartToolbox();
  t.host.Extended(scan::End);
  t.host.Key(13, scan::Enter);
  for (int i = 0; i < 3; ++i) t.host.Key(27, scan::Esc);
  kx::DirEntry chosen;
  std::string picked;
  try {
    picked = kx::PickFile(dos::HostPathToDos(scratch.path()), mask, attrMask, false, chosen, 10, 3,
                          12, kx::kPickerPlain, "", "");
  } catch (const pc::ScriptExhausted&) {
    fuzz::Fail("the picker waited for more than End, Enter and Esc");
  }
  if (picked.empty()) return;
  std::string host;
  Check(dos::ResolvePath(picked, host) == dos::Ok,
        "the picker hands back a path to nothing: " + picked);
  Check(!IsDirectory(host), "the picker hands back a directory: " + picked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at <= input.size() && lines.size() < kMostLines;) {
    const size_t lf = std::min(input.find('\n', at), input.size());
    lines.emplace_back(input.substr(at, lf - at));
    at = lf + 1;
  }
  fuzz::Scratch scratch;
  static const bool made = (MakeTree(scratch), true);
  (void)made;
  SetStartTimes(scratch);
  {
    fuzz::TestMachine t;
    t.Start();
    std::vector<std::string> names;
    for (const char* dir : {"", "WORK\\", "WORK\\SUB\\", "MYDOCU~1\\"}) {
      for (const dos::DirEntry& e : Search(std::string(dir) + "*.*", dos::AnyFile, nullptr))
        names.push_back(e.name);
    }
    for (const std::string& line : lines) names.push_back(dos::DosUpper(line.substr(0, 12)));
    for (const std::string& line : lines) {
      CheckResolve(line);
      CheckWildcards(line, names);
      for (uint8_t mask : {uint8_t(0), dos::AnyFile, uint8_t(dos::Directory | dos::Hidden)})
        Search(line, mask, nullptr);
      for (const char* dir : {"", "WORK\\"}) CheckDirectoriesAnd(dir, line);
    }
  }
  CheckVerstamp(scratch, lines[0]);
  if (lines.size() > 1) {
    for (uint8_t attrMask : {dos::AnyFile, uint8_t(dos::AnyFile & ~dos::Directory)})
      CheckPicker(scratch, lines[1], attrMask);
  }
  return 0;
}
