#include "platform/dos/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_host_path.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "platform/machine.h"

namespace dos {

namespace {

// Opens `name` (from `dirFd`) and keeps it open only if it is a regular file, whatever the
// name held a moment ago; the open never waits (a FIFO put there meanwhile) nor takes a
// terminal as the controlling one. The descriptor, or minus the DOS error.
int OpenRegular(int dirFd, const char* name, int flags, struct stat& st) {
  int fd = openat(dirFd, name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -(errno == ELOOP ? AccessDenied : ErrorFromErrno(errno));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -AccessDenied;
  }
  return fd;
}

// Only regular files are files to DOS: a directory, FIFO, socket or device is refused before
// it is opened. `hostPath` is the entry's whole path, and from `nameAt` on its name from
// `dirFd`; `type` is the directory's word on it (DT_*).
int OpenEntry(int dirFd, std::string hostPath, size_t nameAt, unsigned char type,
              int flags, bool forCreate, File& f) {
  const char* name = hostPath.c_str() + nameAt;
  // The directory's own word on the entry spares a look-up; a link or an entry of unknown
  // type is looked up.
  if (type != DT_REG && type != DT_UNKNOWN && type != DT_LNK) return AccessDenied;
  struct stat st{};
  if (type != DT_REG) {
    bool exists = fstatat(dirFd, name, &st, 0) == 0;
    if (exists && !S_ISREG(st.st_mode)) return AccessDenied;
    if (!exists && forCreate) {
      struct stat link{};
      // A link that points nowhere: creating through it would make a file somewhere else.
      if (fstatat(dirFd, name, &link, AT_SYMLINK_NOFOLLOW) == 0) return AccessDenied;
      flags |= O_NOFOLLOW;
    }
  }
  if (!forCreate) flags &= ~O_CREAT;
  int fd = OpenRegular(dirFd, name, flags, st);
  if (fd < 0) return -fd;
  // O_NONBLOCK stays: it only ever changes anything for FIFOs and devices, which are refused.
  f.fd = fd;
  f.hostPath = std::move(hostPath);
  f.timeKnown = true;
  f.modifiedSeconds = st.st_mtim.tv_sec;
  return Ok;
}

int OpenHost(const std::string& dosPath, int flags, bool forCreate, File& f) {
  f = File{};
  HostEntry entry;
  int err = ResolveEntry(dosPath, forCreate, entry);
  if (err != Ok) return err;
  return OpenEntry(AT_FDCWD, std::move(entry.path), entry.nameAt, entry.type, flags, forCreate, f);
}

// The host time of the last stamp asked for. A run usually sets many files to one time, and
// the C library's local-time conversion looks at the zone file on every call; the answer
// holds as long as the time zone named in the environment does.
struct StampTime {
  uint32_t key = UINT32_MAX;   // date << 16 | time; no packed time has all bits set
  std::string zone;            // TZ as it was ("\1" when unset)
  bool exact = false;
  time_t host = 0;
};

bool HostTimeOf(uint16_t time, uint16_t date, time_t& host) {
  StampTime& memo = pc::TheMachine().State<StampTime>();
  const char* tz = getenv("TZ");
  const char* zone = tz != nullptr ? tz : "\1";
  const uint32_t key = uint32_t(date) << 16 | time;
  if (memo.key != key || memo.zone != zone) {
    memo.exact = ToHostTimeExactly(Unpack(time, date), memo.host);
    memo.key = key;
    memo.zone = zone;
  }
  host = memo.host;
  return memo.exact;
}

int WriteAll(int fd, const void* buf, uint32_t count, uint32_t& written) {
  written = 0;
  const char* p = static_cast<const char*>(buf);
  while (written < count) {
    ssize_t n = write(fd, p + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WriteErrorFromErrno(errno);
    if (n == 0) return DiskFull;
    written += uint32_t(n);
  }
  return Ok;
}

}  // namespace

int OpenRead(const std::string& dosPath, File& f) {
  if (int fault = InjectedFault(Op::Open)) return fault;
  return OpenHost(dosPath, O_RDONLY, false, f);
}

int OpenFoundRead(const SearchRec& search, const DirEntry& entry, File& f) {
  if (int fault = InjectedFault(Op::Open)) return fault;
  f = File{};
  FoundEntry found;
  if (!LocateFound(search, entry, found)) return (entry.attr & Directory) ? AccessDenied : FileNotFound;
  std::string hostPath = HostPathIn(*found.hostDir, found.hostName);
  const size_t nameAt = hostPath.size() - found.hostName.size();
  return OpenEntry(found.dirFd, std::move(hostPath), nameAt, found.type, O_RDONLY, false, f);
}

int OpenReadWrite(const std::string& dosPath, File& f) {
  if (int fault = InjectedFault(Op::Open)) return fault;
  return OpenHost(dosPath, O_RDWR, false, f);
}

int Create(const std::string& dosPath, File& f) {
  if (int fault = InjectedFault(Op::Create)) return fault;
  return OpenHost(dosPath, O_RDWR | O_CREAT | O_TRUNC, true, f);
}

int Close(File& f) {
  if (f.fd < 0) return InvalidHandle;
  int fd = f.fd;
  f = File{};
  if (int fault = InjectedFault(Op::Close)) {
    close(fd);
    return fault;
  }
  // The descriptor is gone even when close reports an error; the error still counts, since a
  // late write failure (NFS, quotas) shows only here.
  if (close(fd) != 0 && errno != EINTR) return WriteErrorFromErrno(errno);
  return Ok;
}

int FileSize(File& f, uint32_t& size) {
  size = 0;
  struct stat st{};
  if (fstat(f.fd, &st) != 0) return ErrorFromErrno(errno);
  size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
  return Ok;
}

int Seek(File& f, uint32_t offset) {
  if (lseek(f.fd, off_t(offset), SEEK_SET) < 0) return ErrorFromErrno(errno);
  return Ok;
}

namespace {

// Reads until `count` bytes are in or the file ends, going on after interruptions; `readSome`
// reads once into `p`, at most `n` bytes, `done` of them already in.
template <class ReadSome>
int ReadUntilFull(void* buf, uint32_t count, uint32_t& got, ReadSome readSome) {
  got = 0;
  if (int fault = InjectedFault(Op::Read)) return fault;
  char* p = static_cast<char*>(buf);
  while (got < count) {
    ssize_t n = readSome(p + got, count - got, got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EIO ? ReadFault : ErrorFromErrno(errno);
    if (n == 0) break;
    got += uint32_t(n);
  }
  return Ok;
}

}  // namespace

int ReadBlock(File& f, void* buf, uint32_t count, uint32_t& got) {
  return ReadUntilFull(buf, count, got,
                       [&](char* p, uint32_t n, uint32_t) { return read(f.fd, p, n); });
}

int ReadBlockAt(File& f, uint32_t offset, void* buf, uint32_t count, uint32_t& got) {
  return ReadUntilFull(buf, count, got, [&](char* p, uint32_t n, uint32_t done) {
    return pread(f.fd, p, n, off_t(offset) + off_t(done));
  });
}

int WriteBlock(File& f, const void* buf, uint32_t count, uint32_t& written) {
  written = 0;
  if (int fault = InjectedFault(Op::Write)) return fault;
  f.timeKnown = false;
  return WriteAll(f.fd, buf, count, written);
}

int GetFileIdentity(File& f, FileIdentity& id) {
  id = FileIdentity{};
  struct stat st{};
  if (fstat(f.fd, &st) != 0) return ErrorFromErrno(errno);
  id.device = uint64_t(st.st_dev);
  id.inode = uint64_t(st.st_ino);
  id.size = uint64_t(st.st_size);
  id.modifiedNanos = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return Ok;
}

int GetFileTime(File& f, uint16_t& time, uint16_t& date) {
  time = date = 0;
  if (!f.timeKnown) {
    struct stat st{};
    if (fstat(f.fd, &st) != 0) return ErrorFromErrno(errno);
    f.modifiedSeconds = st.st_mtim.tv_sec;
    f.timeKnown = true;
  }
  DateTime t = FromHostTime(time_t(f.modifiedSeconds));
  time = PackTime(t);
  date = PackDate(t);
  return Ok;
}

int SetFileTime(File& f, uint16_t time, uint16_t date) {
  if (f.fd < 0) return InvalidHandle;
  if (int fault = InjectedFault(Op::SetTime)) return fault;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  // A time the local clock cannot show would be stored as another one: refused instead.
  if (!HostTimeOf(time, date, times[1].tv_sec)) return InvalidData;
  times[1].tv_nsec = 0;
  if (futimens(f.fd, times) != 0) return ErrorFromErrno(errno);
  f.timeKnown = true;
  f.modifiedSeconds = times[1].tv_sec;
  return Ok;
}

int Delete(const std::string& dosPath) {
  if (int fault = InjectedFault(Op::Delete)) return fault;
  std::string hostPath;
  int err = ResolvePath(dosPath, hostPath);
  if (err != Ok) return err;
  struct stat st{};
  if (lstat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return AccessDenied;
  if (unlink(hostPath.c_str()) != 0) return ErrorFromErrno(errno);
  return Ok;
}

int DeleteCreated(const std::string& dosPath, const FileIdentity& id) {
  if (int fault = InjectedFault(Op::Delete)) return fault;
  std::string hostPath;
  int err = ResolvePath(dosPath, hostPath);
  if (err != Ok) return err;
  struct stat st{};
  if (lstat(hostPath.c_str(), &st) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode) || uint64_t(st.st_dev) != id.device || uint64_t(st.st_ino) != id.inode) {
    return Ok;   // the name holds something else now: nothing of that file is left to delete
  }
  if (unlink(hostPath.c_str()) != 0) return ErrorFromErrno(errno);
  return Ok;
}

int GetAttr(const std::string& dosPath, uint8_t& attr) {
  attr = 0;
  std::string hostPath;
  int err = ResolvePath(dosPath, hostPath);
  if (err != Ok) return err;
  struct stat st{};
  if (stat(hostPath.c_str(), &st) != 0) return ErrorFromErrno(errno);
  size_t slash = hostPath.rfind('/');
  attr = HostAttributes(hostPath, hostPath.substr(slash + 1), S_ISDIR(st.st_mode), st.st_mode);
  return Ok;
}

namespace {

// The short name a new file takes beside its target where the file system offers no unnamed
// one: far shorter than any name, so that a target of 255 bytes can still be replaced.
int MakeShortTemp(const std::string& dir, std::string& temp) {
  temp = HostPathIn(dir, ".~XXXXXX");
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

// Writes the whole record into the old file itself, then cuts it to length, so that its
// links, owner, group and protection stay as they are.
int WriteInPlace(const std::string& hostPath, const void* data, uint32_t count) {
  struct stat st{};
  int fd = OpenRegular(AT_FDCWD, hostPath.c_str(), O_WRONLY | O_NOFOLLOW, st);
  if (fd < 0) return -fd;
  int err = InjectedFault(Op::Write);
  uint32_t written = 0;
  if (err == Ok) err = WriteAll(fd, data, count, written);
  if (err == Ok && ftruncate(fd, off_t(count)) != 0) err = WriteErrorFromErrno(errno);
  if (err == Ok && fsync(fd) != 0) err = WriteErrorFromErrno(errno);
  if (close(fd) != 0 && err == Ok && errno != EINTR) err = WriteErrorFromErrno(errno);
  return err;
}

void SyncDirectory(const std::string& dir) {
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

}  // namespace

int ReplaceFile(const std::string& dosPath, const void* data, uint32_t count) {
  std::string hostPath;
  int err = ResolvePath(dosPath, hostPath, true);
  if (err != Ok) return err;
  // A link is followed, so that the file it names gets the new content and the link stays.
  char real[PATH_MAX];
  if (realpath(hostPath.c_str(), real) != nullptr) hostPath = real;

  struct stat old{};
  bool hadOld = lstat(hostPath.c_str(), &old) == 0;
  // A directory, device, FIFO, or a link left unresolved above (it points nowhere).
  if (hadOld && !S_ISREG(old.st_mode)) return AccessDenied;
  // DOS refuses to replace a read-only file, and so does the host's own protection.
  if (hadOld && ((old.st_mode & S_IWUSR) == 0 || faccessat(AT_FDCWD, hostPath.c_str(), W_OK,
                                                           AT_EACCESS) != 0)) {
    return AccessDenied;
  }

  if (int fault = InjectedFault(Op::Create)) return fault;
  if (hadOld && old.st_nlink > 1) return WriteInPlace(hostPath, data, count);

  std::string dir = HostParentOf(hostPath);
  std::string temp;   // empty while the new file has no name
  // An unnamed file is named in the end through /proc; without /proc it gets a short name.
  int fd = access("/proc/self/fd", X_OK) == 0 ? open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                                               : -1;
  if (fd < 0) {
    fd = MakeShortTemp(dir, temp);
    // A directory that takes no new file: the file itself, which the user may write, is
    // written in place.
    if (fd == -EACCES && hadOld) return WriteInPlace(hostPath, data, count);
    if (fd < 0) return ErrorFromErrno(-fd);
  }
  auto discard = [&](int error) {
    if (fd >= 0) close(fd);
    if (!temp.empty()) unlink(temp.c_str());
    return error;
  };

  mode_t mode;
  if (hadOld) {
    mode = old.st_mode & 07777;
    struct stat made{};
    if (fstat(fd, &made) != 0) return discard(ErrorFromErrno(errno));
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
      // A replacement would change who owns the file: write the old one itself instead.
      discard(Ok);
      return WriteInPlace(hostPath, data, count);
    }
    char attrib[256];
    ssize_t got = getxattr(hostPath.c_str(), "user.DOSATTRIB", attrib, sizeof attrib);
    if (got > 0) fsetxattr(fd, "user.DOSATTRIB", attrib, size_t(got), 0);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) return discard(ErrorFromErrno(errno));

  if (int fault = InjectedFault(Op::Write)) return discard(fault);
  uint32_t written = 0;
  err = WriteAll(fd, data, count, written);
  if (err != Ok) return discard(err);
  if (fsync(fd) != 0) return discard(WriteErrorFromErrno(errno));
  if (int fault = InjectedFault(Op::Rename)) return discard(fault);

  if (temp.empty()) {
    // The unnamed file gets a short name only now, and at once the target's.
    std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
      char name[16];
      std::snprintf(name, sizeof name, ".~%06x", unsigned(random()) & 0xFFFFFFu);
      std::string candidate = HostPathIn(dir, name);
      if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp = candidate;
      } else if (errno != EEXIST) {
        return discard(ErrorFromErrno(errno));
      }
    }
    if (temp.empty()) return discard(FileExists);
  }
  if (close(fd) != 0 && errno != EINTR) {
    fd = -1;
    return discard(WriteErrorFromErrno(errno));
  }
  fd = -1;
  if (rename(temp.c_str(), hostPath.c_str()) != 0) return discard(ErrorFromErrno(errno));
  SyncDirectory(dir);   // the rename itself reaches the disk with the directory
  return Ok;
}

}  // namespace dos
