// DOS file handles on host files. Every failure is returned as a DOS error number; none ends
// the program.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

struct File { int fd = -1; std::string hostPath; };   // a DOS handle

int OpenRead(const std::string& dosPath, File& f);       // read-only
int OpenReadWrite(const std::string& dosPath, File& f);
int Create(const std::string& dosPath, File& f);         // create or truncate
int Close(File& f);
int FileSize(File& f, uint32_t& size);                   // clamped to 0xFFFFFFFF
int Seek(File& f, uint32_t offset);
int ReadBlock(File& f, void* buf, uint32_t count, uint32_t& got);
int WriteBlock(File& f, const void* buf, uint32_t count, uint32_t& written);  // short write: 101
int GetFileTime(File& f, uint16_t& time, uint16_t& date);
// What tells one state of a file from another: device, inode, size, modification time.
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
// Atomic replace: the data goes to a new file beside the target, is synced, and renamed over
// it with the old file's permission bits; the target is the old or the new content, never short.
int ReplaceFile(const std::string& dosPath, const void* data, uint32_t count);

}  // namespace dos
