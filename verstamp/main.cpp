#include <cstdio>
#include <cstring>

#include "platform/dos/dos_path.h"
#include "platform/machine.h"
#include "platform/stream/stream_host.h"
#include "verstamp/verstamp.h"

// A run whose report could not be written ends with the number of a write the disk could not
// take, unless it already ends with an error of its own; the files are stamped either way.
constexpr int kReportNotWritten = 101;

int main(int argc, char** argv) {
  pc::StreamHost host;
  const int code = pc::RunProgram(host, dos::ProgramArguments(argc, argv), verstamp::VerstampMain,
                                  dos::ProgramPath(argv[0]));
  if (host.WriteError() == 0) return code;
  std::fprintf(stderr, "verstamp: cannot write standard output: %s\n",
               std::strerror(host.WriteError()));
  return code == 0 ? kReportNotWritten : code;
}
