#include "platform/dos/dos_time.h"

#include <algorithm>

#include "platform/machine.h"

namespace dos {

namespace {

// The fields of a local time, for mktime to work out whether summer time applies.
tm LocalFields(const DateTime& t) {
  tm local{};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  local.tm_isdst = -1;
  return local;
}

DateTime Clamped(const DateTime& t) {
  if (t.year >= 1980 && t.year <= 2107 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
      t.day <= 31 && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
      t.second >= 0 && t.second <= 59) {
    return t;   // as nearly every time is
  }
  if (t.year < 1980) return {1980, 1, 1, 0, 0, 0};
  if (t.year > 2107) return {2107, 12, 31, 23, 59, 58};
  return {t.year,
          std::clamp(t.month, 1, 12),
          std::clamp(t.day, 1, 31),
          std::clamp(t.hour, 0, 23),
          std::clamp(t.minute, 0, 59),
          std::clamp(t.second, 0, 59)};
}

}  // namespace

uint16_t PackTime(const DateTime& t) {
  DateTime c = Clamped(t);
  return uint16_t(c.hour << 11 | c.minute << 5 | c.second / 2);
}

uint16_t PackDate(const DateTime& t) {
  DateTime c = Clamped(t);
  return uint16_t((c.year - 1980) << 9 | c.month << 5 | c.day);
}

DateTime Unpack(uint16_t time, uint16_t date) {
  return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
          time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

DateTime FromHostTime(time_t t) {
  tm local{};
  if (localtime_r(&t, &local) == nullptr) {  // beyond what the host calendar can show
    return Clamped({t < 0 ? 0 : 9999, 1, 1, 0, 0, 0});
  }
  return Clamped({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec});
}

bool ToHostTimeExactly(const DateTime& t, time_t& host) {
  tm local = LocalFields(t);
  host = mktime(&local);
  if (host == time_t(-1)) return false;   // no DOS time lies a second before 1970
  // mktime puts the fields right: a time the clock skips, or no such date, comes back changed.
  return local.tm_year + 1900 == t.year && local.tm_mon + 1 == t.month && local.tm_mday == t.day &&
         local.tm_hour == t.hour && local.tm_min == t.minute && local.tm_sec == t.second;
}

time_t ToHostTime(const DateTime& t) {
  tm local = LocalFields(t);
  return mktime(&local);
}

void GetDate(int& year, int& month, int& day, int& dayOfWeek) {
  pc::LocalTime now = pc::TheMachine().Now();
  year = now.year;
  month = now.month;
  day = now.day;
  dayOfWeek = now.dayOfWeek;
}

void GetTime(int& hour, int& minute, int& second, int& hundredths) {
  pc::LocalTime now = pc::TheMachine().Now();
  hour = now.hour;
  minute = now.minute;
  second = now.second;
  hundredths = now.hundredths;
}

}  // namespace dos
