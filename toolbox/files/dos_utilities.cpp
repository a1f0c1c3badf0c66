#include "toolbox/files/dos_utilities.h"

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/machine.h"

namespace kx {

namespace {

// BIOS equipment word: bit 0 says diskette drives are fitted, bits 6-7 hold their number - 1.
constexpr uint16_t kDiskettesFitted = 0x0001;
constexpr uint16_t kExtraDiskettes = 0x00C0;

bool HasDrive(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool FileExists(const std::string& name) {
  dos::SearchRec rec;
  return dos::FindFirst(name, dos::AnyFile, rec) == dos::Ok;
}

std::string DriveLetters() {
  std::string letters;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (dos::DriveValid(letter - 'A' + 1)) letters += letter;
  }
  // With fewer than two diskette drives DOS lets B: stand for A:, which is no drive of its own.
  uint16_t equipment = pc::TheMachine().equipment;
  if ((equipment & kDiskettesFitted) == 0 || (equipment & kExtraDiskettes) == 0) {
    if (size_t b = letters.find('B'); b != std::string::npos) letters.erase(b, 1);
  }
  return letters;
}

bool DriveReady(char driveLetter) {
  dos::SearchRec rec;
  int error = dos::FindFirst(std::string(1, driveLetter) + ":\\", dos::AnyFile, rec);
  return error == dos::Ok || error == dos::NoMoreFiles;
}

std::string DirectoryOf(const std::string& path) {
  size_t last = path.rfind('\\');
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string VolumeLabel(const std::string& directory) {
  std::string prefix = HasDrive(directory) ? directory.substr(0, 2) + " " : std::string();
  dos::SearchRec rec;
  if (dos::FindFirst(directory + "*.*", dos::VolumeId, rec) == dos::Ok) return prefix + rec.entry.name;
  return prefix;
}

int64_t DiskFreeOf(const std::string& directory) {
  int drive = HasDrive(directory) ? Upper(directory[0]) - 'A' + 1 : 0;
  if (drive < 0 || drive > 26) return -1;
  // The space of the directory's own file system where it can be found; else the drive's.
  const int64_t here = dos::DiskFreeAt(directory);
  return here >= 0 ? here : dos::DiskFree(drive);
}

DirEntry GetDirEntry(const std::string& name) {
  dos::SearchRec rec;
  if (dos::FindFirst(name, dos::AnyFile, rec) != dos::Ok) return DirEntry{};
  return rec.entry;
}

}  // namespace kx
