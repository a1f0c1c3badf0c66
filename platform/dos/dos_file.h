// DOS file handles on host files. Every failure is returned as a DOS error number; none ends
// the program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_find.h"

namespace dos {

// A DOS handle. It knows the file's modification time from the moment it was opened, until a
// write through it changes the time.
struct File {
  int fd = -1;
  std::string hostPath;
  bool timeKnown = false;
  int64_t modifiedSeconds = 0;
};

int OpenRead(const std::string& dosPath, File& f);       // read-only
// Read-only, the file a search found: through the directory the search holds open and by the
// name the search found it under, so a pass over a search's results walks no path again and
// opens each file it was shown, whatever its DOS name has come to mean since. `search` is the
// record FindFirst filled (or a copy kept from then on). 2 for an entry of no such search.
int OpenFoundRead(const SearchRec& search, const DirEntry& entry, File& f);
int OpenReadWrite(const std::string& dosPath, File& f);
int Create(const std::string& dosPath, File& f);         // create or truncate
int Close(File& f);
int FileSize(File& f, uint32_t& size);                   // clamped to 0xFFFFFFFF
int Seek(File& f, uint32_t offset);
int ReadBlock(File& f, void* buf, uint32_t count, uint32_t& got);
// ReadBlock from `offset`, in one call, leaving the handle's position where it was.
int ReadBlockAt(File& f, uint32_t offset, void* buf, uint32_t count, uint32_t& got);
int WriteBlock(File& f, const void* buf, uint32_t count, uint32_t& written);  // short write: 101
int GetFileTime(File& f, uint16_t& time, uint16_t& date);
// Which host file a handle has open (device, inode), and what tells one state of it from
// another (size, modification time).
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNanos = 0;
  bool operator==(const FileIdentity&) const = default;
};
int GetFileIdentity(File& f, FileIdentity& id);
// Sets the modification time only (access time untouched); works on a read-only handle.
int SetFileTime(File& f, uint16_t time, uint16_t date);
int Delete(const std::string& dosPath);
int GetAttr(const std::string& dosPath, uint8_t& attr);
// Deletes the file at `dosPath` only while it is the file `id` names, by device and inode,
// whatever was written to it since (never a link, never a file put there since): 0 also when
// the name now holds something else, which stays.
int DeleteCreated(const std::string& dosPath, const FileIdentity& id);
// Replaces a file's contents, keeping what DOS and the user expect of it. A file DOS shows as
// read-only, or that the user may not write, is refused (5), as is anything but a regular file.
// A file with several links, or whose owner or group a new file could not take, is written in
// place. Any other goes to an unnamed (else short-named) file beside it, synced, and renamed
// over it with the old permission bits: a crash leaves the old content or the new, no stray file.
int ReplaceFile(const std::string& dosPath, const void* data, uint32_t count);

}  // namespace dos
