#include "toolbox/files/file_error_box.h"

#include <algorithm>

#include "platform/dos/dos_error.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"

namespace kx {

namespace {

constexpr int kPopupColumn = 10, kPopupRow = 5;
// The widest line the pop-up holds with its frame on the screen, its blank on each side
// included.
constexpr size_t kPopupLineMax = 80 - kPopupColumn - 1;

}  // namespace

std::string FittedPath(const std::string& path, size_t maximum) {
  if (path.size() <= maximum) return path;
  if (maximum <= 3) return path.substr(0, maximum);
  // The drive and its root, "...", and as many of the last components as fit.
  const size_t slash = path.find('\\');
  const size_t root = slash == std::string::npos ? 0 : slash + 1;
  const std::string head = path.substr(0, root) + "...";
  if (head.size() < maximum) {
    const size_t cut = path.find('\\', path.size() - (maximum - head.size()));
    // At least the last name: the closing backslash of a directory alone is not enough.
    if (cut != std::string::npos && cut >= root && cut + 1 < path.size()) return head + path.substr(cut);
  }
  return "..." + path.substr(path.size() - (maximum - 3));
}

std::string DosErrorText(int error) {
  switch (error) {
    case dos::FileNotFound: return "File not found";
    case dos::PathNotFound: return "Path not found";
    case dos::TooManyOpenFiles: return "Too many open files";
    case dos::AccessDenied: return "Access denied";
    case dos::InvalidHandle: return "Invalid handle";
    case dos::InvalidData: return "Invalid data";
    case dos::InvalidDrive: return "Invalid drive";
    case dos::NotSameDevice: return "Not same device";
    case dos::NoMoreFiles: return "No more files";
    case dos::WriteFault: return "Write fault";
    case dos::ReadFault: return "Read fault";
    case dos::GeneralFailure: return "General failure";
    case dos::SharingViolation: return "File is in use";
    case dos::HandleDiskFull:
    case dos::DiskFull: return "Disk full";
    case dos::FileExists: return "File exists";
    case dos::ReadPastEnd: return "Read past end of file";
    default: return "DOS error " + std::to_string(error);
  }
}

void ShowFileErrorPopup(const std::string& title, const std::string& what,
                        const std::string& path, int error) {
  const std::string line(1, kLineBreak);
  const size_t room = kPopupLineMax - std::min(kPopupLineMax, what.size() + 3);
  const std::string text = line + " " + what + " " + FittedPath(path, room) + " " + line + " " +
                           DosErrorText(error) + " " + line;
  ShowPopup(kPopupColumn, kPopupRow, ErrorBox.fg, ErrorBox.bg, title, text, " Press Any Key ",
            kSingleFrame, 1, true);
}

}  // namespace kx
