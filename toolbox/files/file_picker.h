// The modal file browser: the subdirectories and matching files of one directory in a
// scrolling column, moved through with keys, mouse and incremental search; directories are
// entered and left, drives switched with Alt+letter. In its details layout a panel beside the
// list shows the directory's volume, free space and path, and the highlighted file's size,
// time stamp, attributes and image summary. It remembers the last file chosen and reopens in
// its directory at the same place.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/files/dos_utilities.h"

namespace kx {

// Layouts: a status line on the last screen row, the list alone, or the list with details.
constexpr uint8_t kPickerStatusLine = 0;
constexpr uint8_t kPickerPlain = 1;
constexpr uint8_t kPickerDetails = 2;

// One line of the list. Kind 0 (a drive) is drawn and handled but never listed.
constexpr uint8_t kPickerDrive = 0, kPickerDirectory = 1, kPickerFile = 2;
struct PickerEntry {
  uint8_t kind = kPickerFile;
  std::string name;     // the 8.3 name as DOS gives it
  uint32_t place = 0;   // where the pass's search found it (DirEntry::place); 0 for ".."
};
// What one line costs on the heap: kind, a 12-character name and the link to the next.
constexpr uint32_t kPickerEntryBytes = 1 + 13 + 4;
// Lines are added while more than this is free; below it the list stops where it is.
constexpr uint32_t kPickerListReserve = 16402;

// The picker of a run: nothing remembered at the start.
struct FilePickerState {
  // Reopen in the directory of LastPickedPath, at the remembered place in the list.
  bool PickerRemember = true;
  // The last path PickFile returned, upper-cased.
  std::string LastPickedPath;
  // The list place of the last file chosen; cursor 0 means none is remembered. Wider than the
  // 16 bits of old, so that a place far down a long directory is kept as it was.
  int32_t PickerRememberedTop = 1, PickerRememberedCursor = 0;
  // Scroll marks on the top and bottom frame lines.
  char PickerUpMark = char(0x1E), PickerDownMark = char(0x1F);
  // The entry last read for the details panel or the status line; what the caller gets back.
  DirEntry LastReadEntry;
};
FilePickerState& FilePicker();

// The full path of the file chosen (upper-cased), or empty when the user escaped or nothing
// matched. `mask` is a pattern of names ("*.def"); a directory part of it is not used.
// `attrMask`: bit 10h lists subdirectories, 08h is ignored, the rest select files by
// their attributes. `chosen` receives the entry last read for the details or the status line.
std::string PickFile(const std::string& startDirectory, const std::string& mask, uint8_t attrMask,
                     bool drivesAllowed, DirEntry& chosen, int x, int y, int height,
                     uint8_t layout, const std::string& helpFile, const std::string& helpTopic);

}  // namespace kx
