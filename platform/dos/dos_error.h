// DOS error numbers, the translation of host errors into them, and fault injection so that
// callers can be tested on the failures a disk can give.
#pragma once

namespace dos {

// DOS error numbers (and the run-time numbers for what DOS itself does not number).
constexpr int Ok = 0;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int InvalidData = 13;
constexpr int InvalidDrive = 15;
constexpr int NotSameDevice = 17;
constexpr int NoMoreFiles = 18;
constexpr int WriteFault = 29;
constexpr int ReadFault = 30;
constexpr int SharingViolation = 32;
constexpr int HandleDiskFull = 39;
constexpr int GeneralFailure = 31;
constexpr int FileExists = 80;
constexpr int ReadPastEnd = 100;
constexpr int DiskFull = 101;

// Host errno -> DOS error number. Errors DOS has no number for are a general failure (31),
// never a bare 5. A full disk is 39 here; a failed write reports it as 101 (WriteErrorFromErrno).
int ErrorFromErrno(int err);
// The same for a failed write: a full disk or quota is 101 and an I/O error a write fault (29).
int WriteErrorFromErrno(int err);

// Fault injection: the next `count` operations of kind `op` fail with `error`. The faults
// belong to the running machine, so every program run starts without any.
enum class Op { Open, Create, Read, Write, Close, Delete, Rename, SetTime };
void FailNext(Op op, int error, int count = 1);
// Used by the DOS services: the error to fail this operation with, or 0 to go ahead.
int InjectedFault(Op op);

}  // namespace dos
