// veldrake --test-page FILE --printer [QUEUE]: the job sent through a real print server of the
// test's own (tests/veldrake/print_server.h) reaches the printer's port byte for byte; a queue
// that is missing, refuses the job or whose server is gone gives one line and exit code 1.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/veldrake/print_server.h"
#include "tests/veldrake/shell.h"
#include "veldrake/cups_api.h"

#if __has_include(<cups/cups.h>)
#include <cups/cups.h>
#define HAVE_CUPS_HEADERS 1
#endif

using namespace veldrake_test;

namespace {

const std::string kSampleDir = std::string(TEST_DIR) + "/../samples";
const std::string kVeldrake = std::string(PROGRAM_DIR) + "/veldrake";

class PrintQueue : public testing::Test {
 protected:
  void SetUp() override {
    std::string why = ScratchPrintServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(server.Start(why)) << why;
    std::ofstream(scratch.path() + "/empty.def", std::ios::binary) << std::string(2301, '\0');
  }

  // veldrake with `arguments`, as a client of the scratch server at `serverAddress`.
  CommandRun Veldrake(const std::string& arguments, const std::string& serverAddress = "") {
    return RunCommand((serverAddress.empty() ? server.ClientEnvironment()
                                             : server.ClientEnvironment(serverAddress)) +
                      " " + kVeldrake + " " + arguments + " </dev/null");
  }

  std::string TestPage(const std::string& definition) {
    CommandRun run = RunCommand(kVeldrake + " --test-page " + Quoted(definition) + " </dev/null");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }

  std::string Sample(const std::string& name) {
    return name == "empty.def" ? scratch.path() + "/" + name : kSampleDir + "/" + name;
  }

  testing_support::TempDirectory scratch;
  ScratchPrintServer server;
};

// Passes the client's bytes on to the server until the document's first bytes come, then ends
// the server as a crash would and drops both connections: the scheduler dies mid-job.
class DyingServerProxy {
 public:
  DyingServerProxy(ScratchPrintServer& server, std::string path, std::string marker)
      : server_(server), path_(std::move(path)), marker_(std::move(marker)) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = Address(path_);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listen_, 4) == 0) {
      thread_ = std::thread([this] { Run(); });
    }
  }
  ~DyingServerProxy() {
    shutdown(listen_, SHUT_RDWR);  // an accept still waiting returns
    if (thread_.joinable()) thread_.join();
    close(listen_);
  }
  bool Listening() const { return thread_.joinable(); }

 private:
  static sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
  }

  void Run() {
    for (bool killed = false; !killed;) {
      int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      int upstream = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address = Address(server_.SocketPath());
      if (connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        close(upstream);
        return;
      }
      std::string fromClient;
      for (bool open = true; open && !killed;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        poll(fds, 2, -1);
        for (int side = 0; side < 2 && open && !killed; ++side) {
          if (fds[side].revents == 0) continue;
          char buffer[8192];
          ssize_t n = read(fds[side].fd, buffer, sizeof buffer);
          if (n <= 0) {
            open = false;
            break;
          }
          std::string bytes(buffer, size_t(n));
          if (side == 0) {
            fromClient += bytes;
            if (fromClient.find(marker_) != std::string::npos) {
              server_.Kill();
              unlink(path_.c_str());  // and no server to be reached here any more
              killed = true;
              break;
            }
          }
          (void)!write(fds[1 - side].fd, bytes.data(), bytes.size());
        }
      }
      close(client);
      close(upstream);
    }
  }

  ScratchPrintServer& server_;
  std::string path_, marker_;
  int listen_ = -1;
  std::thread thread_;
};

}  // namespace

// Both samples and a definition with every field empty reach the printer's port exactly as
// --test-page writes them, and each job is reported as lp reports one.
TEST_F(PrintQueue, TheJobArrivesAsTheTestPageWritesIt) {
  const std::vector<std::string> definitions = {"laser.def", "dotmatrx.def", "empty.def"};
  for (size_t i = 0; i < definitions.size(); ++i) {
    const std::string path = Sample(definitions[i]);
    CommandRun run = Veldrake("--test-page " + Quoted(path) + " --printer raw");
    ASSERT_EQ(run.exitCode, 0) << definitions[i] << ": " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "request id is raw-" + std::to_string(i + 1) + " (1 file(s))\n");
    std::vector<std::string> jobs = server.WaitForJobs(i + 1);
    ASSERT_EQ(jobs.size(), i + 1) << definitions[i] << " did not arrive";
    EXPECT_EQ(jobs[i], TestPage(path)) << definitions[i];
  }

  // Read as text, the laser job that arrived has its labels with the codes in place.
  std::vector<std::string> lines;
  std::istringstream text(server.WaitForJobs(1).at(0));
  for (std::string line; std::getline(text, line, '\n');) lines.push_back(line);
  const std::string E(1, char(27));
  const std::vector<std::string> expected = {
      E + "E" + E + "&l0OPCL Laser Printer\r",
      "=================\r",
      "VELDRAKE test page: each line names the codes it sends; an empty code sends nothing.\r",
      "\r",
      "Reset          escE: sent at the start and at the end\r",
      "Portrait       esc&l0O: this page\r",
      "Landscape      esc&l1O: the next page\r",
      "\r",
      "Italic         " + E + "(s1SThe quick brown fox jumps over the lazy dog" + E + "(s0S\r",
      "               on esc(s1S, off esc(s0S\r",
      "Bold           " + E + "(s3BThe quick brown fox jumps over the lazy dog" + E + "(s0B\r",
      "               on esc(s3B, off esc(s0B\r",
      "Underline      " + E + "&d0DThe quick brown fox jumps over the lazy dog" + E + "&d@\r",
      "               on esc&d0D, off esc&d@\r",
      "Proportional   " + E + "(s1PThe quick brown fox jumps over the lazy dog" + E + "(s0P\r",
      "               proportional esc(s1P, then fixed space esc(s0P\r",
      "15 cpi         " + E + "(s15H1234567890 The quick brown fox jumps over the lazy dog\r",
      "               code esc(s15H\r",
      "12 cpi         " + E + "(s12H1234567890 The quick brown fox jumps over the lazy dog\r",
      "               code esc(s12H\r",
      "10 cpi         " + E + "(s10H1234567890 The quick brown fox jumps over the lazy dog\r",
      "               code esc(s10H\r",
      "\r",
      "High ASCII     on: the characters 128 to 255 of code page 437\r",
  };
  ASSERT_GT(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  EXPECT_EQ(lines[28], "PCL Graphics   on: a raster picture of 32 by 32 dots at 75 dpi below\r");
  EXPECT_EQ(lines[lines.size() - 2], "               code esc(s10H\r");
  EXPECT_EQ(lines.back(), E + "E\f");
}

// --printer alone, before or after --test-page, sends the job to the default destination.
TEST_F(PrintQueue, WithoutAQueueTheDefaultDestinationGetsIt) {
  const std::string path = Quoted(Sample("dotmatrx.def"));
  CommandRun after = Veldrake("--test-page " + path + " --printer");
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.out, "request id is raw-1 (1 file(s))\n");
  CommandRun before = Veldrake("--printer --test-page " + path);
  EXPECT_EQ(before.exitCode, 0) << before.err;
  EXPECT_EQ(before.out, "request id is raw-2 (1 file(s))\n");
  std::vector<std::string> jobs = server.WaitForJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], TestPage(Sample("dotmatrx.def")));
  EXPECT_EQ(jobs[1], jobs[0]);
}

// A queue that does not exist, one that takes no jobs and names no queue can have: one line
// naming the queue and the reason, exit code 1, and no job: the next job sent is the first to
// reach the printer.
TEST_F(PrintQueue, AQueueThatCannotTakeTheJobSaysWhy) {
  const std::string path = Quoted(Sample("laser.def"));
  const std::string sock = server.SocketPath();
  const std::string notAName =
      "\": not a queue name (it may not hold spaces, control characters or any of / \\ ? ' \" # "
      "@)\n";
  struct Case {
    std::string queue, message;
  };
  const Case cases[] = {
      {"nosuch", "veldrake: print queue nosuch: no such queue on the print server " + sock + "\n"},
      {"closed", "veldrake: print queue closed: the print server " + sock +
                     " refused the job: Destination \"closed\" is not accepting jobs.\n"},
      {"../raw", "veldrake: print queue \"../raw" + notAName},
      {"raw raw", "veldrake: print queue \"raw raw" + notAName},
      {"raw#1", "veldrake: print queue \"raw#1" + notAName},
      {"raw\x1b]0;x\x07", "veldrake: print queue \"raw<1B>]0;x<07>" + notAName},
      {std::string(128, 'q'), "veldrake: print queue \"" + std::string(128, 'q') + notAName},
  };
  for (const Case& c : cases) {
    CommandRun run = Veldrake("--test-page " + path + " --printer " + Quoted(c.queue));
    EXPECT_EQ(run.exitCode, 1) << c.queue;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  CommandRun good = Veldrake("--test-page " + Quoted(Sample("empty.def")) + " --printer raw");
  ASSERT_EQ(good.exitCode, 0) << good.err;
  std::vector<std::string> jobs = server.WaitForJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], TestPage(Sample("empty.def")));
}

// With the scheduler stopped, the queue and the default destination both say the server is
// not running.
TEST_F(PrintQueue, AStoppedSchedulerIsNamed) {
  server.Stop();
  const std::string path = Quoted(Sample("laser.def"));
  const std::string down =
      "the print server " + server.SocketPath() + " is not running or cannot be reached\n";
  CommandRun queue = Veldrake("--test-page " + path + " --printer raw");
  EXPECT_EQ(queue.exitCode, 1);
  EXPECT_EQ(queue.err, "veldrake: print queue raw: " + down);
  EXPECT_EQ(queue.out, "");
  CommandRun fallback = Veldrake("--test-page " + path + " --printer");
  EXPECT_EQ(fallback.exitCode, 1);
  EXPECT_EQ(fallback.err, "veldrake: no default print queue: " + down);
  EXPECT_EQ(fallback.out, "");
}

// The scheduler dies while the document is on its way: a failure, never reported as a job
// sent, and the job cannot be cancelled on a server that is gone.
TEST_F(PrintQueue, ASchedulerThatDiesMidJobIsAFailure) {
  const std::string proxy = scratch.path() + "/proxy.sock";
  DyingServerProxy dying(server, proxy, "PCL Laser Printer\r\n");
  ASSERT_TRUE(dying.Listening());
  CommandRun run = Veldrake("--test-page " + Quoted(Sample("laser.def")) + " --printer raw", proxy);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "veldrake: print queue raw: job 1 was not sent whole: the connection to the "
            "print server " +
                proxy +
                " was lost; it could not be cancelled: the print "
                "server " +
                proxy + " is not running or cannot be reached\n");
}

// Without the client library, --printer says so in one line; nothing else needs it.
TEST(PrintQueueLibrary, WithoutLibcupsPrinterSaysSo) {
  // The library hidden from this one command alone, in a mount namespace of its own.
  const std::string library = "/lib/x86_64-linux-gnu/libcups.so.2";
  if (access(library.c_str(), F_OK) != 0) GTEST_SKIP() << "libcups.so.2 is not at " << library;
  if (RunShell("unshare -m sh -c 'mount --bind /dev/null " + library + "' 2>/dev/null").exitCode !=
      0) {
    GTEST_SKIP() << "cannot hide the library here (unshare -m and mount need root)";
  }
  const std::string hidden =
      "unshare -m sh -c 'mount --bind /dev/null " + library + " && exec \"$@\"' sh ";
  CommandRun run = RunCommand(hidden + kVeldrake + " --test-page " +
                              Quoted(kSampleDir + "/laser.def") + " --printer raw </dev/null");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "veldrake: --printer needs the printing system's client library libcups.so.2, "
            "which is not installed (Debian package libcups2)\n");
  EXPECT_EQ(run.out, "");
  CommandRun page = RunCommand(hidden + kVeldrake + " --test-page " +
                               Quoted(kSampleDir + "/laser.def") + " | wc -c");
  EXPECT_EQ(page.exitCode, 0) << page.err;
  EXPECT_NE(page.out, "0\n");
}

#ifdef HAVE_CUPS_HEADERS
namespace {

// A function type with every pointer as void* and every enumeration as its integer: how the
// library's own declarations and ours must agree for a call through ours to be right.
template <typename T>
using Plain =
    std::conditional_t<std::is_pointer_v<T>, void*, std::conditional_t<std::is_enum_v<T>, int, T>>;
template <typename F>
struct Shape;
template <typename R, typename... A>
struct Shape<R (*)(A...)> {
  using type = Plain<R> (*)(Plain<A>...);
};
template <typename Ours, typename Theirs>
constexpr bool kSameShape =
    std::is_same_v<typename Shape<Ours>::type, typename Shape<Theirs>::type>;

}  // namespace

// The entry points, the structures and the values the program declares for the library it
// loads agree with the library's own header.
TEST(PrintQueueLibrary, DeclarationsMatchTheLibraryHeader) {
  namespace api = veldrake::cups_api;
  static_assert(kSameShape<api::CreateJob, decltype(&cupsCreateJob)>);
  static_assert(kSameShape<api::StartDocument, decltype(&cupsStartDocument)>);
  static_assert(kSameShape<api::WriteRequestData, decltype(&cupsWriteRequestData)>);
  static_assert(kSameShape<api::GetResponse, decltype(&cupsGetResponse)>);
  static_assert(kSameShape<api::GetStatusCode, decltype(&ippGetStatusCode)>);
  static_assert(kSameShape<api::Delete, decltype(&ippDelete)>);
  static_assert(kSameShape<api::CancelJob2, decltype(&cupsCancelJob2)>);
  static_assert(kSameShape<api::GetNamedDest, decltype(&cupsGetNamedDest)>);
  static_assert(kSameShape<api::FreeDests, decltype(&cupsFreeDests)>);
  static_assert(kSameShape<api::GetDefault2, decltype(&cupsGetDefault2)>);
  static_assert(kSameShape<api::LastError, decltype(&cupsLastError)>);
  static_assert(kSameShape<api::LastErrorString, decltype(&cupsLastErrorString)>);
  static_assert(kSameShape<api::Server, decltype(&cupsServer)>);
  static_assert(kSameShape<api::Port, decltype(&ippPort)>);
  static_assert(sizeof(api::Destination) == sizeof(cups_dest_t));
  static_assert(offsetof(api::Destination, name) == offsetof(cups_dest_t, name));
  static_assert(offsetof(api::Destination, options) == offsetof(cups_dest_t, options));
  static_assert(sizeof(api::Option) == sizeof(cups_option_t));
  static_assert(api::kHttpContinue == HTTP_STATUS_CONTINUE);
  static_assert(api::kIppNotFound == IPP_STATUS_ERROR_NOT_FOUND);
  static_assert(api::kIppServiceUnavailable == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
  static_assert(api::kIppLastSuccess < IPP_STATUS_REDIRECTION_OTHER_SITE);
  EXPECT_STREQ(api::kRawFormat, CUPS_FORMAT_RAW);
}
#else
TEST(PrintQueueLibrary, DeclarationsMatchTheLibraryHeader) {
  GTEST_SKIP() << "the library's header is not installed (Debian package libcups2-dev)";
}
#endif
