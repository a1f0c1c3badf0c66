#include "platform/dos/dos_path.h"
#include "platform/machine.h"
#include "platform/stream/stream_host.h"
#include "verstamp/verstamp.h"

int main(int argc, char** argv) {
  pc::StreamHost host;
  return pc::RunProgram(host, dos::ProgramArguments(argc, argv), verstamp::VerstampMain,
                        dos::ProgramPath(argv[0]));
}
