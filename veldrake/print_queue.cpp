#include "veldrake/print_queue.h"

#include <dlfcn.h>

#include "veldrake/cups_api.h"
#include "veldrake/print_definition.h"

namespace veldrake {
namespace {

namespace api = cups_api;

struct Library {
  api::CreateJob createJob;
  api::StartDocument startDocument;
  api::WriteRequestData writeRequestData;
  api::GetResponse getResponse;
  api::GetStatusCode getStatusCode;
  api::Delete deleteResponse;
  api::CancelJob2 cancelJob;
  api::GetNamedDest getNamedDest;
  api::FreeDests freeDests;
  api::GetDefault2 getDefault;
  api::LastError lastError;
  api::LastErrorString lastErrorString;
  api::Server server;
  api::Port port;
};

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// The library's entry points, the library kept loaded for the rest of the run: false with the
// reason when it cannot be loaded.
bool LoadLibrary(Library& cups, std::string& error) {
  void* handle = dlopen(api::kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = "--printer needs the printing system's client library " +
            std::string(api::kLibraryName) + ", which is not installed (Debian package libcups2)";
    return false;
  }
  bool all = Find(handle, "cupsCreateJob", cups.createJob) &&
             Find(handle, "cupsStartDocument", cups.startDocument) &&
             Find(handle, "cupsWriteRequestData", cups.writeRequestData) &&
             Find(handle, "cupsGetResponse", cups.getResponse) &&
             Find(handle, "ippGetStatusCode", cups.getStatusCode) &&
             Find(handle, "ippDelete", cups.deleteResponse) &&
             Find(handle, "cupsCancelJob2", cups.cancelJob) &&
             Find(handle, "cupsGetNamedDest", cups.getNamedDest) &&
             Find(handle, "cupsFreeDests", cups.freeDests) &&
             Find(handle, "cupsGetDefault2", cups.getDefault) &&
             Find(handle, "cupsLastError", cups.lastError) &&
             Find(handle, "cupsLastErrorString", cups.lastErrorString) &&
             Find(handle, "cupsServer", cups.server) && Find(handle, "ippPort", cups.port);
  if (!all) error = std::string(api::kLibraryName) + " lacks a function raw print jobs need";
  return all;
}

// Text from the library or the server, safe to show on a terminal.
std::string Shown(const char* text) { return PrintableText(text == nullptr ? "" : text, false); }

std::string Named(const std::string& queue) {
  return "print queue " + PrintableText(queue, false) + ": ";
}

// The server as the library reaches it: a local socket's path, or a host and its port.
std::string ServerName(const Library& cups) {
  std::string server = Shown(cups.server());
  if (server.empty() || server[0] != '/') server += ":" + std::to_string(cups.port());
  return "the print server " + server;
}

bool Succeeded(int ippStatus) { return ippStatus >= 0 && ippStatus <= api::kIppLastSuccess; }

// Why the library's last request failed, as the user reads it after the queue's name.
std::string Reason(const Library& cups) {
  if (cups.lastError() == api::kIppServiceUnavailable) {
    return ServerName(cups) + " is not running or cannot be reached";
  }
  // The library keeps the status of the last answer it had when the connection is lost.
  if (Succeeded(cups.lastError())) return "the connection to " + ServerName(cups) + " was lost";
  return ServerName(cups) + " refused the job: " + Shown(cups.lastErrorString());
}

// Why `queue` (empty: the default destination) was not found.
std::string NotFound(const Library& cups, const std::string& queue) {
  int status = cups.lastError();
  std::string detail = Shown(cups.lastErrorString());
  // A request of its own: a server that cannot be reached reads as a queue not found above.
  cups.getDefault(nullptr);
  if (cups.lastError() == api::kIppServiceUnavailable) {
    return (queue.empty() ? "no default print queue: " : Named(queue)) + Reason(cups);
  }
  if (status != api::kIppNotFound)
    return Named(queue) + ServerName(cups) + " refused it: " + detail;
  return queue.empty() ? "no default print queue is set (name one: --printer QUEUE)"
                       : Named(queue) + "no such queue on " + ServerName(cups);
}

// Whether the server answered the document sent last, and took it. The library's own finish
// reads a lost connection as the last answer it had, so the answer is looked at here.
bool DocumentTaken(const Library& cups, const std::string& queue) {
  api::Ipp* response = cups.getResponse(nullptr, ("/printers/" + queue).c_str());
  if (response == nullptr) return false;
  bool taken = Succeeded(cups.getStatusCode(response));
  cups.deleteResponse(response);
  return taken;
}

}  // namespace

bool IsQueueName(std::string_view queue) {
  if (queue.empty() || queue.size() > 127) return false;
  for (char c : queue) {
    auto byte = uint8_t(c);
    if (byte <= ' ' || byte == 127 ||
        std::string_view("/\\?'\"#@").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

int SendRawJob(const std::string& queue, const std::string& title, std::string_view job,
               SentJob& sent, std::string& error) {
  sent = {};
  error.clear();
  if (!queue.empty() && !IsQueueName(queue)) {
    error = "print queue \"" + PrintableText(queue, false) +
            "\": not a queue name (it may not hold spaces, control characters or any of "
            "/ \\ ? ' \" # @)";
    return 1;
  }
  Library cups{};
  if (!LoadLibrary(cups, error)) return 1;
  api::Destination* destination =
      cups.getNamedDest(nullptr, queue.empty() ? nullptr : queue.c_str(), nullptr);
  if (destination == nullptr) {
    error = NotFound(cups, queue);
    return 1;
  }
  sent.queue = destination->name;
  cups.freeDests(1, destination);
  // The default destination comes from the environment and the user's files.
  if (!IsQueueName(sent.queue)) {
    error =
        "the default destination \"" + PrintableText(sent.queue, false) + "\" is not a queue name";
    return 1;
  }
  sent.id = cups.createJob(nullptr, sent.queue.c_str(), title.c_str(), 0, nullptr);
  if (sent.id == 0) {
    error = Named(sent.queue) + Reason(cups);
    return 1;
  }
  // The reason is taken at the step that failed; the document is finished after any failure
  // too, so that the connection is free for the cancel.
  std::string failure;
  if (cups.startDocument(nullptr, sent.queue.c_str(), sent.id, title.c_str(), api::kRawFormat, 1) !=
          api::kHttpContinue ||
      cups.writeRequestData(nullptr, job.data(), job.size()) != api::kHttpContinue) {
    failure = Reason(cups);
  }
  bool finished = DocumentTaken(cups, sent.queue);
  if (failure.empty() && finished) return 0;
  if (failure.empty()) failure = Reason(cups);
  error = Named(sent.queue) + "job " + std::to_string(sent.id) + " was not sent whole: " + failure;
  if (!Succeeded(cups.cancelJob(nullptr, sent.queue.c_str(), sent.id, 0))) {
    error += "; it could not be cancelled: " + Reason(cups);
  } else {
    error += "; it was cancelled";
  }
  return 1;
}

}  // namespace veldrake
