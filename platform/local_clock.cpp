#include "platform/local_clock.h"

#include <algorithm>
#include <ctime>

namespace pc {

LocalTime LocalClockNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The clock is read several times on every pass of every wait: the local time of a second is
  // worked out once, on its first reading. A change of zone (TZ changed, and the C library
  // told) shows from the next second on, as a clock turning shows it.
  thread_local time_t cachedSecond = -1;
  thread_local std::tm tm{};
  if (ts.tv_sec != cachedSecond) {
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &tm);
    cachedSecond = seconds;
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
