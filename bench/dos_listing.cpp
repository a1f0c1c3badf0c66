// Lists a large directory through find-first/next and compares it with `ls -f` on the same
// directory; then lists smaller ones to show the cost per file stays flat (n log n).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/dos_find.h"
#include "platform/dos/dos_path.h"

namespace {

constexpr uint8_t kFiles = dos::ReadOnly | dos::Hidden | dos::SysFile | dos::Archive;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// n files, a third of them with long names that need aliases.
std::string MakeDirectory(int n) {
  char pattern[] = "/tmp/dos_listing_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    perror("mkdtemp");
    std::exit(1);
  }
  std::string dir = pattern;
  for (int i = 0; i < n; ++i) {
    std::string name = i % 3 == 0 ? "printer definition " + std::to_string(i) + ".definition"
                                   : "F" + std::to_string(i) + ".DEF";
    int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      perror("open");
      std::exit(1);
    }
    close(fd);
  }
  return dir;
}

// Best of three, so that one cold cache does not decide.
double TimeFind(const std::string& dir, long& found) {
  double best = 1e9;
  std::string pattern = dos::HostPathToDos(dir) + "\\*.*";
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    found = 0;
    dos::SearchRec rec;
    for (int err = dos::FindFirst(pattern, kFiles, rec); err == 0; err = dos::FindNext(rec)) {
      ++found;
    }
    best = std::min(best, Seconds(start));
  }
  return best;
}

double TimeLs(const std::string& dir) {
  double best = 1e9;
  std::string command = "ls -f '" + dir + "' > /dev/null";
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "ls failed\n");
      std::exit(1);
    }
    best = std::min(best, Seconds(start));
  }
  return best;
}

}  // namespace

int main() {
  const int sizes[] = {100000, 50000, 25000};
  bool ok = true;
  for (int n : sizes) {
    std::string dir = MakeDirectory(n);
    long found = 0;
    double find = TimeFind(dir, found);
    double ls = TimeLs(dir);
    std::filesystem::remove_all(dir);
    if (found != n) {
      std::printf("found %ld of %d files\n", found, n);
      ok = false;
    }
    double ratio = find / ls;
    std::printf("%6d files: find-first/next %.3f s, ls -f %.3f s, ratio %.2f, %.2f us per file\n",
                n, find, ls, ratio, find / n * 1e6);
    if (n == sizes[0] && ratio > 3.0) {
      std::printf("ratio over 3\n");
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
