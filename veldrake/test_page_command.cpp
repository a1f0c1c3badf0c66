#include "veldrake/test_page_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "veldrake/print_definition.h"
#include "veldrake/print_queue.h"
#include "veldrake/printer.h"
#include "veldrake/test_page.h"

namespace veldrake {
namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "veldrake: %s\n", message.c_str());
  return 1;
}

// All of `bytes` to standard output: 0, or the errno of the write that failed.
int WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(size_t(n));
  }
  return 0;
}

int Position(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], option) == 0) return i;
  }
  return 0;
}

}  // namespace

int TestPageCommand(int argc, char** argv) {
  const int page = Position(argc, argv, "--test-page");
  if (page == 0) return Fail("--printer goes with --test-page FILE.def");
  if (page + 1 >= argc) return Fail("--test-page needs the name of a definition file");
  const std::string file = argv[page + 1];
  int printer = Position(argc, argv, "--printer");
  if (printer == page + 1) printer = 0;  // a definition file named so
  // The word after --printer names the queue, unless it is an option or the definition file.
  std::string queue;
  if (printer != 0 && printer + 1 < argc && printer + 1 != page + 1 &&
      std::strncmp(argv[printer + 1], "--", 2) != 0) {
    queue = argv[printer + 1];
  }

  PrinterDefinition definition;
  std::string error;
  if (ReadDefinitionFile(file, definition, error) != 0) {
    return Fail(PrintableText(file, false) + ": " + error);
  }
  const std::string job = TestPageJob(definition);

  if (printer == 0) {
    // The job's codes would act on a terminal instead of reaching a printer.
    if (isatty(STDOUT_FILENO)) {
      return Fail(
          "the test page is a print job, not for the terminal: send it with --printer "
          "[QUEUE], or redirect standard output to the printer or a file");
    }
    int failed = WriteAll(job);
    return failed == 0 ? 0
                       : Fail("cannot write the test page: " + std::string(std::strerror(failed)));
  }

  std::string title = file.substr(file.find_last_of('/') + 1);
  SentJob sent;
  if (SendRawJob(queue, PrintableText(title, false), job, sent, error) != 0) return Fail(error);
  // As lp reports a job.
  std::printf("request id is %s-%d (1 file(s))\n", PrintableText(sent.queue, false).c_str(),
              sent.id);
  if (std::fflush(stdout) != 0) {
    return Fail("job " + std::to_string(sent.id) +
                " was sent, but it cannot be reported: " + std::strerror(errno));
  }
  return 0;
}

}  // namespace veldrake
