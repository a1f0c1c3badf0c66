/*
 * Joins, splits and compares host paths as plain text, never asking the host; the root is handled
 * apart because it alone ends in a slash.
 */
#include "platform/dos/dos_host_path.h"

namespace dos {

std::string HostPathIn(const std::string& dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  if (dir != "/") path = dir;
  path += '/';
  path += name;
  return path;
}

std::string HostParentOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

bool HostPathWithin(const std::string& path, const std::string& dir) {
  // The slash test keeps "/a/bc" from counting as inside "/a/b".
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (dir == "/" || path[dir.size()] == '/');
}

}  // namespace dos
