/*
 * Converts between the day number held in a DateTime and calendar fields or chrono types. Reading
 * goes through split, which rounds once to whole milliseconds and separates days from time of day,
 * so the accessors agree on the day even next to midnight. Building a value with a time goes
 * through combine, the reverse step. Both keep the rule that the fraction counts forward in the
 * day for negative day numbers too.
 */
#include "fiscal/base/time/date_time.h"

#include <cmath>
#include <ctime>

namespace fiscal {

namespace {

using std::chrono::days;
using std::chrono::milliseconds;

// Integer counterpart of DateTime::kMillisecondsPerDay; the two must stay equal.
constexpr std::int64_t kMsPerDay = 86400000;

constexpr std::chrono::sys_days dayZero() {
  return std::chrono::sys_days(std::chrono::year(1899) / 12 / 30);
}

// Splits the value into whole days and milliseconds of the day, rounding to the millisecond.
void split(double value, std::int64_t& dayCount, std::int64_t& msOfDay) {
  // Rounding before the division lets a value a fraction of a millisecond short of midnight carry
  // into the next day, instead of giving 24:00 of the old one.
  const auto total = static_cast<std::int64_t>(std::llround(value * DateTime::kMillisecondsPerDay));
  dayCount = total / kMsPerDay;  // toward zero
  // The sign belongs to the day alone. For -1.25 the total is -108000000, which gives day -1 and
  // 21600000 ms, that is 06:00.
  msOfDay = (total < 0 ? -total : total) % kMsPerDay;
}

double combine(std::int64_t dayCount, std::int64_t msOfDay) {
  const double fraction = static_cast<double>(msOfDay) / DateTime::kMillisecondsPerDay;
  const auto whole = static_cast<double>(dayCount);
  // For a negative day the fraction is subtracted, so day -1 with 06:00 becomes -1.25, which split
  // reads back as the same pair.
  return dayCount < 0 ? whole - fraction : whole + fraction;
}

}  // namespace

std::optional<DateTime> DateTime::fromParts(const DateTimeParts& p) {
  const std::chrono::year_month_day ymd{std::chrono::year(p.year), std::chrono::month(p.month),
                                        std::chrono::day(p.day)};
  // ymd.ok() covers month lengths and leap years. A second of 60 is refused as well.
  if (p.year < 1 || p.year > 9999 || !ymd.ok() || p.hour > 23 || p.minute > 59 || p.second > 59 ||
      p.millisecond > 999) {
    return std::nullopt;
  }
  const std::int64_t dayCount = (std::chrono::sys_days(ymd) - dayZero()).count();
  // 14:30:05.250 becomes 52205250.
  const std::int64_t msOfDay =
      ((static_cast<std::int64_t>(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  return DateTime(combine(dayCount, msOfDay));
}

std::optional<DateTime> DateTime::fromDate(int year, unsigned month, unsigned day) {
  return fromParts(DateTimeParts{year, month, day, 0, 0, 0, 0});
}

DateTime DateTime::fromLocalTime(std::chrono::local_time<milliseconds> time) {
  // floor and not truncation, so that times before 1970 keep a positive remainder: 18:00 on
  // 1969-12-31 is day -1 plus 18 hours.
  const auto day = std::chrono::floor<days>(time);
  const std::int64_t dayCount = (std::chrono::sys_days(day.time_since_epoch()) - dayZero()).count();
  return DateTime(combine(dayCount, (time - day).count()));
}

DateTime DateTime::fromSysDays(std::chrono::sys_days day) {
  return DateTime(static_cast<double>((day - dayZero()).count()));
}

DateTimeParts DateTime::parts() const {
  std::int64_t dayCount = 0;
  std::int64_t msOfDay = 0;
  split(value_, dayCount, msOfDay);
  const std::chrono::year_month_day ymd{dayZero() + days(dayCount)};
  DateTimeParts p;
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<unsigned>(ymd.month());
  p.day = static_cast<unsigned>(ymd.day());
  p.millisecond = static_cast<unsigned>(msOfDay % 1000);
  p.second = static_cast<unsigned>(msOfDay / 1000 % 60);
  p.minute = static_cast<unsigned>(msOfDay / 60000 % 60);
  // Needs no modulo, since msOfDay is below one day and the result stays within 0..23.
  p.hour = static_cast<unsigned>(msOfDay / 3600000);
  return p;
}

std::chrono::local_time<milliseconds> DateTime::toLocalTime() const {
  std::int64_t dayCount = 0;
  std::int64_t msOfDay = 0;
  split(value_, dayCount, msOfDay);
  const auto day = dayZero() + days(dayCount);
  return std::chrono::local_time<milliseconds>(day.time_since_epoch()) + milliseconds(msOfDay);
}

std::chrono::year_month_day DateTime::toYearMonthDay() const {
  std::int64_t dayCount = 0;
  std::int64_t msOfDay = 0;
  split(value_, dayCount, msOfDay);
  return std::chrono::year_month_day{dayZero() + days(dayCount)};
}

DateTime DateTime::datePart() const {
  std::int64_t dayCount = 0;
  std::int64_t msOfDay = 0;
  split(value_, dayCount, msOfDay);
  // Built from the rounded day count, so it names the same day as parts().
  return DateTime(static_cast<double>(dayCount));
}

DateTime DateTime::timePart() const {
  std::int64_t dayCount = 0;
  std::int64_t msOfDay = 0;
  split(value_, dayCount, msOfDay);
  // Day 0 makes the result positive even for dates before day zero: -1.25 gives 0.25.
  return DateTime(combine(0, msOfDay));
}

int DateTime::dayOfWeek() const {
  const std::chrono::weekday weekday{std::chrono::sys_days(toYearMonthDay())};
  // c_encoding() is 0 for Sunday; day zero, a Saturday, gives 7.
  return static_cast<int>(weekday.c_encoding()) + 1;
}

DateTime SystemClock::now() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // time_t holds whole seconds, so the milliseconds are taken from the clock value itself.
  const auto ms = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
  DateTimeParts parts{local.tm_year + 1900,
                      static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday),
                      static_cast<unsigned>(local.tm_hour),
                      static_cast<unsigned>(local.tm_min),
                      static_cast<unsigned>(local.tm_sec > 59 ? 59 : local.tm_sec),
                      static_cast<unsigned>(ms.count())};
  return DateTime::fromParts(parts).value_or(DateTime());
}

}  // namespace fiscal
