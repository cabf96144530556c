/*
 * Applies date masks to fixed moments and compares the resulting text. The length of a run of
 * letters selects padding or a month or weekday name, and quoted parts are copied without their
 * quotes. The date and time separators come from the format settings.
 */
#include "fiscal/base/time/date_mask.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

DateTime at(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
            unsigned second = 0, unsigned millisecond = 0) {
  // The result is dereferenced unchecked, so the arguments must form a date that exists.
  return *DateTime::fromParts({year, month, day, hour, minute, second, millisecond});
}

TEST(DateMask, WritesEveryTokenInEitherCase) {
  // The parts all differ and most have one digit, so a swapped field or a missing zero shows up in
  // the text.
  const DateTime value = at(2019, 3, 7, 9, 5, 4, 21);
  const struct {
    const char* mask;
    const char* expected;
  } cases[] = {
      {"dd/mm/yyyy", "07/03/2019"},
      {"DD/MM/YYYY hh:nn:ss", "07/03/2019 09:05:04"},
      {"YYYY-MM-DD", "2019-03-07"},
      {"yyyymmddhhnnss", "20190307090504"},
      {"hh:nn:ss.zzz", "09:05:04.021"},
      {"HH:NN:SS.ZZZ", "09:05:04.021"},
      {"d/m/yy h:n:s z", "7/3/19 9:5:4 21"},
      {"hh:mm", "09:05"},  // "mm" after an hour is the minutes
      {"mm/yyyy hh", "03/2019 09"},
      {"yyyy-mm-ddThh:nn:ss", "2019-03-07T09:05:04"},
      {"dd 'de' mmmm 'de' yyyy", "07 de março de 2019"},
      {"ddd, dd mmm", "qui, 07 mar"},
      {"dddd", "quinta-feira"},
      {"\"hh\" hh", "hh 09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(formatDateMask(c.mask, value), c.expected);
  }
}

TEST(DateMask, WritesTheRecordsSeparators) {
  FormatSettings settings = brazilianFormat();
  settings.dateSeparator = '-';
  settings.timeSeparator = '.';
  // The / and : of the mask stand for the configured separators, here - and a dot.
  EXPECT_EQ(formatDateMask("dd/mm/yyyy hh:nn", at(2020, 2, 29, 23, 59), settings),
            "29-02-2020 23.59");
}

TEST(DateMask, EmptyDateIsDayZero) {
  EXPECT_EQ(formatDateMask("dd/mm/yyyy hh:nn:ss", DateTime()), "30/12/1899 00:00:00");
}

}  // namespace
}  // namespace fiscal
