// What another process is doing, as the kernel tells it: whether it sleeps waiting for input
// with everything on its terminal read, so that a test sends its next key only then.
#pragma once

#include <chrono>
#include <functional>

namespace testing_support {

// Long enough for the slowest machine under full load; a wait ends as soon as its condition
// holds.
constexpr std::chrono::seconds kWaitDeadline{60};

// Calls `ready` every few milliseconds until it holds (true) or `deadline` passes (false).
bool PollUntil(const std::function<bool()>& ready,
               std::chrono::milliseconds deadline = kWaitDeadline);

// The process's state letter (R running, S asleep, ...) and its parent's id; false when it is
// gone.
bool ProcessStatus(int pid, char& state, int& parent);

// The bytes the process has read so far from any file, its terminal among them; -1 where the
// kernel does not tell.
long long BytesRead(int pid);

// Whether the process sleeps in a wait for input: in poll or select where the kernel tells
// (it may refuse another user's process), else merely asleep.
bool WaitsForInput(int pid);

// Whether the process is in a write to its descriptor `fd` that has not returned: it sleeps
// there while the file takes no more.
bool WaitsToWrite(int pid, int fd);

// Waits until the process has read at least `bytesRead` bytes in all (-1: any), `tty` (a
// descriptor of its terminal) holds nothing unread, and it sleeps waiting for input, steadily
// for longer than a terminal program takes to tell a lone Esc from the start of a key's
// sequence. `meanwhile` runs on every look (to drain the program's output, say).
bool WaitUntilIdle(int pid, int tty, long long bytesRead = -1,
                   const std::function<void()>& meanwhile = {});

}  // namespace testing_support
