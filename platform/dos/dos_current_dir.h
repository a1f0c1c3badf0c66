// The process's real current directory, as drive C: has it for its own: its host path is asked
// of the host again only when the directory may have changed (another one made current, it
// or one above it moved or removed), which the host's change notifications tell once the run
// watches.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos_host_path.h"
#include "platform/dos/dos_host_watches.h"

namespace dos {

class CurrentDirectory : private HostWatches::Listener {
 public:
  explicit CurrentDirectory(HostWatches& watches);
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  // The current directory as a host path, the host's reported changes taken in; false when
  // it has been removed (or cannot be named), so that nothing falls back to another directory.
  bool HostPath(std::string& path);

  // After HostPath: the directory's identity, while its path is known good (it is the
  // process's current one, checked by its identity, and neither it nor a directory above it
  // has moved or gone since); nullptr while the path is not watched.
  const DirectoryIdentity* Known() const { return known_ ? &identity_ : nullptr; }

  // `hostPath` as the shortest path that names the same entry: relative to the current
  // directory when it lies below it and the current directory's path is known good; else
  // `hostPath` itself.
  const char* Shortest(const std::string& hostPath) const;

 private:
  void Reported(const inotify_event& event) override;
  void DropWatches();

  HostWatches& watches_;
  bool known_ = false;
  std::string path_;
  DirectoryIdentity identity_;
  std::vector<int> held_;   // watches on the directory and every one above it
};

// The process's current directory asked of the host, without any drive.
bool CurrentHostDirectoryUncached(std::string& path);

}  // namespace dos
