/*
 * Turns an error into a message box on the screen: a file error is first joined from what failed,
 * the path and the reason, and then goes the same way as plain text, framed by an empty line above
 * and below.
 */
#include "veldrake/error_box.h"

#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "veldrake/definition_file.h"

namespace veldrake {

namespace {
// A path longer than this shows its end, so the file's own name stays in view.
constexpr size_t kShownPathMax = 60;

std::string ShownPath(const std::string& path) {
  if (path.size() <= kShownPathMax) return path;
  // The three dots count towards the limit: a path of 70 characters loses its first 13 and keeps
  // 57, so the result is exactly 60 long.
  return "..." + path.substr(path.size() - (kShownPathMax - 3));
}
}  // namespace

void ShowErrorBox(const std::string& text) {
  const std::string lineBreak(1, kx::kLineBreak);
  // The toolbox keeps the lines between calls and the box call takes no text, so lines left by an
  // earlier box have to go before new ones are added.
  kx::ClearBoxLines();
  kx::AddBoxLine(lineBreak + text + lineBreak);
  const kx::ColourPair& box = kx::Colours().ErrorBox;
  kx::ShowMessageBox(0, 0, 0, 0, box.fg, box.bg, " Error ", " Press ESC ", 0, 1,
                     kx::kBoxWait | kx::kBoxClear | kx::kBoxSave | kx::kBoxBeep);
}

void ShowFileError(const std::string& what, const std::string& path, int error) {
  ShowErrorBox(" " + what + " " + ShownPath(path) + " " + kx::kLineBreak + " " +
               DefinitionErrorText(error) + " ");
}

}  // namespace veldrake
