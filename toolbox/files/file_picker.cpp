#include "toolbox/files/file_picker.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_names.h"
#include "platform/machine.h"
#include "toolbox/console/beep_delay.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/files/file_details.h"
#include "toolbox/files/file_error_box.h"
#include "toolbox/files/image_info.h"
#include "toolbox/input/help_hook.h"
#include "toolbox/input/keys.h"
#include "toolbox/input/mouse.h"
#include "toolbox/input/window_event_wait.h"

namespace kx {

FilePickerState& FilePicker() { return pc::TheMachine().State<FilePickerState>(); }

namespace {

constexpr size_t kPathMax = 255;
constexpr size_t kSearchMax = 12;
constexpr int kNameWidth = 12;
constexpr char kFrameLine = char(0xC4);
constexpr char kLineCode = char(0x8D);
constexpr int kPanelColumn = 45;

// A place in the list of a directory.
struct ListPlace {
  long top = 1, cursor = 1;
};

// Where a pass stood when the user left it for another directory, with what was remembered
// then: a directory that cannot be read is left for this place again.
struct LeftPlace {
  std::string directory;
  ListPlace place;
  int32_t rememberedTop = 1, rememberedCursor = 0;
};

struct Picker {
  // The call.
  std::string directory;
  std::string mask;
  uint8_t fileMask = 0;
  bool listDirectories = false;
  bool drivesAllowed = false;
  uint8_t layout = kPickerDetails;
  int x = 0, y = 0, height = 0, listColumn = 0;
  std::string helpFile, helpTopic;
  bool done = false;
  std::string chosenPath;
  std::optional<LeftPlace> leftFrom;  // while the directory entered from there is read
  std::optional<ListPlace> resumeAt;  // the next pass starts there

  // One directory pass.
  bool leave = false;
  std::vector<PickerEntry> list;   // directories first, then files; what fitted in memory
  dos::SearchRec listed;           // the search the list came from: details are read from it
  long directories = 0, files = 0;
  long top = 1, cursor = 1;
  std::string search;
  std::string volume;

  long Total() const { return directories + files; }
  long Current() const { return top + cursor - 1; }
  const PickerEntry* EntryAt(long index) const {
    return index >= 1 && index <= long(list.size()) ? &list[size_t(index - 1)] : nullptr;
  }
};

bool IsDirectory(const DirEntry& e) { return (e.attr & dos::Directory) != 0; }

bool DirectoryThere(const std::string& directory) {
  std::string d = directory;
  while (d.size() > 3 && d.back() == '\\') d.pop_back();
  uint8_t attr = 0;
  return dos::GetAttr(d, attr) == dos::Ok && (attr & dos::Directory) != 0;
}

// A search's answer as a reason the directory cannot be listed: none when it found entries or
// found nothing.
int ListingError(int err) { return err == dos::Ok || err == dos::NoMoreFiles ? dos::Ok : err; }

// The lines of the directory, each group sorted by name, from one search over its listing,
// which the pass keeps; the DOS error of a directory that cannot be listed.
int ReadDirectory(Picker& p, std::vector<PickerEntry>& dirs, std::vector<PickerEntry>& files) {
  dos::SearchRec rec;
  const int first = p.listDirectories
                        ? dos::FindFirstDirectoriesAnd(p.directory + "*.*", dos::AnyFile, p.mask, rec)
                        : dos::FindFirst(p.directory + p.mask, dos::AnyFile, rec);
  p.listed = rec;
  for (int err = first; err == dos::Ok; err = dos::FindNext(rec)) {
    DirEntry& e = rec.entry;
    if ((e.attr & dos::VolumeId) != 0) continue;
    if (!IsDirectory(e)) {
      if ((e.attr & p.fileMask) != 0) files.push_back({kPickerFile, std::move(e.name), e.place});
    } else if (p.listDirectories && e.name != ".") {
      dirs.push_back({kPickerDirectory, std::move(e.name), e.place});
    }
  }
  // In byte order; a name equal to one already there goes after it.
  auto byName = [](const PickerEntry& a, const PickerEntry& b) { return a.name < b.name; };
  std::stable_sort(files.begin(), files.end(), byName);
  std::stable_sort(dirs.begin(), dirs.end(), byName);
  return ListingError(first);
}

void ShowMemoryError() {
  const std::string text = std::string(1, kLineCode) + " There is not enough free memory " +
                           kLineCode + " to load a complete list. " + kLineCode;
  const ColourPair& box = Colours().ErrorBox;
  ShowPopup(10, 10, box.fg, box.bg, " Memory Error ", text, "  Press Any Key ", 0, 1, false);
}

// The combined list, as far as the heap allows; returns the bytes it took.
uint32_t BuildList(Picker& p, std::vector<PickerEntry>& dirs, std::vector<PickerEntry>& files) {
  pc::Machine& m = pc::TheMachine();
  uint32_t taken = 0;
  p.list.clear();
  p.list.reserve(dirs.size() + files.size());
  bool memoryAllowed = true;
  auto append = [&](PickerEntry& e) {
    if (!memoryAllowed) return;
    if (m.MaxAvail() <= kPickerListReserve || !m.Allocate(kPickerEntryBytes)) {
      memoryAllowed = false;
      ShowMemoryError();
      return;
    }
    taken += kPickerEntryBytes;
    p.list.push_back(std::move(e));
  };
  for (PickerEntry& e : dirs) append(e);
  for (PickerEntry& e : files) append(e);
  return taken;
}

std::string Shown(const PickerEntry& e) {
  return PadString(e.kind == kPickerFile ? LowerCase(e.name) : e.name, kNameWidth);
}

uint8_t EntryColour(const PickerEntry& e) {
  const ColourState& scheme = Colours();
  if (e.kind == kPickerDirectory) return scheme.DirectoryEntry;
  return e.kind == kPickerFile ? scheme.FileEntry : scheme.DriveEntry;
}

void DrawWindow(const Picker& p) {
  const ColourState& scheme = Colours();
  const int fg = scheme.MainText.fg, bg = scheme.MainText.bg;
  if (p.layout != kPickerDetails) {
    DrawFrame(p.x, p.y, p.x + 14, p.y + p.height + 1, fg, bg, kSingleFrame, 1);
    return;
  }
  const int x = p.x, y = p.y;
  DrawTitledFrame(x, y, x + 70, y + p.height + 1, fg, bg,
                  p.drivesAllowed ? " Press ALT-[drive letter] to log drive " : "",
                  " ENTER to select, ESC aborts ", kSingleFrame, 1);
  DrawVerticalLine(x + 15, y + 1, y + p.height, fg, bg);
  WriteAt(x + 35, y + 2, "Selection Details", scheme.HotLetter, bg);
  const char* upper[] = {"   Current Volume :", "  Available Space :", "Viewing Directory :"};
  for (int i = 0; i < 3; ++i) WriteAt(x + 20, y + 4 + i, upper[i], fg, bg);
  const char* lower[] = {"     Current File :", "             Size :", "             Date :",
                         "       Attributes :", "            Image :"};
  for (int i = 0; i < 5; ++i) WriteAt(x + 20, y + 8 + i, lower[i], fg, bg);
  if (p.listDirectories) WriteAt(x + 20, y + 14, "Total Directories :", fg, bg);
  WriteAt(x + 20, y + 15, "      Total Files :", fg, bg);
  if (p.drivesAllowed) {
    std::string drives = DriveLetters();
    if (!drives.empty()) {
      WriteAt(x + 20, y + 17,
              " Available Drives : " + drives.substr(0, 1) + ": - " + drives.substr(drives.size() - 1) + ":",
              fg, bg);
    }
  }
}

void DrawList(const Picker& p) {
  const ColourState& scheme = Colours();
  const int fg = scheme.MainText.fg, bg = scheme.MainText.bg;
  for (int line = 1; line <= p.height; ++line) {
    const PickerEntry* e = p.EntryAt(p.top + line - 1);
    if (e != nullptr) WriteAt(p.listColumn, p.y + line, Shown(*e), EntryColour(*e), bg);
    else WriteAt(p.listColumn, p.y + line, StringOfChar(' ', kNameWidth), fg, bg);
  }
  const FilePickerState& marks = FilePicker();
  WriteAt(p.x + 1, p.y, std::string(1, p.top > 1 ? marks.PickerUpMark : kFrameLine), fg, bg);
  WriteAt(p.x + 1, p.y + p.height + 1,
          std::string(1, p.top + p.height - 1 < p.Total() ? marks.PickerDownMark : kFrameLine),
          fg, bg);
  if (const PickerEntry* e = p.EntryAt(p.Current())) {
    WriteAt(p.listColumn, p.y + int(p.cursor), Shown(*e), scheme.SelectBar.fg, scheme.SelectBar.bg);
  }
}

// The directory above `directory` ("C:\DEFS\" gives "C:\"); a root stays as it is.
std::string ParentOf(const std::string& directory) {
  std::string d = directory;
  if (!d.empty() && d.back() == '\\') d.pop_back();
  size_t slash = d.rfind('\\');
  return slash == std::string::npos ? directory : d.substr(0, slash + 1);
}

// The highlighted line; past the list (it stopped short for memory), a file without a name,
// which stands for the directory itself.
PickerEntry Highlighted(const Picker& p) {
  const PickerEntry* e = p.EntryAt(p.Current());
  return e != nullptr ? *e : PickerEntry{};
}

// The directory entry of a line the pass's search found, for reading it again from there.
DirEntry SearchedEntry(const PickerEntry& e) {
  DirEntry found;
  found.name = e.name;
  found.place = e.place;
  return found;
}

// The highlighted line's directory entry, read into LastReadEntry (none for a drive). A line
// the search found is read again from it while the directory lists what it did then, so that
// a move costs the same however long the directory; otherwise, and for "..", the entry is
// looked up by its path. True where it was read from the search.
bool ReadHighlighted(const Picker& p, const PickerEntry& e) {
  DirEntry& read = FilePicker().LastReadEntry;
  if (e.kind == kPickerDrive) {
    read = DirEntry{};
    return false;
  }
  read = SearchedEntry(e);
  if (e.place != 0 && dos::ReadFoundAgain(p.listed, read)) return true;
  read = GetDirEntry(p.directory + e.name);
  return false;
}

// The free space shown: that of the directory the pass's search holds, without its path
// walked again; by the path where the search holds none.
int64_t FreeSpace(const Picker& p) {
  const int64_t free = dos::DiskFreeOfSearch(p.listed);
  return free >= 0 ? free : DiskFreeOf(p.directory);
}

void ShowDetails(Picker& p) {
  const ColourPair& main = Colours().MainText;
  const int fg = main.fg, bg = main.bg;
  auto put = [&](int row, const std::string& text) { WriteAt(kPanelColumn, row, text, fg, bg); };
  put(7, UpperCase(p.volume));
  put(8, PadString(FormatThousands(FreeSpace(p)) + " bytes", 25));
  std::string shown = p.directory;
  ShortenPath(shown, 25);
  put(9, UpperCase(PadString(shown, 25)));
  if (p.listDirectories) put(17, PadString(std::to_string(p.directories), 25));
  put(18, PadString(std::to_string(p.files), 25));

  const PickerEntry e = Highlighted(p);
  const std::string& name = e.name;
  const bool fromSearch = ReadHighlighted(p, e);
  const DirEntry& d = FilePicker().LastReadEntry;
  const std::string stamp = FormatTimeStamp(uint32_t(d.date) << 16 | d.time);
  const std::string blank21 = StringOfChar(' ', 21), blank25 = StringOfChar(' ', 25);
  if (e.kind == kPickerFile) {
    put(11, PadString(name, 25));
    put(12, PadString(FormatThousands(d.size) + " bytes", 21));
    put(13, PadString(stamp, 21));
    put(14, AttributeText(d.attr));
    const std::string image =
        fromSearch ? ImageInfo(p.listed, SearchedEntry(e)) : ImageInfo(p.directory + name);
    put(15, PadString(FitImageInfo(image, 25), 25));
  } else if (e.kind == kPickerDirectory) {
    put(11, PadString("[Directory - " + name + "] ", 25));
    put(12, blank21);
    put(13, PadString(stamp, 21));
    put(14, AttributeText(d.attr));
    put(15, blank25);
  } else {
    put(11, blank25);
    put(12, blank21);
    put(13, blank21);
    put(14, "    ");
    put(15, blank25);
  }
}

void ShowStatusLine(const Picker& p) {
  const PickerEntry e = Highlighted(p);
  ReadHighlighted(p, e);
  const uint8_t kind = e.kind;
  const std::string& name = e.name;
  std::string text;
  if (kind == kPickerDirectory) text = " Directory " + (name == ".." ? ParentOf(p.directory) : p.directory + name);
  else if (kind == kPickerFile) text = " File " + p.directory + name;
  else text = " Drive " + name;
  if (text.size() >= 40) ShortenPath(text, 39);
  const DirEntry& d = FilePicker().LastReadEntry;
  if (kind == kPickerFile) {
    text = PadString(text, 40) + " " + PadString(FormatThousands(d.size), -10) + " bytes";
  }
  text = PadString(text, 57);
  if (kind != kPickerDrive) text += " " + FormatTimeStamp(uint32_t(d.date) << 16 | d.time);
  const ColourPair& main = Colours().MainText;
  WriteAt(1, ScreenRows(), PadString(text, 80).substr(0, 80), main.fg, main.bg);
}

void StepUp(Picker& p) {
  if (p.cursor > 1) --p.cursor;
  else if (p.top > 1) --p.top;
}

void StepDown(Picker& p) {
  if (p.cursor < p.height) {
    if (p.Current() < p.Total()) ++p.cursor;
  } else if (p.top + p.height - 1 < p.Total()) {
    ++p.top;
  }
}

void Steps(Picker& p, long n, bool down) {
  for (long i = 0; i < n; ++i) down ? StepDown(p) : StepUp(p);
}

void RememberPlace(long top, long cursor) {
  FilePickerState& picker = FilePicker();
  picker.PickerRememberedTop = int32_t(top);
  picker.PickerRememberedCursor = int32_t(cursor);
}

// The pass is left for `directory`; where it stood is kept until that directory is read.
void LeaveFor(Picker& p, const std::string& directory) {
  const FilePickerState& picker = FilePicker();
  p.leftFrom = LeftPlace{p.directory, {p.top, p.cursor}, picker.PickerRememberedTop,
                         picker.PickerRememberedCursor};
  p.directory = directory;
  p.leave = true;
}

// A directory that cannot be listed is said with its reason. The picker goes back to where
// the user stood before entering it; from a start there is nowhere to go back to, and it closes.
void CannotList(Picker& p, int error) {
  ShowFileErrorPopup(" Directory Error ", "Cannot read", p.directory, error);
  if (!p.leftFrom) {
    p.done = true;
    p.chosenPath.clear();
    return;
  }
  p.directory = p.leftFrom->directory;
  p.resumeAt = p.leftFrom->place;
  FilePickerState& picker = FilePicker();
  picker.PickerRememberedTop = p.leftFrom->rememberedTop;
  picker.PickerRememberedCursor = p.leftFrom->rememberedCursor;
  p.leftFrom.reset();
}

void Select(Picker& p) {
  const PickerEntry e = Highlighted(p);
  // A path cut to the longest a path may be would name another place: a directory or file
  // that lies deeper is refused where it stands.
  const size_t wanted = p.directory.size() + e.name.size() + (e.kind == kPickerDirectory);
  if (e.kind != kPickerDrive && e.name != ".." && wanted > kPathMax) {
    Beep();
    return;
  }
  if (e.kind == kPickerDirectory) {
    LeaveFor(p, e.name == ".." ? ParentOf(p.directory) : p.directory + e.name + "\\");
    RememberPlace(1, 1);
  } else if (e.kind == kPickerFile) {
    p.chosenPath = p.directory + e.name;
    RememberPlace(p.top, p.cursor);
    p.done = p.leave = true;
  } else if (!e.name.empty() && DriveReady(e.name[0])) {
    LeaveFor(p, e.name.substr(0, 1) + ":\\");
  }
}

void Search(Picker& p, char typed) {
  auto first = [&](const std::string& prefix) -> long {
    for (size_t i = 0; i < p.list.size(); ++i) {
      if (p.list[i].name.compare(0, prefix.size(), prefix) == 0) return long(i) + 1;
    }
    return 0;
  };
  std::string c = UpperCase(std::string(1, typed));
  p.search = (p.search + c).substr(0, kSearchMax);
  long at = first(p.search);
  if (at == 0) {
    p.search = c;
    at = first(p.search);
    if (at == 0) return;
  }
  p.top = 1;
  p.cursor = 1;
  Steps(p, at - 1, true);
}

void Click(Picker& p) {
  const TakenEvent& click = LastEvent();
  const int col = click.column, row = click.row;
  const int x = p.x, y = p.y, bottom = p.y + p.height + 1;
  if (col == x + 1 && row == y) StepUp(p);
  else if (col == x + 1 && row == bottom) StepDown(p);
  else if (col >= x + 2 && col <= x + 14 && row == bottom) Steps(p, p.height - 1, true);
  else if (col >= x + 2 && col <= x + 14 && row == y) Steps(p, p.height - 1, false);
  else if (col >= x + 1 && col <= x + 13 && row >= y + 1) {
    long drawn = std::min<long>(p.height, std::max<long>(0, long(p.list.size()) - p.top + 1));
    long line = row - y;
    if (line > drawn) return;
    while (p.cursor < line) StepDown(p);
    while (p.cursor > line) StepUp(p);
    Select(p);
  }
}

// Esc or the right button: nothing chosen, and no place remembered.
void Cancel(Picker& p) {
  p.done = p.leave = true;
  p.chosenPath.clear();
  FilePicker().PickerRememberedCursor = 0;
}

void Act(Picker& p, EventCode event) {
  uint8_t character = uint8_t(event & 0xFF);
  uint8_t scan = uint8_t(event >> 8);
  if (character != 0) {
    if (character == pc::ch::Esc) {
      Cancel(p);
    } else if (character == pc::ch::Enter) {
      Select(p);
    } else {
      Search(p, char(character));
    }
    return;
  }
  switch (scan) {
    case pc::scan::F1:
      if (!p.helpFile.empty()) ShowHelpThroughHook(p.helpFile, p.helpTopic);
      break;
    case kRightButtonCode: Cancel(p); break;
    case pc::scan::Up: StepUp(p); break;
    case pc::scan::Down: StepDown(p); break;
    case pc::scan::PgUp: Steps(p, p.height - 1, false); break;
    case pc::scan::PgDn: Steps(p, p.height - 1, true); break;
    case pc::scan::Home: p.top = p.cursor = 1; break;
    case pc::scan::End:
      p.top = std::max<long>(1, p.Total() - p.height + 1);
      p.cursor = std::min<long>(p.height, p.Total());
      break;
    case kLeftButtonCode: Click(p); break;
    default:
      if (!p.drivesAllowed) break;
      for (char letter : DriveLetters()) {
        if (scan == LetterScanCode(letter) && DriveReady(letter)) {
          LeaveFor(p, std::string(1, letter) + ":\\");
          RememberPlace(1, 1);
          break;
        }
      }
      break;
  }
}

void RunPass(Picker& p) {
  p.leave = false;
  std::vector<PickerEntry> dirs, files;
  if (const int error = ReadDirectory(p, dirs, files)) {
    CannotList(p, error);
    return;
  }
  p.leftFrom.reset();
  p.directories = long(dirs.size());
  p.files = long(files.size());
  uint32_t taken = BuildList(p, dirs, files);
  p.volume = p.layout == kPickerDetails ? VolumeLabel(p.directory) : std::string();

  DrawWindow(p);
  p.top = 1;
  p.cursor = 1;
  const FilePickerState& picker = FilePicker();
  if (p.resumeAt || (picker.PickerRemember && picker.PickerRememberedCursor != 0)) {
    p.top = p.resumeAt ? p.resumeAt->top : picker.PickerRememberedTop;
    p.cursor = p.resumeAt ? p.resumeAt->cursor : picker.PickerRememberedCursor;
    p.resumeAt.reset();
    // A place the list no longer has (files went away, the window is smaller) starts at the top.
    if (p.top < 1 || p.cursor < 1 || p.cursor > p.height || p.Current() > long(p.list.size())) {
      p.top = p.cursor = 1;
    }
  }
  p.search.clear();

  if (p.list.empty()) {
    const std::string text = std::string(1, kLineCode) + " There are no matching files! " + kLineCode;
    const ColourPair& box = Colours().ErrorBox;
    ShowPopup(10, 5, box.fg, box.bg, " Search Error ", text, "  Press Any Key ", 0, 1, true);
    p.done = true;
    p.chosenPath.clear();
  }
  while (!p.done && !p.leave) {
    DrawList(p);
    if (p.layout == kPickerDetails) ShowDetails(p);
    else if (p.layout == kPickerStatusLine) ShowStatusLine(p);
    int16_t clickCol = 0, clickRow = 0;
    EventCode event = WaitWindowEvent(true, true, p.x, p.y, p.x + 14, p.y + p.height + 1,
                                      clickCol, clickRow, false, false);
    Act(p, event);
    FlushKeysTypedDuringAction();
  }
  p.list.clear();
  p.listed = dos::SearchRec{};
  pc::TheMachine().Free(taken);
}

}  // namespace

std::string PickFile(const std::string& startDirectory, const std::string& mask, uint8_t attrMask,
                     bool drivesAllowed, DirEntry& chosen, int x, int y, int height,
                     uint8_t layout, const std::string& helpFile, const std::string& helpTopic) {
  Picker p;
  chosen = DirEntry{};
  const uint16_t cursorShape = GetCursorShape();
  HideCursor();

  // The mask is a pattern of names: the picker lists, and hands back, the files of the one
  // directory it is in. A directory part of the mask would list the files of another, which
  // the path handed back does not name, and is not used.
  const std::string namePattern = mask.substr(mask.find_last_of("\\/:") + 1);
  p.mask = namePattern.empty() ? "*.*" : namePattern;
  p.directory = startDirectory.empty() ? "\\" : startDirectory;
  // The remembered directory, while it is there: one that was removed would otherwise end
  // every later call with an empty list.
  FilePickerState& picker = FilePicker();
  const std::string& last = picker.LastPickedPath;
  if (picker.PickerRemember && !last.empty() && DirectoryThere(DirectoryOf(last))) {
    p.directory = DirectoryOf(last);
  }
  if (p.directory.back() != '\\') p.directory += '\\';
  // Too long a start is taken back to the deepest directory of it that fits.
  if (p.directory.size() > kPathMax) {
    const size_t slash = p.directory.rfind('\\', kPathMax - 1);
    p.directory = slash == std::string::npos ? "\\" : p.directory.substr(0, slash + 1);
  }

  uint8_t remaining = uint8_t(attrMask & ~dos::VolumeId);
  p.listDirectories = (remaining & dos::Directory) != 0;
  p.fileMask = uint8_t(remaining & ~dos::Directory);
  p.drivesAllowed = drivesAllowed;
  p.helpFile = helpFile;
  p.helpTopic = helpTopic;
  p.layout = layout;
  SavedScreen screen;
  SaveScreen(screen);

  const int rows = ScreenRows();
  if (layout == kPickerDetails) {
    p.x = 5;
    p.y = 3;
    p.listColumn = 7;
    p.height = rows - 6;
  } else {
    p.height = std::clamp(height, 5, rows - 2);
    p.x = std::min(x, 80 - 13);
    p.y = std::min(y, rows - 1 - p.height);
    p.x = std::max(p.x, 1);
    p.y = std::max(p.y, 1);
    p.listColumn = p.x + 1;
  }

  while (!p.done) RunPass(p);

  RestoreScreen(screen);
  std::string result = UpperCase(p.chosenPath);
  if (!result.empty()) picker.LastPickedPath = result.substr(0, kPathMax);
  chosen = picker.LastReadEntry;
  SetCursorShape(cursorShape);
  return result;
}

}  // namespace kx
