/*
 * Counts and shifts dates by stepping one calendar day at a time and testing the weekday, so the
 * cost grows with the distance.
 */
#include "fiscal/base/time/working_days.h"

namespace fiscal {

bool IsWorkingDay(DateTime date) {
  const int weekday = date.dayOfWeek();  // 1 = Sunday
  return weekday >= 2 && weekday <= 6;
}

int CountWorkingDays(DateTime start, DateTime end) {
  if (start.dayNumber() <= 0) return 0;
  int count = 0;
  for (int k = 1; start.plusDays(k) <= end; ++k) {
    if (IsWorkingDay(start.plusDays(k))) ++count;
  }
  return count;
}

DateTime AddWorkingDays(int n, DateTime date) {
  if (n == 0) {
    while (!IsWorkingDay(date))
      date = date.plusDays(1);
    return date;
  }
  const int step = n > 0 ? 1 : -1;
  // Counting i towards n serves both signs. One day on from a Friday lands on Saturday, then
  // slides to Monday.
  for (int i = 0; i != n; i += step) {
    date = date.plusDays(step);
    while (!IsWorkingDay(date))
      date = date.plusDays(step);
  }
  return date;
}

}  // namespace fiscal
