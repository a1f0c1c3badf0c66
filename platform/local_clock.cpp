#include "platform/local_clock.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace pc {

LocalTime LocalClockNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The clock is read at every pass of every wait: the local time of a second is worked out
  // once, unless the zone has been changed since.
  thread_local time_t cachedSecond = -1;
  thread_local std::string cachedZone;
  thread_local std::tm tm{};
  const char* zone = std::getenv("TZ");
  const std::string_view zoneNow = zone != nullptr ? zone : "\n";  // "\n": none set
  if (ts.tv_sec != cachedSecond || zoneNow != cachedZone) {
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &tm);
    cachedSecond = seconds;
    cachedZone = zoneNow;
  }
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.dayOfWeek = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = std::min(tm.tm_sec, 59);  // a leap second reads as the one before
  t.hundredths = int(ts.tv_nsec / 10000000);
  t.microsOfDay = (uint64_t(t.hour) * 3600 + uint64_t(t.minute) * 60 + uint64_t(t.second)) *
                      1000000ull + uint64_t(ts.tv_nsec) / 1000u;
  return t;
}

}  // namespace pc
