// The terminal's line settings and modes while the host is full-screen, and the way back on
// every exit: a normal end, the end signals (restored, then raised again with the default
// action), crashes (restored from a precomputed byte string, async-signal-safe), suspend
// (restored while stopped, raw again on continue). On a signal's way out the modes are written
// only as far as the terminal takes them within a short bound, so that a terminal that reads
// nothing never keeps the signal from ending the program; the line settings come back anyway. Resizes and continues are reported through
// flags and a wake-up pipe that the host's poll() watches.
#pragma once

#include <cstddef>
#include <string>

namespace pc::tty {

// Saves the settings of `inFd`, puts it in raw mode, installs the signal handlers and writes
// `screenBytes` (to the alternate screen, or nothing) and `enterBytes` (modes on) to `outFd`.
// False with `error` set when the settings cannot be read.
bool Enter(int inFd, int outFd, const std::string& screenBytes, const std::string& enterBytes,
           std::string& error);
// The bytes that give the terminal back (modes off, cursor, pen, the shell's screen); kept for
// the signal handlers. A continue after a stop writes the screen and enter bytes again; one
// that came without the terminal having been given back (after SIGSTOP) only the enter bytes,
// so that the terminal's saved cursor stays the shell's.
void SetLeaveBytes(const std::string& leaveBytes);
// Gives the terminal back: writes the leave bytes, restores the settings and the handlers.
void Leave();

// The read end of the wake-up pipe (-1 when not active); drained by TakeEvents.
int WakeFd();

// Writes all of `bytes`, going on after interruptions; safe inside a signal handler.
void WriteFully(int fd, const char* bytes, size_t length);
struct Events {
  bool resized = false;    // SIGWINCH
  bool continued = false;  // SIGCONT: the terminal was someone else's meanwhile
};
Events TakeEvents();

}  // namespace pc::tty
