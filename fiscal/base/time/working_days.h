#pragma once
// Working-day arithmetic: Monday to Friday are working days (no holidays).

#include "fiscal/base/time/date_time.h"

namespace fiscal {

bool IsWorkingDay(DateTime date);

// Working days among start + 1 day, start + 2 days, .. up to and including `end`; 0 when `start`
// is the empty date or before it.
int CountWorkingDays(DateTime start, DateTime end);

// n = 0: the date itself when it is a working day, else the next one. Otherwise |n| times: one day
// forward (backward for a negative n), then on in the same direction to a working day.
DateTime AddWorkingDays(int n, DateTime date);

}  // namespace fiscal
