// Raw print jobs for a queue of the Linux printing system, through its client library, which is
// loaded only here (see cups_api.h).
#pragma once

#include <string>
#include <string_view>

namespace veldrake {

// Whether `queue` can name a print queue: 1 to 127 bytes, none of them a control character, a
// space or one of / \ ? ' " # @, since the name becomes part of the server's paths.
bool IsQueueName(std::string_view queue);

struct SentJob {
  std::string queue;  // the queue the job went to: the default destination's name for ""
  int id = 0;         // the job's number on the server
};

// Sends `job` to `queue` (empty: the user's default destination) as one raw document named
// `title`, translated by nothing on its way. 0 with `sent` filled in; 1 with a one-line
// message in `error` that names the queue and the reason (no program name, no line end, no
// control character), and with nothing left queued where the server can still be reached.
int SendRawJob(const std::string& queue, const std::string& title, std::string_view job,
               SentJob& sent, std::string& error);

}  // namespace veldrake
