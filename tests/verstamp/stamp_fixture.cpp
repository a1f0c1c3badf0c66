/*
 * Creates files with chosen local times and reads those times back for comparison. A Stamp passes
 * through ToHost on its way to utimensat, and FromHost turns what stat reports into a Stamp again,
 * so both directions share the process's time zone and keep whole seconds only. Failed stats and
 * time changes throw std::runtime_error.
 */
#include "tests/verstamp/stamp_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace stamp_test {

namespace {

// tm counts years from 1900 and months from 0: 2001-02-03 goes in as 101, 1, 3.
time_t ToHost(const Stamp& s) {
  tm t{};
  t.tm_year = s.year - 1900;
  t.tm_mon = s.month - 1;
  t.tm_mday = s.day;
  t.tm_hour = s.hour;
  t.tm_min = s.minute;
  t.tm_sec = s.second;
  // Lets mktime work out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  return mktime(&t);
}

Stamp FromHost(time_t when) {
  tm t{};
  localtime_r(&when, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st;
}

}  // namespace


std::string TempDir::DosPath() const {
  std::string dos = "C:" + path();
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

std::string ToString(const Stamp& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day,
                s.hour, s.minute, s.second);
  return text;
}

void MakeFile(const std::string& path, const std::string& content, const Stamp& modified,
              const Stamp& accessed) {
  {
    // The inner scope closes the stream before the times are set; a later flush would move the
    // modification time to now.
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  // utimensat expects the access time first, then the modification time.
  timespec times[2] = {{ToHost(accessed), 0}, {ToHost(modified), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set times of " + path);
  }
}

void SetModifiedTime(const std::string& path, const Stamp& modified) {
  // UTIME_OMIT keeps the access time; the 0 beside it is ignored.
  timespec times[2] = {{0, UTIME_OMIT}, {ToHost(modified), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the time of " + path);
  }
}

Stamp ModifiedTime(const std::string& path) { return FromHost(StatOf(path).st_mtime); }
Stamp AccessedTime(const std::string& path) { return FromHost(StatOf(path).st_atime); }

std::string Contents(const std::string& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SetDosAttributes(const std::string& path, const std::string& value) {
  // Flag 0 creates the attribute or replaces an existing one.
  return setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

Stamp Today() {
  Stamp now = FromHost(time(nullptr));
  now.hour = now.minute = now.second = 0;
  return now;
}

}  // namespace stamp_test
