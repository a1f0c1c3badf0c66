// Host paths as the DOS layer builds them: absolute, separated by '/', without a trailing
// slash but for the root itself; and which directory a path names.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace dos {

// The host path of `name` inside the directory `dir`.
std::string HostPathIn(const std::string& dir, std::string_view name);
// The directory that holds the entry `hostPath` names ("/" for an entry of the root).
std::string HostParentOf(const std::string& hostPath);
// Whether `path` lies below the directory `dir` (`dir` itself does not).
bool HostPathWithin(const std::string& path, const std::string& dir);

// Which directory a path names: what stays when it is renamed or its entries change.
struct DirectoryIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
};

}  // namespace dos
