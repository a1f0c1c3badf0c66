/*
 * Translates between DOS paths and host paths, and builds the current-directory, program-path and
 * free-space calls on that translation. A DOS path is split at its separators and walked from the
 * host root or the current directory, with a directory listing looked up for each ordinary name.
 * The opposite walk looks up host names in the same kind of listing and collects their 8.3 names.
 * Both walks hand the listing just used to the next read as its parent. Except in the uncached
 * form, they share the kept listings and current directory of TheDrive().
 */
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_host_path.h"
#include "platform/dos/dos_listing.h"
#include "platform/dos/dos_names.h"

namespace dos {

namespace {

constexpr int kDriveC = 3;

bool Separator(char c) { return c == '\\' || c == '/'; }

// Empty parts are dropped, so doubled, leading and trailing separators make no difference:
// "\\WORK\\\\MAIN\\" gives WORK and MAIN, and a bare root gives no parts.
std::vector<std::string> Split(const std::string& path, bool (*separator)(char)) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (separator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// A name DOS would refuse to create: wildcards, the characters DOS keeps for itself, control bytes.
bool CreatableName(const std::string& name) {
  for (char ch : name) {
    // Unsigned, because where char is signed the accented letters of code page 437 would be
    // negative and be refused as control bytes.
    uint8_t c = uint8_t(ch);
    if (c < 32 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
        c == ':' || c == 127) {
      return false;
    }
  }
  return true;
}

}  // namespace

int ResolvePath(const std::string& dosPath, std::string& hostPath, bool forCreate) {
  HostEntry entry;
  const int err = ResolveEntry(dosPath, forCreate, entry);
  // ResolveEntry fills the path just before it returns Ok, so after an error hostPath is empty.
  hostPath = std::move(entry.path);
  return err;
}

int ResolveEntry(const std::string& dosPath, bool forCreate, HostEntry& entry) {
  entry = HostEntry{};
  std::string rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    // Clearing bit 0x20 folds the case of a letter: 'c' (0x63) becomes 'C' (0x43).
    char letter = char(rest[0] & ~0x20);
    if (letter != 'C') return PathNotFound;
    rest = rest.substr(2);
  }
  // Only a wholly empty path is refused here; "C:" also leaves nothing to walk, but names the
  // current directory.
  if (rest.empty() && dosPath.empty()) return PathNotFound;
  Drive& drive = TheDrive();
  std::string current = "/";
  bool changesTaken = false;   // by the look at the current directory, for the first step
  if (rest.empty() || !Separator(rest[0])) {
    if (!drive.current.HostPath(current)) return PathNotFound;
    changesTaken = true;
  }
  // A walk from the current directory names the directories below it relative to it.
  const std::string start = changesTaken ? current : std::string();
  const DirectoryIdentity* startIdentity = changesTaken ? drive.current.Known() : nullptr;
  std::vector<std::string> parts = Split(rest, Separator);
  std::shared_ptr<const Listing> parent;   // the directory the walk came from, when it did
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    entry.type = DT_UNKNOWN;
    if (part == ".") continue;
    if (part == "..") {
      current = HostParentOf(current);
      // The step is made on the text of the path, without reading a listing.
      parent.reset();   // a parent is checked afresh, as where a walk starts
      continue;
    }
    WalkStep step;
    step.parent = parent.get();
    step.changesTaken = changesTaken && !parent;
    // The identity belongs to the starting directory alone, so it is withheld when a leading ".."
    // has already moved the walk elsewhere.
    step.known = step.changesTaken && current == start ? startIdentity : nullptr;
    step.base = start.empty() ? nullptr : &start;
    std::shared_ptr<const Listing> listing;
    int err = drive.listings.Read(current, listing, step);
    // Holds for one read only; later steps must not rely on the look taken at the start.
    changesTaken = false;
    // What is being read here is a directory on the way, so its absence is error 3 even when the
    // last part is being looked up.
    if (err != Ok) return err == FileNotFound ? PathNotFound : err;
    long found = FindComponent(*listing, part);
    if (found >= 0) {
      current = HostPathIn(current, listing->names.Host(size_t(found)));
      entry.type = listing->types[size_t(found)];
      // Shared ownership keeps this listing alive while the next step points to it.
      parent = listing;
    } else if (last && forCreate) {
      if (!CreatableName(part)) return PathNotFound;
      current = HostPathIn(current, Cp437ToUtf8(part));
    } else {
      return last ? FileNotFound : PathNotFound;
    }
  }
  // Below where the walk started (".." may have left it), or else below the current
  // directory as last known.
  entry.nameAt = start.size() > 1 && HostPathWithin(current, start)
                     ? start.size() + 1
                     : size_t(drive.current.Shortest(current) - current.c_str());
  // Moved last, since the offset above is worked out from the text of current.
  entry.path = std::move(current);
  return Ok;
}

namespace {

// `drive`: the drive whose kept listings and current directory to use; nullptr for none.
std::string HostPathToDos(const std::string& hostPath, Drive* drive) {
  std::string absolute = hostPath;
  if (hostPath.empty() || hostPath[0] != '/') {
    std::string cwd;
    if (!(drive ? drive->current.HostPath(cwd) : CurrentHostDirectoryUncached(cwd))) return {};
    absolute = HostPathIn(cwd, hostPath);
  }
  std::string dosPath = "C:";
  std::string current = "/";
  std::shared_ptr<const Listing> parent;
  for (const std::string& part : Split(absolute, [](char c) { return c == '/'; })) {
    if (part == ".") continue;
    if (part == "..") {
      current = HostParentOf(current);
      parent.reset();
      size_t back = dosPath.rfind('\\');
      // "C:\\WORK\\MAIN" goes back to "C:\\WORK"; at the bare "C:" there is no backslash to find,
      // so ".." stays at the root.
      if (back != std::string::npos) dosPath.resize(back);
      continue;
    }
    std::string name;
    std::shared_ptr<const Listing> listing;
    int err = drive ? drive->listings.Read(current, listing, {.parent = parent.get()})
                    : ReadListingUncached(current, listing);
    // Dropped only after the read that used it; a part that is not found leaves the next step
    // without a parent.
    parent.reset();
    if (err == Ok) {
      long found = FindHostName(*listing, part);
      if (found >= 0) {
        name = listing->names.Dos(size_t(found));
        parent = listing;
      }
    }
    // Also taken when the entry is listed but could be given no 8.3 name.
    if (name.empty()) {  // not on the disk (yet): its name upper-cased as far as it goes
      std::string cp437;
      Utf8ToCp437(part, cp437);
      name = DosUpper(cp437);
    }
    dosPath += "\\" + name;
    current = HostPathIn(current, part);
  }
  return dosPath.size() == 2 ? "C:\\" : dosPath;
}

}  // namespace

std::string HostPathToDos(const std::string& hostPath) { return HostPathToDos(hostPath, &TheDrive()); }

std::string HostPathToDosUncached(const std::string& hostPath) {
  return HostPathToDos(hostPath, nullptr);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args(1);
  for (int i = 1; i < argc; ++i) {
    std::string cp437;
    // An argument with no code page 437 form is passed on with its bytes unchanged.
    args.push_back(Utf8ToCp437(argv[i], cp437) ? cp437 : std::string(argv[i]));
  }
  return args;
}

std::function<std::string()> ProgramPath(const char* argv0) {
  // Keeps its own copy of argv0, as the function runs later.
  return [started = std::string(argv0 != nullptr ? argv0 : "")] {
    std::string exe(PATH_MAX, '\0');
    ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
    if (length > 0) {
      // readlink writes no NUL and returns the length, so the buffer is cut to it.
      exe.resize(size_t(length));
    } else {
      exe = started;
    }
    return HostPathToDos(exe);
  };
}

int GetCurrentDirectory(int drive, std::string& dosPath) {
  dosPath.clear();
  if (drive != 0 && drive != kDriveC) return InvalidDrive;
  std::string cwd;
  if (!TheDrive().current.HostPath(cwd)) return PathNotFound;
  dosPath = HostPathToDos(cwd);
  return Ok;
}

int SetCurrentDirectory(const std::string& dosPath) {
  std::string hostPath;
  int err = ResolvePath(dosPath, hostPath);
  if (err != Ok) return PathNotFound;
  const int changed = chdir(hostPath.c_str());
  const int error = errno;
  if (changed != 0) {
    // A path that resolves to a file fails in chdir with ENOTDIR and so also reports 3.
    return error == ENOENT || error == ENOTDIR ? PathNotFound : ErrorFromErrno(error);
  }
  return Ok;
}

int CurrentDrive() { return kDriveC; }

bool DriveValid(int drive) { return drive == 0 || drive == kDriveC; }

int64_t DiskFree(int drive) {
  if (!DriveValid(drive)) return -1;
  // Drive C spans the host's mounts; the one that matters is where the work is: the
  // current directory's file system.
  struct statvfs fs{};
  if (statvfs(".", &fs) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are widened
  // before multiplying: 1,000,000 blocks of 4096 bytes are already 4,096,000,000.
  return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

int64_t DiskFreeAt(const std::string& dosDirectory) {
  std::string hostPath;
  // An empty directory stands for the current one; it becomes "." because ResolveEntry refuses an
  // empty path.
  if (ResolvePath(dosDirectory.empty() ? std::string(".") : dosDirectory, hostPath) != Ok) return -1;
  struct statvfs fs{};
  if (statvfs(hostPath.c_str(), &fs) != 0) return -1;
  return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

}  // namespace dos
