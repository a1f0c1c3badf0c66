// The editor's error messages: a box in the ErrorBox colours that beeps and waits for a key.
#pragma once

#include <string>

namespace veldrake {

// `text` is one line or several separated by character 141.
void ShowErrorBox(const std::string& text);
// "<what> <file>" and the reason for the DOS error, e.g. "Cannot save LASER.DEF" and
// "Disk full".
void ShowFileError(const std::string& what, const std::string& path, int error);

}  // namespace veldrake
