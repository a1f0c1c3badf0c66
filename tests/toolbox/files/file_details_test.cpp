/*
 * Checks the formatting behind a file's details: sizes with separators, padded numbers, DOS time
 * stamps, attribute letters and shortened paths. Each test runs a table of inputs and expected
 * texts, without a screen or real files. Stamp builds the packed values that the time stamp test
 * feeds in.
 */
#include "toolbox/files/file_details.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/dos/dos_time.h"

namespace {

// The sign must not count as a digit, or -999 would gain a comma. INT64_MIN is there because its
// magnitude does not fit in an int64_t, so plain negation would overflow.
TEST(FormatThousands, SeparatesEveryThreeDigitsFromTheRight) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},           {7, "7"},
      {999, "999"},       {1000, "1,000"},
      {1234, "1,234"},    {123456, "123,456"},
      {1234567, "1,234,567"}, {-1234567, "-1,234,567"},
      {-999, "-999"},     {-1000, "-1,000"},
      {INT32_MAX, "2,147,483,647"}, {INT32_MIN, "-2,147,483,648"},
      // Free space on a disk of this day.
      {5'000'000'000'000LL, "5,000,000,000,000"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::FormatThousands(c.value), c.text) << c.value;
}

TEST(ZeroPad, FillsToTheWidthAndNeverCuts) {
  const struct {
    uint16_t value, width;
    const char* text;
  } cases[] = {
      {5, 2, "05"}, {5, 0, "5"}, {7, 2, "07"}, {1997, 2, "1997"}, {0, 3, "000"},
      {65535, 7, "0065535"}, {12, 2, "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::ZeroPad(c.value, c.width), c.text);
}

// Packs the date into the high 16 bits and the time into the low 16. DOS time keeps seconds in
// steps of two, so the table uses even seconds only; an odd one would not come back.
uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  dos::DateTime t{year, month, day, hour, minute, second};
  return uint32_t(dos::PackDate(t)) << 16 | dos::PackTime(t);
}

// Hour 0 becomes 12am and hour 12 becomes 12pm. The date stores years from 1980, which is why a
// zero stamp shows that year.
TEST(FormatTimeStamp, TwelveHourClockWithDayBeforeMonth) {
  const struct {
    uint32_t stamp;
    const char* text;
  } cases[] = {
      {Stamp(1996, 12, 21, 15, 45, 10), "03:45:10pm 21/12/1996"},
      {Stamp(1997, 2, 1, 12, 30, 0), "12:30:00pm 01/02/1997"},
      {Stamp(1997, 2, 1, 0, 5, 8), "12:05:08am 01/02/1997"},
      {Stamp(2026, 7, 4, 23, 59, 58), "11:59:58pm 04/07/2026"},
      {Stamp(2000, 1, 9, 11, 59, 58), "11:59:58am 09/01/2000"},
      {Stamp(1980, 1, 1, 1, 0, 0), "01:00:00am 01/01/1980"},
      // An all-zero stamp (an entry that was never filled in) still formats safely.
      {0, "12:00:00am 00/00/1980"},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::FormatTimeStamp(c.stamp), c.text);
}

// The letter order is not the bit order: read-only is 0x01, archive 0x20, system 0x04 and hidden
// 0x02. Each clear bit leaves a dot, so the text is always four characters.
TEST(AttributeText, LettersInReadOnlyArchiveSystemHiddenOrder) {
  const std::string dot(1, char(0xF9));
  const struct {
    uint8_t attr;
    std::string text;
  } cases[] = {
      {0x00, dot + dot + dot + dot},
      {0x21, "RA" + dot + dot},
      {0x3F, "RASH"},
      {0x02, dot + dot + dot + "H"},
      {0x04, dot + dot + "S" + dot},
      // The volume-label and directory bits show nothing.
      {0x18, dot + dot + dot + dot},
  };
  // The cast makes a failure print a number; a uint8_t would be streamed as a character.
  for (const auto& c : cases) EXPECT_EQ(kx::AttributeText(c.attr), c.text) << int(c.attr);
}

TEST(ShortenPath, DropsWholeComponentsAfterTheFirstBackslash) {
  const struct {
    const char* in;
    uint8_t maximum;
    const char* out;
  } cases[] = {
      {"C:\\LONGDIR\\SUBDIR\\FILES\\", 20, "C:\\...\\SUBDIR\\FILES\\"},
      {"C:\\A\\", 30, "C:\\A\\"},
      {"C:\\DEFS\\", 25, "C:\\DEFS\\"},
      // As long as the maximum is shortened too.
      {"C:\\AB\\", 6, "C:\\...\\"},
      // Several components go until the rest fits.
      {"C:\\ONE\\TWO\\THREE\\FOUR\\", 12, "C:\\...\\FOUR\\"},
      // No backslash: stays, however long.
      {"NOSLASHATALLHERE", 4, "NOSLASHATALLHERE"},
      // Nothing after the first backslash can make it fit: everything after it goes.
      {"C:\\AVERYLONGFILENAME", 5, "C:\\..."},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    // Shortens the string in place, so it works on a copy and the input stays at hand for the
    // checks.
    kx::ShortenPath(text, c.maximum);
    EXPECT_EQ(text, c.out) << c.in << " to " << int(c.maximum);
    // The result may exceed the maximum: "C:\AB\" with 6 becomes seven characters. A path without
    // a backslash keeps its full length, hence the larger of the two bounds.
    EXPECT_LE(text.size(), std::max<size_t>(std::string(c.in).size(), c.maximum + 3u));
  }
}

}  // namespace
