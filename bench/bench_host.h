// What benchmarks do on the host: a scratch directory, files made in it, and other programs
// run to their end with their wall and CPU time.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"

extern char** environ;

namespace bench {

// A fresh directory "/tmp/<prefix>_XXXXXX", removed with everything in it at the end. A
// benchmark cannot go on without it.
class TempDirectory {
 public:
  explicit TempDirectory(const std::string& prefix) : path_("/tmp/" + prefix + "_XXXXXX") {
    if (mkdtemp(path_.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(2);
    }
  }
  ~TempDirectory() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes the file `path` holding `contents`; a benchmark cannot go on without it.
inline void MakeFile(const std::string& path, std::string_view contents = {}) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, contents.data(), contents.size()) != ssize_t(contents.size())) {
    std::perror(path.c_str());
    std::exit(2);
  }
  close(fd);
}

// What a program run to its end took and gave.
struct ChildRun : Cost {
  // Its peak resident size as the kernel gives it at the end: counted from before it started
  // its program, so that it holds this process's own peak too (PeakKbOf does not).
  long maxRssKb = 0;
  int code = -1;        // its exit code: -1 when a signal ended it, 127 when it never started
  std::string output;   // its standard output, when kept
};

// Runs argv (the program looked up on PATH) to its end, in `cwd` unless that is empty; its
// standard error goes to /dev/null, its standard output too unless `keepOutput`. The wall time
// is from its start to its end, the CPU time (user and system) is its own and that of
// everything it waited for. Spawned without copying this process, so that a peer's CPU time
// holds nothing of the benchmark's own memory.
inline ChildRun RunChild(const std::vector<std::string>& argv, const std::string& cwd = "",
                         bool keepOutput = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2] = {-1, -1};
  if (keepOutput && pipe2(out, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keepOutput) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  ChildRun run;
  const double start = WallSeconds();
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (keepOutput) close(out[1]);
  if (error == 0 && keepOutput) {
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(n));
  }
  if (keepOutput) close(out[0]);
  if (error != 0) {
    run.code = 127;
    return run;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.wall = WallSeconds() - start;
  run.cpu = CpuOf(usage);
  run.maxRssKb = usage.ru_maxrss;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The peak resident size (VmHWM, kB) of argv (looked up on PATH) run to its end in `cwd`
// (unless empty) with its output to /dev/null, or with `onTerminal` to a pseudo-terminal of
// 25 x 80 whose output is read and dropped: its program's own, read as it ends, while the
// kernel still holds it; -1 where the kernel will not tell (no tracing allowed). Not for
// timing: the stop at its end takes a moment.
inline long PeakKbOf(const std::vector<std::string>& argv, const std::string& cwd = "",
                     bool onTerminal = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  if (onTerminal && openpty(&master, &slave, nullptr, nullptr, &size) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (onTerminal) {
      close(master);
      if (login_tty(slave) != 0) _exit(126);
    } else {
      dup2(null, STDOUT_FILENO);
    }
    dup2(null, STDERR_FILENO);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    raise(SIGSTOP);
    execvp(args[0], args.data());
    _exit(127);
  }
  // What it writes to its terminal is taken as it comes, so that it never waits on a full one.
  std::thread drain;
  if (onTerminal) {
    close(slave);
    drain = std::thread([master] {
      char buffer[4096];
      while (read(master, buffer, sizeof buffer) > 0) {
      }
    });
  }
  struct Joined {
    std::thread& thread;
    int fd;
    ~Joined() {
      if (!thread.joinable()) return;
      thread.join();
      close(fd);
    }
  } joined{drain, master};
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return -1;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(long(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC)));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long peak = -1;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    const int event = status >> 16;
    if (event == PTRACE_EVENT_EXIT) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    }
    // A signal of its own goes on to it; the stops of the tracing do not.
    const long signal = event == 0 && WSTOPSIG(status) != SIGTRAP ? WSTOPSIG(status) : 0;
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal));
  }
  return peak;
}

// The program named, as PATH finds it; empty when it is not there.
inline std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t from = 0; from <= dirs.size();) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const std::string candidate = dirs.substr(from, to - from) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return {};
}

// In the child of a pseudo-terminal: `argv` started in `dir` as a 24-bit colour terminal
// runs it. Never returns.
[[noreturn]] inline void ExecInTerminal(const std::vector<std::string>& argv, const std::string& dir) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

}  // namespace bench
