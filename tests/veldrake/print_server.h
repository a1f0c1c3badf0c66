// A print server of the test's own: the system's CUPS scheduler run in a scratch directory
// with its own configuration, port and local socket (never the machine's own scheduler), with
// a raw queue whose device is a listener of the test that records every job that reaches it.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace veldrake_test {

class ScratchPrintServer {
 public:
  // The queues: "raw" (the default destination) prints to the listener; "closed" takes no jobs.
  static constexpr const char* kQueue = "raw";
  static constexpr const char* kClosedQueue = "closed";

  // Why no scheduler can be run here (not installed, confined by a security profile); empty
  // when one can.
  static std::string Unavailable();

  ScratchPrintServer();
  ~ScratchPrintServer();
  ScratchPrintServer(const ScratchPrintServer&) = delete;
  ScratchPrintServer& operator=(const ScratchPrintServer&) = delete;

  // Starts the scheduler and waits until it takes requests: false with the reason.
  bool Start(std::string& why);
  // Ends the scheduler and waits for it to be gone.
  void Stop();
  // Ends it at once, as a crash would.
  void Kill();

  const std::string& Directory() const { return dir_.path(); }
  std::string SocketPath() const { return dir_.path() + "/cups.sock"; }
  // For the shell: the environment of a client of this server alone, `server` its address.
  std::string ClientEnvironment(const std::string& server) const;
  std::string ClientEnvironment() const { return ClientEnvironment(SocketPath()); }

  // Waits until at least `count` jobs have reached the queue's device; the jobs, in order.
  std::vector<std::string> WaitForJobs(size_t count);

 private:
  void Listen();
  bool WriteConfiguration(int port);

  testing_support::TempDirectory dir_;
  int deviceFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int devicePort_ = 0;
  pid_t pid_ = -1;
  std::thread listener_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> jobs_;
};

}  // namespace veldrake_test
