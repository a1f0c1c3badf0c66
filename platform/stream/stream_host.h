// A host for command-line programs: the real local clock and standard output, no screen and
// no input. Output is written at once, so progress on a terminal line shows as it happens.
#pragma once

#include "platform/host.h"

namespace pc {

class StreamHost : public Host {
 public:
  HostCapabilities Capabilities() const override;
  void Present(const Machine&) override {}
  void PollInput(Machine&) override {}
  // Nothing can arrive: sleeps until the ticks have begun.
  void WaitForInputOrTick(Machine& machine, const char* waitingFor, uint32_t ticks) override;
  LocalTime Now() const override;
  void Tone(const Machine&, unsigned) override {}
  void WriteStdout(std::string_view bytes) override;
  void Shutdown(const Machine&, const ProgramEnd&) override;
  // The error of the first write standard output refused (0: none): what was shown is lost, so
  // the program must not end as if it had been.
  int WriteError() const { return writeError_; }

 private:
  int writeError_ = 0;
};

}  // namespace pc
