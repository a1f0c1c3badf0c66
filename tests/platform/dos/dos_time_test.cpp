/*
 * Checks the conversion between calendar fields, packed DOS time and date words and host times,
 * then the date and time read from the machine's clock. Packing takes the whole DateTime for
 * either word, since a year out of range changes the time as well as the date. The last test needs
 * a started machine; the others call the conversions directly.
 */
#include "platform/dos/dos_time.h"

#include <gtest/gtest.h>

#include "tests/support/test_machine.h"

namespace {

TEST(DosTime, PacksAndUnpacksTheDosWay) {
  struct Case { dos::DateTime t; uint16_t time, date; dos::DateTime back; };
  // The time is hour * 2048 + minute * 32 + second / 2, so 7 seconds pack as 3 and return as 6.
  // The date is (year - 1980) * 512 + month * 32 + day.
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x0000, 0x0021, {1980, 1, 1, 0, 0, 0}},
      {{1996, 12, 21, 15, 45, 10}, 15 * 2048 + 45 * 32 + 5, 16 * 512 + 12 * 32 + 21, {1996, 12, 21, 15, 45, 10}},
      {{2024, 2, 29, 2, 10, 7}, 2 * 2048 + 10 * 32 + 3, 44 * 512 + 2 * 32 + 29, {2024, 2, 29, 2, 10, 6}},
      {{2107, 12, 31, 23, 59, 59}, 0xBF7D, 0xFF9F, {2107, 12, 31, 23, 59, 58}},
      {{1979, 12, 31, 23, 59, 59}, 0x0000, 0x0021, {1980, 1, 1, 0, 0, 0}},    // before 1980
      {{2200, 6, 1, 12, 0, 0}, 0xBF7D, 0xFF9F, {2107, 12, 31, 23, 59, 58}},   // after 2107
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::PackTime(c.t), c.time) << c.t.year;
    EXPECT_EQ(dos::PackDate(c.t), c.date) << c.t.year;
    dos::DateTime back = dos::Unpack(c.time, c.date);
    EXPECT_EQ(back.year, c.back.year);
    EXPECT_EQ(back.month, c.back.month);
    EXPECT_EQ(back.day, c.back.day);
    EXPECT_EQ(back.hour, c.back.hour);
    EXPECT_EQ(back.minute, c.back.minute);
    EXPECT_EQ(back.second, c.back.second);
  }
}

TEST(DosTime, OutOfRangeFieldsNeverSpillIntoOthers) {
  // Unclamped, day 40 would be 32 + 8 and add one to the month.
  dos::DateTime t{2000, 13, 40, 24, 60, 61};
  dos::DateTime back = dos::Unpack(dos::PackTime(t), dos::PackDate(t));
  EXPECT_EQ(back.year, 2000);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.day, 31);
  EXPECT_EQ(back.hour, 23);
  EXPECT_EQ(back.minute, 59);
  EXPECT_EQ(back.second, 58);
}

TEST(DosTime, HostTimesInLocalTimeAndBack) {
  // The second is even, so packing loses nothing.
  dos::DateTime t{2010, 7, 4, 18, 30, 12};
  time_t host = dos::ToHostTime(t);
  tm local{};
  ASSERT_NE(localtime_r(&host, &local), nullptr);
  EXPECT_EQ(local.tm_hour, 18);
  dos::DateTime back = dos::FromHostTime(host);
  EXPECT_EQ(dos::PackTime(back), dos::PackTime(t));
  EXPECT_EQ(dos::PackDate(back), dos::PackDate(t));
  EXPECT_EQ(dos::FromHostTime(0).year, 1980);                    // 1970 clamps
  EXPECT_EQ(dos::PackDate(dos::FromHostTime(time_t(1) << 40)), 0xFF9F);  // far future clamps
}

TEST(DosTime, DateAndTimeComeFromTheMachineClock) {
  testing_support::TestMachine tm;
  tm.host.SetClock(2023, 11, 5, 14, 7, 42);
  tm.Start();
  // Sunday is 0, so weekday starts at -1 to show that it was set.
  int year = 0, month = 0, day = 0, weekday = -1;
  dos::GetDate(year, month, day, weekday);
  EXPECT_EQ(year, 2023);
  EXPECT_EQ(month, 11);
  EXPECT_EQ(day, 5);
  EXPECT_EQ(weekday, 0);   // a Sunday
  int hour = 0, minute = 0, second = 0, hundredths = -1;
  dos::GetTime(hour, minute, second, hundredths);
  EXPECT_EQ(hour, 14);
  EXPECT_EQ(minute, 7);
  EXPECT_EQ(second, 42);
  EXPECT_GE(hundredths, 0);
  EXPECT_LT(hundredths, 100);
}

}  // namespace
