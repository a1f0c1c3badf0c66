// The entry points of the Linux printing system's client library (libcups.so.2) that a raw
// print job needs, as the library's C interface has them. The library is loaded at run time,
// only when a job is sent to a queue, so that the program never links it.
#pragma once

#include <cstddef>

namespace veldrake::cups_api {

constexpr const char* kLibraryName = "libcups.so.2";

struct Http;  // a connection to the print server; always the library's default one here
struct Ipp;   // a response of the server
struct Option {
  char* name;
  char* value;
};
struct Destination {
  char* name;
  char* instance;
  int isDefault;
  int optionCount;
  Option* options;
};

// The enumerations the library returns, as their integer values.
constexpr int kHttpContinue = 100;                              // a document may go on being sent
constexpr int kIppLastSuccess = 0x00FF;                         // 0 to this: the request was done
constexpr int kIppNotFound = 0x0406;                            // no such queue
constexpr int kIppServiceUnavailable = 0x0502;                  // no print server to be reached
constexpr const char* kRawFormat = "application/vnd.cups-raw";  // sent on untouched

using CreateJob = int (*)(Http*, const char* name, const char* title, int optionCount,
                          Option* options);
using StartDocument = int (*)(Http*, const char* name, int jobId, const char* documentName,
                              const char* format, int lastDocument);
using WriteRequestData = int (*)(Http*, const char* buffer, size_t length);
// The response to the request sent last; null where the connection was lost.
using GetResponse = Ipp* (*)(Http*, const char* resource);
using GetStatusCode = int (*)(Ipp*);
using Delete = void (*)(Ipp*);
using CancelJob2 = int (*)(Http*, const char* name, int jobId, int purge);
using GetNamedDest = Destination* (*)(Http*, const char* name, const char* instance);
using FreeDests = void (*)(int count, Destination* destinations);
using GetDefault2 = const char* (*)(Http*);
using LastError = int (*)();
using LastErrorString = const char* (*)();
using Server = const char* (*)();
using Port = int (*)();

}  // namespace veldrake::cups_api
