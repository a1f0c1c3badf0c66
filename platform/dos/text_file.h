// Reading text files line by line, the DOS way: CR or CR LF ends a line, a lone LF is a
// character of the line, a line keeps 255 characters, Ctrl-Z ends the file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dos {

constexpr size_t MaxTextLine = 255;
// The text is read this many bytes at a time.
constexpr size_t kTextBlockBytes = 65536;

struct TextFile {
  int fd = -1;
  std::vector<char> buffer;
  size_t pos = 0, len = 0;
  bool ended = false;         // nothing more to read from the file: its end or a Ctrl-Z
  int error = 0;              // a read error met on the way (the text then ends there)
};

int OpenText(const std::string& dosPath, TextFile& t);   // 0 or the DOS error; relative paths from the current directory
bool ReadLine(TextFile& t, std::string& line);           // false at end of file
// From the start of a line, on to the start of the next line whose first character is
// `first` (the line itself when it begins so), passing the others without taking them apart:
// the next ReadLine gives that line. False, with nothing left, at the end of the text.
bool SkipToLineStarting(TextFile& t, char first);
bool TextEof(const TextFile& t);
void CloseText(TextFile& t);

}  // namespace dos
