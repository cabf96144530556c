/*
 * Checks DateTime as a count of days from 30 December 1899 with the time of day as a fraction. Day
 * numbers and weekdays are compared with std::chrono over three centuries, parts are converted
 * there and back, and impossible dates must give an empty optional. Splitting into date and time,
 * local time and the two clocks follow.
 */
#include "fiscal/base/time/date_time.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

using namespace std::chrono;

TEST(DateTime, DayZeroIsEmpty) {
  EXPECT_TRUE(DateTime().isEmpty());
  EXPECT_EQ(DateTime().parts(), (DateTimeParts{1899, 12, 30, 0, 0, 0, 0}));
  EXPECT_EQ(DateTime::fromDate(1899, 12, 30)->dayNumber(), 0.0);
}

TEST(DateTime, DayNumbersAgreeWithTheCivilCalendar) {
  // Against std::chrono: every 37th day from 1800 to 2100.
  const sys_days zero = sys_days(year(1899) / 12 / 30);
  // A step of 37 days is five weeks and two days, so the samples pass through every weekday. The
  // range starts before day zero and so covers negative day numbers too.
  for (sys_days day = sys_days(year(1800) / 1 / 1); day < sys_days(year(2100) / 12 / 31);
       day += days(37)) {
    const year_month_day ymd(day);
    const auto value =
        DateTime::fromDate(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                           static_cast<unsigned>(ymd.day()));
    ASSERT_TRUE(value);
    ASSERT_EQ(value->dayNumber(), static_cast<double>((day - zero).count()));
    ASSERT_EQ(value->toYearMonthDay(), ymd);
    // std::chrono codes Sunday as 0, so dayOfWeek runs from 1 for Sunday to 7 for Saturday.
    ASSERT_EQ(value->dayOfWeek(), static_cast<int>(weekday(day).c_encoding()) + 1);
  }
}

TEST(DateTime, PartsRoundTrip) {
  // In -1.25 the whole part -1 is 29 December and the 0.25 is read as 6 hours after its midnight,
  // not before it. 1 January 1900 is 2 because 31 December is 1.
  const struct {
    DateTimeParts parts;
    double dayNumber;
  } cases[] = {
      {{2024, 2, 29, 13, 45, 30, 250}, 45351.573266782408},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before day zero the time still counts forward
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{2026, 12, 12, 23, 59, 59, 999}, 46368.999999988426},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dayNumber);
    const auto value = DateTime::fromParts(c.parts);
    ASSERT_TRUE(value);
    // 1e-9 of a day is about 0.09 milliseconds, finer than the smallest part, while the parts
    // themselves must match exactly.
    EXPECT_NEAR(value->dayNumber(), c.dayNumber, 1e-9);
    EXPECT_EQ(DateTime::fromDayNumber(c.dayNumber).parts(), c.parts);
  }
}

TEST(DateTime, RefusesDatesThatDoNotExist) {
  const DateTimeParts cases[] = {
      {2023, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0}, {0, 1, 1, 0, 0, 0, 0},
  };
  for (const auto& parts : cases) {
    // The trace number reads as year, month and day: 29 February 2023 shows as 20230229. The two
    // cases with a bad time both show 20240101.
    SCOPED_TRACE(parts.year * 10000 + static_cast<int>(parts.month) * 100 +
                 static_cast<int>(parts.day));
    EXPECT_EQ(DateTime::fromParts(parts), std::nullopt);
  }
}

TEST(DateTime, DateAndTimeParts) {
  const DateTime value = *DateTime::fromParts({2024, 5, 17, 18, 30, 0, 0});
  EXPECT_EQ(value.datePart(), *DateTime::fromDate(2024, 5, 17));
  // A time alone keeps day zero as its date.
  EXPECT_EQ(value.timePart().parts(), (DateTimeParts{1899, 12, 30, 18, 30, 0, 0}));
  // A value a hair below midnight rounds to the next day, never to 24:00.
  EXPECT_EQ(DateTime::fromDayNumber(45429.9999999999).parts(),
            (DateTimeParts{2024, 5, 18, 0, 0, 0, 0}));
}

TEST(DateTime, LocalTimeConversions) {
  const auto local = local_days(year(2024) / 5 / 17) + hours(18) + minutes(30);
  const DateTime value = DateTime::fromLocalTime(local);
  EXPECT_EQ(value, *DateTime::fromParts({2024, 5, 17, 18, 30, 0, 0}));
  EXPECT_EQ(value.toLocalTime(), local);
  // The fixed clock can be compared exactly; the system clock changes between calls, so it is only
  // required not to be empty.
  EXPECT_EQ(FixedClock(value).now(), value);
  EXPECT_FALSE(SystemClock().now().isEmpty());
}

}  // namespace
}  // namespace fiscal
