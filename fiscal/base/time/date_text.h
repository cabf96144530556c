#pragma once
// Date and time texts by the fixed Brazilian format record (dd/mm/yyyy, "/" and ":").

#include <string>
#include <string_view>

#include "fiscal/base/text/format_settings.h"
#include "fiscal/base/time/date_time.h"

namespace fiscal {

// `value` by a date mask (see date_mask.h); the empty mask is "DD/MM/YYYY hh:nn:ss".
std::string FormatDateTimePtBr(std::string_view mask, DateTime value);
std::string FormatDateTimePtBr(DateTime value);
// The day of `value` (its time dropped) by a date mask; the empty mask is "DD/MM/YYYY".
std::string FormatDatePtBr(std::string_view mask, DateTime value);
std::string FormatDatePtBr(DateTime value);

std::string DateCompactText(DateTime value);      // "yyyymmdd"
std::string DateTimeCompactText(DateTime value);  // "yyyymmddhhnnss"

// A date, a date and a time, or a time alone: day, month and year in the order of
// `shortDateFormat` (the record's "dd/mm/yyyy" when empty), separated by "/" or "-"; a first
// number of three or more digits is the year (year-month-day). Two-digit years: 00..49 are
// 2000..2049, 50..99 are 1950..1999. The time is h:n[:s[.z]] (or ","). "0" and the empty text
// give the empty date-time. Throws EConvertError for anything else, an impossible date included.
DateTime ParseDateTimeText(std::string_view text, std::string_view shortDateFormat = {});
// ParseDateTimeText, or `fallback` when the text is empty or not a date-time.
DateTime ParseDateTimeOr(std::string_view text, std::string_view shortDateFormat,
                         DateTime fallback);

// "yyyymmdd[hhnnss]" after trimming; a missing or unreadable part counts 0, and a date or time
// that cannot exist gives the empty date-time.
DateTime ParseCompactDateTime(std::string_view text);

// A copy of the start-up format record.
FormatSettings CopyStartupFormatSettings();

}  // namespace fiscal
