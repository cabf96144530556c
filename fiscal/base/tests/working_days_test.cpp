/*
 * Checks the working-day functions, for which only Saturday and Sunday are days off. Dates are
 * built as chrono days and turned into DateTime by day(), and most tables are anchored on one
 * known Friday, so the expected results can be read as offsets from it.
 */
#include "fiscal/base/time/working_days.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fiscal {
namespace {

using namespace std::chrono;

DateTime day(sys_days d) {
  return DateTime::fromSysDays(d);
}

// 2024-03-01 is a Friday.
constexpr sys_days kFriday = sys_days(2024y / March / 1);

TEST(WorkingDays, AgreesWithTheChronoWeekday) {
  for (sys_days d = sys_days(2023y / December / 25); d < sys_days(2024y / March / 31);
       d += days(1)) {
    const weekday w{d};
    SCOPED_TRACE(w.c_encoding());
    EXPECT_EQ(IsWorkingDay(day(d)), w != Saturday && w != Sunday);
  }
  EXPECT_TRUE(IsWorkingDay(day(kFriday).plusDays(0.75)));  // the time of day does not matter
}

TEST(WorkingDays, CountsWorkingDaysAfterTheStart) {
  // The start day is not counted but the end day is: Friday to Monday gives 1, and Friday to the
  // same Friday gives 0. An end before the start gives 0, not a negative count.
  const struct {
    const char* name;
    sys_days start;
    sys_days end;
    int count;
  } cases[] = {
      {"Friday to Monday", kFriday, kFriday + days(3), 1},
      {"Friday to Friday", kFriday, kFriday, 0},
      {"two weeks", kFriday, kFriday + days(14), 10},
      {"Saturday to Sunday", kFriday + days(1), kFriday + days(2), 0},
      {"end before start", kFriday, kFriday - days(5), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountWorkingDays(day(c.start), day(c.end)), c.count);
  }
  EXPECT_EQ(CountWorkingDays(DateTime(), day(kFriday)), 0);  // empty start
}

TEST(WorkingDays, AddsWorkingDays) {
  // Adding 0 still moves a weekend date forward to Monday, while a negative count from Sunday
  // steps back to Friday.
  const struct {
    const char* name;
    int n;
    sys_days from;
    sys_days expected;
  } cases[] = {
      {"Friday + 1", 1, kFriday, kFriday + days(3)},
      {"Monday - 1", -1, kFriday + days(3), kFriday},
      {"Saturday + 0", 0, kFriday + days(1), kFriday + days(3)},
      {"Friday + 0", 0, kFriday, kFriday},
      {"Friday + 5", 5, kFriday, kFriday + days(7)},
      {"Wednesday + 10", 10, kFriday - days(2), kFriday + days(12)},
      {"Sunday - 1", -1, kFriday + days(2), kFriday},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DateTime result = AddWorkingDays(c.n, day(c.from));
    EXPECT_EQ(result, day(c.expected));
    EXPECT_TRUE(IsWorkingDay(result));
  }
}

}  // namespace
}  // namespace fiscal
