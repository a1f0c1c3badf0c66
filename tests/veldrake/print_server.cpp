/*
 * Runs the system's CUPS scheduler as a child process in a scratch directory and plays the printer
 * behind its queues. A listener thread, started with the object, accepts TCP connections on a
 * loopback port and stores what each one sent as one job. Starting the scheduler writes
 * configuration that points the queues at that port, forks, then polls until the local socket
 * accepts a connection or the child ends. Jobs pass from the listener to the waiting test under
 * one mutex and condition variable. The listener outlives the scheduler, so jobs already received
 * can still be read after a stop.
 */
#include "tests/veldrake/print_server.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/process_watch.h"
#include "tests/veldrake/shell.h"

namespace veldrake_test {
namespace {

constexpr const char* kScheduler = "/usr/sbin/cupsd";
constexpr const char* kSocketBackend = "/usr/lib/cups/backend/socket";

// A file that is missing or cannot be opened reads as empty text, so callers need no separate
// check.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The flush pushes buffered bytes out now, so a failed write shows in the result instead of
  // being lost in the destructor.
  return bool(out.flush());
}

// A listening TCP socket on 127.0.0.1 at a port the system picks; -1 on failure.
int ListenOnLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address makes bind pick a free port; getsockname then overwrites the
  // address with the real one.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(fd, 8) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Tests for a live listener, which the socket file's mere existence would not prove.
bool Connects(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most one byte less than the field holds leaves a zero from the initialiser as
  // terminator.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Whether a loaded AppArmor profile confines the scheduler (to /etc/cups and its own spool).
bool ConfinedBySecurityProfile() {
  std::istringstream profiles(ReadText("/sys/kernel/security/apparmor/profiles"));
  for (std::string line; std::getline(profiles, line);) {
    // A profile in complain mode only logs, so the line must also say "(enforce)" to count.
    if (line.find("cupsd") != std::string::npos && line.find("(enforce)") != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ScratchPrintServer::Unavailable() {
  if (access(kScheduler, X_OK) != 0 || access(kSocketBackend, X_OK) != 0) {
    return "the print server is not installed (Debian package cups; make test installs it)";
  }
  if (ConfinedBySecurityProfile()) {
    return "an AppArmor profile confines cupsd to the system's own configuration, so it cannot "
           "run from a scratch directory";
  }
  return "";
}

ScratchPrintServer::ScratchPrintServer() {
  deviceFd_ = ListenOnLoopback(devicePort_);
  // The thread starts only when both the socket and the pipe exist; Start takes a thread that is
  // not joinable as the sign that this setup failed.
  if (deviceFd_ >= 0 && pipe2(stopPipe_, O_CLOEXEC) == 0)
    listener_ = std::thread([this] { Listen(); });
}

// The order matters: the byte in the pipe wakes the listener from poll, and only after the join
// are the descriptors it uses closed.
ScratchPrintServer::~ScratchPrintServer() {
  Stop();
  if (listener_.joinable()) {
    (void)!write(stopPipe_[1], "x", 1);
    listener_.join();
  }
  for (int fd : {deviceFd_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

// The printer's side of the raw port protocol: each connection is one job, to its end.
void ScratchPrintServer::Listen() {
  for (;;) {
    pollfd fds[2] = {{deviceFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno == EINTR) continue;
    // Checked before accept, so a stop request wins over a connection that is waiting at the same
    // moment.
    if (fds[1].revents != 0) return;
    int connection = accept4(deviceFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string job;
    char buffer[4096];
    for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      // A read error ends the job but does not discard it: the bytes received so far are still
      // recorded.
      if (n < 0) break;
      job.append(buffer, size_t(n));
    }
    close(connection);
    // The lock is taken only once the job is complete, so a slow sender never blocks WaitForJobs
    // and no half-read job is visible.
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    arrived_.notify_all();
  }
}

bool ScratchPrintServer::WriteConfiguration(int port) {
  const std::string& d = dir_.path();
  for (const char* sub : {"/spool", "/cache", "/state", "/tmp", "/log", "/client", "/home"}) {
    mkdir((d + sub).c_str(), 0755);
  }
  // Run as root, the scheduler runs its backends as lp, as installed; otherwise as this user.
  std::string user = "lp", runGroup = "lp", systemGroup = "root";
  // An unprivileged scheduler cannot switch to another account, so the files name the current user
  // and group, by number where no name is found.
  if (geteuid() != 0) {
    const passwd* me = getpwuid(geteuid());
    const struct group* mine = getgrgid(getegid());
    user = me != nullptr ? me->pw_name : std::to_string(geteuid());
    runGroup = systemGroup = mine != nullptr ? mine->gr_name : std::to_string(getegid());
  }
  std::string device = "socket://127.0.0.1:" + std::to_string(devicePort_);
  // Both queues share one device and differ in Accepting; abort-job drops a job that fails instead
  // of stopping its queue. The first file that cannot be written ends the chain with false.
  return WriteText(d + "/cupsd.conf",
                   "Listen 127.0.0.1:" + std::to_string(port) + "\nListen " + SocketPath() +
                       "\nBrowsing No\nWebInterface No\nLogLevel warn\nErrorPolicy abort-job\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n") &&
         WriteText(d + "/cups-files.conf",
                   "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d +
                       "/cache\nStateDir " + d + "/state\nTempDir " + d + "/tmp\nAccessLog " + d +
                       "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                       "/log/page_log\nPrintcap " + d +
                       "/printcap\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                       "User " +
                       user + "\nGroup " + runGroup + "\nSystemGroup " + systemGroup + "\n") &&
         WriteText(d + "/printers.conf",
                   "<DefaultPrinter " + std::string(kQueue) + ">\nDeviceURI " + device +
                       "\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n"
                       "<Printer " +
                       std::string(kClosedQueue) + ">\nDeviceURI " + device +
                       "\nState Idle\nAccepting No\nShared No\n</Printer>\n");
}

bool ScratchPrintServer::Start(std::string& why) {
  if (deviceFd_ < 0 || !listener_.joinable()) {
    why = "cannot listen on 127.0.0.1 for the queue's device";
    return false;
  }
  // The port is free when picked; the scheduler binds it a moment later.
  int port = 0;
  int probe = ListenOnLoopback(port);
  // The probe must be closed before the scheduler starts, or its own bind to this port would fail.
  if (probe >= 0) close(probe);
  if (probe < 0 || !WriteConfiguration(port)) {
    why = "cannot write the scheduler's configuration in " + dir_.path();
    return false;
  }
  const std::string out = dir_.path() + "/cupsd.out";
  pid_ = fork();
  if (pid_ == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    // With -f the scheduler stays in the foreground, so pid_ is the scheduler itself and can be
    // signalled and waited for.
    execl(kScheduler, kScheduler, "-f", "-c", (dir_.path() + "/cupsd.conf").c_str(), "-s",
          (dir_.path() + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit skips the exit handlers and stream flushing inherited
    // from the test process.
    _exit(127);
  }
  bool ended = false;
  bool ready = testing_support::PollUntil([&] {
    int status = 0;
    // The pid_ > 0 test matters after a failed fork: waitpid with -1 would reap any child of the
    // test.
    ended = pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_;
    return ended || Connects(SocketPath());
  });
  if (ready && !ended) return true;
  // The child has already been reaped, so its number must be forgotten before Stop could signal
  // it.
  if (ended) pid_ = -1;
  Stop();
  why = std::string(ended ? "cupsd ended at start" : "cupsd did not start taking requests") + ": " +
        ReadText(out) + ReadText(dir_.path() + "/log/error_log");
  return false;
}

// Does nothing when no scheduler is running, so it can be called repeatedly, as when a test stops
// the server and the destructor does so again.
void ScratchPrintServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void ScratchPrintServer::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  // Stop's SIGTERM has no effect on the killed process, which keeps its number until waitpid there
  // reaps it.
  Stop();
}

std::string ScratchPrintServer::ClientEnvironment(const std::string& server) const {
  // No client.conf, lpoptions or environment of the machine's or the user's names another
  // server or another default queue.
  return "env -u LPDEST -u PRINTER CUPS_SERVER=" + Quoted(server) +
         " CUPS_SERVERROOT=" + Quoted(dir_.path() + "/client") +
         " HOME=" + Quoted(dir_.path() + "/home");
}

std::vector<std::string> ScratchPrintServer::WaitForJobs(size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On timeout the list comes back shorter than count, so callers check its size. Jobs are never
  // removed: asking for 1 after 3 have arrived returns all 3 at once.
  arrived_.wait_for(lock, testing_support::kWaitDeadline, [&] { return jobs_.size() >= count; });
  return jobs_;
}

}  // namespace veldrake_test
