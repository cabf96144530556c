#pragma once
// The day-number date-time of the data model: days since 1899-12-30 with the time of day as the
// fraction. Zero (1899-12-30 00:00) means "empty". Before day zero the date part counts down and
// the fraction still adds time of day (-1.25 is 1899-12-29 06:00).

#include <chrono>
#include <cstdint>
#include <optional>

namespace fiscal {

struct DateTimeParts {
  int year = 1899;
  unsigned month = 12;
  unsigned day = 30;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;
  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

class DateTime {
 public:
  static constexpr double kMillisecondsPerDay = 86400000.0;

  constexpr DateTime() = default;

  static constexpr DateTime fromDayNumber(double dayNumber) { return DateTime(dayNumber); }
  // nullopt when the parts name no real date or time (31/02, 24:00, year 0 or above 9999).
  static std::optional<DateTime> fromParts(const DateTimeParts& parts);
  static std::optional<DateTime> fromDate(int year, unsigned month, unsigned day);
  // The same instant of the civil calendar, whatever the clock's time zone.
  static DateTime fromLocalTime(std::chrono::local_time<std::chrono::milliseconds> time);
  static DateTime fromSysDays(std::chrono::sys_days day);

  constexpr double dayNumber() const { return value_; }
  constexpr bool isEmpty() const { return value_ == 0; }

  // Parts rounded to the nearest millisecond.
  DateTimeParts parts() const;
  std::chrono::local_time<std::chrono::milliseconds> toLocalTime() const;
  std::chrono::year_month_day toYearMonthDay() const;

  DateTime datePart() const;  // the day, at 00:00
  DateTime timePart() const;  // the time of day alone (day zero)
  int dayOfWeek() const;      // 1 = Sunday ... 7 = Saturday
  DateTime plusDays(double days) const { return DateTime(value_ + days); }

  friend constexpr auto operator<=>(DateTime a, DateTime b) = default;
  friend constexpr bool operator==(DateTime a, DateTime b) = default;

 private:
  constexpr explicit DateTime(double value) : value_(value) {}
  double value_ = 0;
};

// Source of the current local time, so tests can pin "now".
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;
};

// The process clock in the process time zone (the store's, TZ).
class SystemClock final : public Clock {
 public:
  DateTime now() const override;
};

// A clock that always answers the same instant.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateTime instant) : instant_(instant) {}
  DateTime now() const override { return instant_; }

 private:
  DateTime instant_;
};

}  // namespace fiscal
