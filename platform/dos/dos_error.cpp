/*
 * Translates host errno values through one table, with failed writes checked for their own codes
 * first, and keeps a per-machine map of pending faults that FailNext fills and InjectedFault uses
 * up.
 */
#include "platform/dos/dos_error.h"

#include <cerrno>
#include <map>

#include "platform/machine.h"

namespace dos {

namespace {

struct ErrnoMapping { int err; int dos; };

constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, FileNotFound},       {ENOTDIR, PathNotFound},    {ENAMETOOLONG, PathNotFound},
    {ELOOP, PathNotFound},        {EMFILE, TooManyOpenFiles}, {ENFILE, TooManyOpenFiles},
    {EACCES, AccessDenied},       {EPERM, AccessDenied},      {EROFS, AccessDenied},
    {EISDIR, AccessDenied},       {ETXTBSY, AccessDenied},    {EBADF, InvalidHandle},
    {ENODEV, InvalidDrive},       {ENXIO, InvalidDrive},      {EXDEV, NotSameDevice},
    {EIO, ReadFault},             {EBUSY, SharingViolation},  {ENOSPC, HandleDiskFull},
    {EDQUOT, HandleDiskFull},     {EFBIG, HandleDiskFull},    {EEXIST, FileExists},
    {ENOTEMPTY, AccessDenied},    {EAGAIN, SharingViolation}, {EINVAL, GeneralFailure},
};

struct Fault { int error = 0; int count = 0; };

struct FaultState {
  std::map<Op, Fault> faults;
};

std::map<Op, Fault>& Faults() { return pc::TheMachine().State<FaultState>().faults; }

}  // namespace

int ErrorFromErrno(int err) {
  for (const ErrnoMapping& m : kErrnoTable) {
    if (m.err == err) return m.dos;
  }
  return GeneralFailure;
}

// These cases must precede the table, which would give 39 for ENOSPC and a read fault (30) for
// EIO.
int WriteErrorFromErrno(int err) {
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) return DiskFull;
  if (err == EIO) return WriteFault;
  return ErrorFromErrno(err);
}

// Replaces a fault still pending for `op` instead of adding to its count.
void FailNext(Op op, int error, int count) { Faults()[op] = {error, count}; }

int InjectedFault(Op op) {
  auto& faults = Faults();
  auto it = faults.find(op);
  if (it == faults.end() || it->second.count <= 0) return Ok;
  // With count 2, the first call leaves 1 and the second reaches 0; the error is copied before
  // erase invalidates `it`.
  if (--it->second.count == 0) {
    int error = it->second.error;
    faults.erase(it);
    return error;
  }
  return it->second.error;
}

}  // namespace dos
