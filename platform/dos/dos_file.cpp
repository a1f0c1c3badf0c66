#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"

namespace dos {

namespace {

// Opens a resolved DOS path; a directory is refused as DOS refuses it.
int OpenHost(const std::string& dosPath, int flags, bool forCreate, File& f) {
  f = File{};
  std::string hostPath;
  int err = ResolvePath(dosPath, hostPath, forCreate);
  if (err != Ok) return err;
  // Non-blocking, so that a FIFO or a device never holds the open; only regular files are
  // files to DOS.
  int fd = open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return ErrorFromErrno(errno);
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return AccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.fd = fd;
  f.hostPath = hostPath;
  return Ok;
}

std::string DirectoryOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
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

int ReadBlock(File& f, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (int fault = InjectedFault(Op::Read)) return fault;
  char* p = static_cast<char*>(buf);
  while (got < count) {
    ssize_t n = read(f.fd, p + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EIO ? ReadFault : ErrorFromErrno(errno);
    if (n == 0) break;
    got += uint32_t(n);
  }
  return Ok;
}

int WriteBlock(File& f, const void* buf, uint32_t count, uint32_t& written) {
  written = 0;
  if (int fault = InjectedFault(Op::Write)) return fault;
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
  struct stat st{};
  if (fstat(f.fd, &st) != 0) return ErrorFromErrno(errno);
  DateTime t = FromHostTime(st.st_mtim.tv_sec);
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
  times[1].tv_sec = ToHostTime(Unpack(time, date));
  times[1].tv_nsec = 0;
  if (futimens(f.fd, times) != 0) return ErrorFromErrno(errno);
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

int ReplaceFile(const std::string& dosPath, const void* data, uint32_t count) {
  std::string hostPath;
  int err = ResolvePath(dosPath, hostPath, true);
  if (err != Ok) return err;
  // A link is followed, so that the file it names gets the new content and the link stays.
  char real[PATH_MAX];
  if (realpath(hostPath.c_str(), real) != nullptr) hostPath = real;

  struct stat old{};
  bool hadOld = stat(hostPath.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) return AccessDenied;

  if (int fault = InjectedFault(Op::Create)) return fault;
  std::string dir = DirectoryOf(hostPath);
  std::string temp = hostPath + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);

  auto fail = [&](int error) {
    close(fd);
    unlink(temp.c_str());
    return error;
  };
  mode_t mode;
  if (hadOld) {
    mode = old.st_mode & 07777;
    // The owner stays where the host allows it (root); otherwise the file becomes the
    // replacing user's, as with any program that saves by renaming.
    int kept = fchown(fd, old.st_uid, old.st_gid);
    (void)kept;
    char attrib[256];
    ssize_t got = getxattr(hostPath.c_str(), "user.DOSATTRIB", attrib, sizeof attrib);
    if (got > 0) fsetxattr(fd, "user.DOSATTRIB", attrib, size_t(got), 0);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) return fail(ErrorFromErrno(errno));

  if (int fault = InjectedFault(Op::Write)) return fail(fault);
  uint32_t written = 0;
  err = WriteAll(fd, data, count, written);
  if (err != Ok) return fail(err);
  if (fsync(fd) != 0) return fail(WriteErrorFromErrno(errno));
  if (close(fd) != 0) {
    int closeErr = errno;
    unlink(temp.c_str());
    return WriteErrorFromErrno(closeErr);
  }
  if (int fault = InjectedFault(Op::Rename)) {
    unlink(temp.c_str());
    return fault;
  }
  if (rename(temp.c_str(), hostPath.c_str()) != 0) {
    int renameErr = errno;
    unlink(temp.c_str());
    return ErrorFromErrno(renameErr);
  }
  // The rename itself reaches the disk with the directory.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return Ok;
}

}  // namespace dos
