// A fresh directory under /tmp (or another parent) for one test, removed with everything in it
// at the end.
#pragma once

#include <string>

namespace testing_support {

class TempDirectory {
 public:
  // The name is a valid short name as it stands ("vkA8b3Zq"): a longer one would be shown to
  // DOS by an alias numbered among /tmp's other long names, which tests running side by side
  // keep changing.
  explicit TempDirectory(const std::string& parent = "/tmp");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A fresh directory that is the working directory for its life; the one before comes back at
// the end.
class TempWorkingDirectory : public TempDirectory {
 public:
  TempWorkingDirectory();
  ~TempWorkingDirectory();

 private:
  std::string previous_;
};

}  // namespace testing_support
