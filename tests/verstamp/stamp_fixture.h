// A temporary directory of files with known times, and read-back of the times and contents,
// for the stamper's tests.
#pragma once

#include <ctime>
#include <string>

#include "tests/support/temp_dir.h"

namespace stamp_test {

class TempDir {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return path() + "/" + name; }
  // The directory as a DOS path: "C:\TMP\..." with backslashes.
  std::string DosPath() const;

 private:
  testing_support::TempDirectory dir_;
};

// What a run of the stamper gave: its exit code and its standard output.
struct Outcome {
  int code = -1;
  std::string output;
};

// A local date and time.
struct Stamp {
  int year, month, day, hour, minute, second;
  bool operator==(const Stamp&) const = default;
};
std::string ToString(const Stamp& s);

// A file with `content`, its modification and access times set to `modified` and `accessed`.
void MakeFile(const std::string& path, const std::string& content,
              const Stamp& modified = {2001, 2, 3, 4, 5, 6},
              const Stamp& accessed = {2002, 3, 4, 5, 6, 8});
void SetModifiedTime(const std::string& path, const Stamp& modified);
Stamp ModifiedTime(const std::string& path);
Stamp AccessedTime(const std::string& path);
std::string Contents(const std::string& path);
// Sets the DOS attribute extended attribute; false where the file system refuses it.
bool SetDosAttributes(const std::string& path, const std::string& value);
// Today in local time.
Stamp Today();

}  // namespace stamp_test
