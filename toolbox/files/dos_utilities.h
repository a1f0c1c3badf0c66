// Small DOS services of the toolbox: whether a file exists, the drives there are and whether
// one is ready, the directory part of a path, a directory's volume label and free space, and
// the directory entry of one name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_find.h"

namespace kx {

using DirEntry = dos::DirEntry;

// A find-first with every attribute: a file, a directory or a wildcard that matches anything.
bool FileExists(const std::string& name);
// The valid drive letters in order ("C" on this host); B only with two diskette drives.
std::string DriveLetters();
// A find-first on the drive's root succeeds or finds nothing (error 18).
bool DriveReady(char driveLetter);
// Everything up to and including the last backslash; empty when there is none.
std::string DirectoryOf(const std::string& path);
// "C " and the disk's label; the prefix alone when the disk has no label. No prefix for a
// path without a drive.
std::string VolumeLabel(const std::string& directory);
// Free bytes on the path's drive (the current drive for a path without one); -1 for a
// drive that does not exist. The whole figure: disks here are far larger than 32 bits.
int64_t DiskFreeOf(const std::string& directory);
// The entry a find-first gives for the name; an empty record (no name) when there is none.
DirEntry GetDirEntry(const std::string& name);

}  // namespace kx
