#include "platform/dos/dos_current_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace dos {

bool CurrentHostDirectoryUncached(std::string& path) {
  char usual[PATH_MAX];
  if (getcwd(usual, sizeof usual) != nullptr) {
    path = usual;
    return path[0] == '/';   // "(unreachable)/..." names no directory here
  }
  path.clear();
  if (errno != ERANGE) return false;
  std::string buffer(size_t(PATH_MAX) * 2, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() >= (size_t(1) << 24)) return false;
    buffer.assign(buffer.size() * 2, '\0');
  }
  buffer.resize(buffer.find('\0'));
  path = std::move(buffer);
  return path[0] == '/';
}

CurrentDirectory::CurrentDirectory(HostWatches& watches) : watches_(watches) {
  watches_.Listen(*this);
}

void CurrentDirectory::Reported(const inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    known_ = false;
    return;
  }
  if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) == 0) return;
  auto held = std::find(held_.begin(), held_.end(), event.wd);
  if (held == held_.end()) return;
  known_ = false;
  if (event.mask & IN_IGNORED) {
    held_.erase(std::remove(held_.begin(), held_.end(), event.wd),
                        held_.end());
  }
}

// The watches kept for an earlier current directory go.
void CurrentDirectory::DropWatches() {
  for (int watch : held_) watches_.Release(watch);
  held_.clear();
}

bool CurrentDirectory::HostPath(std::string& path) {
  struct stat here{};
  watches_.Take();
  if (known_) {
    // A move by another process has been taken in just above; only this program could have
    // made another directory current. A removal is reported only once the directory is let
    // go of, which the current one is not: until then it has no links.
    if (stat(".", &here) == 0 && here.st_dev == identity_.dev && here.st_ino == identity_.ino &&
        here.st_nlink > 0) {
      path = path_;
      return true;
    }
    known_ = false;
  }
  DropWatches();
  watches_.CountLook();
  if (!CurrentHostDirectoryUncached(path)) return false;
  if (!watches_.WorthWatching() || !watches_.Open()) return true;
  // Watch the directory and every one above it for moving or going, then make sure the path
  // still names the current directory.
  for (size_t slash = path.size();;) {
    std::string prefix = slash == 0 ? std::string("/") : path.substr(0, slash);
    const int watch =
        watches_.Add(prefix.c_str(), IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD);
    if (watch < 0) {
      DropWatches();
      return true;
    }
    held_.push_back(watch);
    if (slash == 0) break;
    slash = path.rfind('/', slash - 1);
  }
  struct stat named{};
  if (stat(".", &here) != 0 || stat(path.c_str(), &named) != 0 || here.st_dev != named.st_dev ||
      here.st_ino != named.st_ino) {
    DropWatches();
    return true;
  }
  known_ = true;
  path_ = path;
  identity_ = {here.st_dev, here.st_ino};
  return true;
}

const char* CurrentDirectory::Shortest(const std::string& hostPath) const {
  if (!known_ || path_ == "/" || !HostPathWithin(hostPath, path_)) return hostPath.c_str();
  return hostPath.c_str() + path_.size() + 1;
}

}  // namespace dos
