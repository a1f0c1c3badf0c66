// How a failed file operation is told to the user: the reason for a DOS error in the words
// every error box of the programs uses, and the toolbox's error pop-up that names the file
// and gives that reason.
#pragma once

#include <cstddef>
#include <string>

namespace kx {

// "Read fault" for 30, "Access denied" for 5, ...; "DOS error n" for a number without words.
std::string DosErrorText(int error);

// The path in at most `maximum` characters: its drive, "..." and as many of its last
// components as fit (C:\...\DOCS\VELDRAKE.DOC); where even the last name does not fit,
// "..." and the path's end.
std::string FittedPath(const std::string& path, size_t maximum);

// The error pop-up at column 10, row 5 in the ErrorBox colours, with the beep: `title`, then
// the line "<what> <path>" and the reason for `error`, "Press Any Key" below. A path too long
// for the screen is shortened where its middle directories are. Waits for a key or click and
// puts back the screen it covered.
void ShowFileErrorPopup(const std::string& title, const std::string& what,
                        const std::string& path, int error);

}  // namespace kx
