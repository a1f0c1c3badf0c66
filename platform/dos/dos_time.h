// DOS dates and times: the packed file-time form, and the date and time of the machine's clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace dos {

struct DateTime { int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0; };

// Packed the DOS way: time = hour<<11 | minute<<5 | second/2; date = (year-1980)<<9 | month<<5 | day.
// Years outside 1980..2107 clamp to the first or last moment the form can hold.
uint16_t PackTime(const DateTime& t);
uint16_t PackDate(const DateTime& t);
DateTime Unpack(uint16_t time, uint16_t date);

// A host time (seconds since the epoch) in the host's local time zone, clamped to the DOS range.
DateTime FromHostTime(time_t t);
// Local DOS date and time -> host time (mktime, the zone's daylight rule deciding).
time_t ToHostTime(const DateTime& t);
// The same, false when the local clock never shows that time (skipped by a daylight-saving
// change, or not a date at all: 30 February, minute 61), so it cannot be stored as given.
bool ToHostTimeExactly(const DateTime& t, time_t& host);

// The date and time now, from the machine's clock (tests control it). dayOfWeek 0 = Sunday.
void GetDate(int& year, int& month, int& day, int& dayOfWeek);
void GetTime(int& hour, int& minute, int& second, int& hundredths);

}  // namespace dos
