// DOS paths on the host: drive C: is the host root; its current directory is the process's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dos {

// "C:\\WORK\\FOO.TXT", "foo.txt", "..\\x", "c:/work" -> host path. Each component resolves
// case-insensitively (8.3 alias first, then the host name equal but for case). With
// `forCreate` a missing last component is kept as given. 0, 2 (last part missing) or
// 3 (a directory part missing, or a drive other than C).
int ResolvePath(const std::string& dosPath, std::string& hostPath, bool forCreate = false);
// An entry a DOS path names on the host, as the walk along the path found it.
struct HostEntry {
  std::string path;          // its host path
  // Its type as its directory tells it (a DT_* value; DT_UNKNOWN where the directory does not
  // say, for "." and "..", and for a name to create).
  unsigned char type = 0;
  // From here on `path` names the entry relative to the current directory, where it lies
  // below it (the walk started there, or the current directory's path is known good); 0 else.
  size_t nameAt = 0;
};
// The same as ResolvePath, with all that the host's open of the entry needs.
int ResolveEntry(const std::string& dosPath, bool forCreate, HostEntry& entry);
// An absolute host path in its DOS form, with 8.3 names and aliases: "C:\\WORK\\LONGFI~1.TXT".
// A relative one is taken from the current directory; "" when that has been removed.
std::string HostPathToDos(const std::string& hostPath);
// The same before any machine runs: nothing is kept for later.
std::string HostPathToDosUncached(const std::string& hostPath);
// The program's parameters, for RunProgram; [0], the DOS full path of the running program, is
// left empty for ProgramPath to work out when the program asks.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// The DOS full path of the running program (as started with `argv0`), worked out on the machine.
std::function<std::string()> ProgramPath(const char* argv0);

// drive 0 = current, 1 = A, ...; "C:\\WORK\\MAIN". 0, 15, or 3 when the current directory
// has been removed.
int GetCurrentDirectory(int drive, std::string& dosPath);
int SetCurrentDirectory(const std::string& dosPath);   // 0 or 3
int CurrentDrive();                                    // 3 = C
bool DriveValid(int drive);                            // 1 = A ...; only C exists
// Free bytes for a program on the drive (0 = current), or -1 for an invalid drive.
int64_t DiskFree(int drive);
// Free bytes on the file system that holds a directory: drive C spans the host's mounts, and
// the space that counts for a directory is its own. -1 when the directory cannot be found.
int64_t DiskFreeAt(const std::string& dosDirectory);

}  // namespace dos
