/*
 * Turns date-times into text and back with the Brazilian format settings. The formatting functions
 * only choose a mask and leave the work to formatDateMask. ParseDateTimeText unifies the
 * separators, then runs a Scanner over the text, trying a date with an optional time first and a
 * time alone second; the scan functions collect plain numbers, and DateTime::fromParts decides at
 * the end whether they form a real date. ParseCompactDateTime reads fixed positions instead and
 * does not throw for unreadable parts.
 */
#include "fiscal/base/time/date_text.h"

#include <charconv>
#include <optional>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_mask.h"

namespace fiscal {

namespace {

enum class DateOrder { dayMonthYear, monthDayYear, yearMonthDay };

// The first d, m or y in the format decides the whole order, as the other two positions follow
// from it; without any of them day-month-year applies.
DateOrder orderOf(std::string_view shortDateFormat) {
  for (const char c : shortDateFormat) {
    switch (c) {
      case 'd':
      case 'D':
        return DateOrder::dayMonthYear;
      case 'm':
      case 'M':
        return DateOrder::monthDayYear;
      case 'y':
      case 'Y':
        return DateOrder::yearMonthDay;
      default:
        break;
    }
  }
  return DateOrder::dayMonthYear;
}

// A small cursor over the prepared text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }
  void reset(std::size_t pos) { pos_ = pos; }

  void skipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ')
      ++pos_;
  }

  // Consumes `c` if it comes next. Blanks before it are skipped even when it does not, so "1 / 2 /
  // 2024" is read like "1/2/2024".
  bool character(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A run of up to nine digits; its value and how many digits it had.
  std::optional<unsigned> number(std::size_t& digits) {
    skipBlanks();
    const std::size_t start = pos_;
    // Nine digits always fit in an unsigned. A tenth stays unread, and the caller then fails on it
    // where it expects a separator or the end.
    while (pos_ < text_.size() && pos_ - start < 9 && text_[pos_] >= '0' && text_[pos_] <= '9')
      ++pos_;
    digits = pos_ - start;
    if (digits == 0) return std::nullopt;
    unsigned value = 0;
    std::from_chars(text_.data() + start, text_.data() + pos_, value);
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool scanDate(Scanner& in, const FormatSettings& settings, DateTimeParts& parts) {
  std::size_t firstDigits = 0;
  std::size_t digits = 0;
  const auto first = in.number(firstDigits);
  if (!first || !in.character(settings.dateSeparator)) return false;
  const auto second = in.number(digits);
  if (!second || !in.character(settings.dateSeparator)) return false;
  std::size_t thirdDigits = 0;
  const auto third = in.number(thirdDigits);
  if (!third) return false;

  DateOrder order = orderOf(settings.shortDateFormat);
  // A first number this long cannot be a day or month, so "2024-05-06" is read the same way under
  // every format.
  if (firstDigits > 2) order = DateOrder::yearMonthDay;
  unsigned year = 0;
  std::size_t yearDigits = 0;
  switch (order) {
    case DateOrder::dayMonthYear:
      parts.day = *first;
      parts.month = *second;
      year = *third;
      yearDigits = thirdDigits;
      break;
    case DateOrder::monthDayYear:
      parts.month = *first;
      parts.day = *second;
      year = *third;
      yearDigits = thirdDigits;
      break;
    case DateOrder::yearMonthDay:
      year = *first;
      yearDigits = firstDigits;
      parts.month = *second;
      parts.day = *third;
      break;
  }
  // The number of digits decides, not the value: "49" becomes 2049 and "50" becomes 1950, but
  // "0049" stays the year 49.
  if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
  if (year > 9999) return false;
  parts.year = static_cast<int>(year);
  return true;
}

// Reads hours and minutes, then optional seconds and milliseconds. A separator commits to the part
// after it, so "10:30:" fails. Ranges are not checked here; fromParts rejects an hour of 25.
bool scanTime(Scanner& in, const FormatSettings& settings, DateTimeParts& parts) {
  std::size_t digits = 0;
  const auto hour = in.number(digits);
  if (!hour || !in.character(settings.timeSeparator)) return false;
  const auto minute = in.number(digits);
  if (!minute) return false;
  parts.hour = *hour;
  parts.minute = *minute;
  if (in.character(settings.timeSeparator)) {
    const auto second = in.number(digits);
    if (!second) return false;
    parts.second = *second;
    if (in.character('.') || in.character(',')) {
      const auto millisecond = in.number(digits);
      if (!millisecond) return false;
      // Taken as a count of milliseconds and not as a decimal fraction: "10:30:15.5" means 5 ms.
      parts.millisecond = *millisecond;
    }
  }
  return true;
}

std::optional<DateTime> scanDateTime(std::string_view text, const FormatSettings& settings) {
  Scanner in(text);
  DateTimeParts parts;
  if (scanDate(in, settings, parts)) {
    in.skipBlanks();
    if (!in.atEnd() && !scanTime(in, settings, parts)) return std::nullopt;
  } else {
    in.reset(0);
    // scanDate may have stored a day and month before it failed on the year. The default parts are
    // day zero, so a time alone gives just the fraction of a day.
    parts = DateTimeParts{};
    if (!scanTime(in, settings, parts)) return std::nullopt;
  }
  in.skipBlanks();
  // Leftover characters make the whole text invalid, even after a complete date and time.
  if (!in.atEnd()) return std::nullopt;
  return DateTime::fromParts(parts);
}

unsigned compactPart(std::string_view text, std::size_t first, std::size_t count) {
  // string_view::substr throws when the start lies beyond the end, so a missing part is answered
  // before the call.
  if (first >= text.size()) return 0;
  const std::string_view part = text.substr(first, count);
  unsigned value = 0;
  const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The part must be digits throughout: "05" gives 5, while "5x" gives 0 and not 5.
  return ec == std::errc() && ptr == part.data() + part.size() ? value : 0;
}

}  // namespace

std::string FormatDateTimePtBr(std::string_view mask, DateTime value) {
  return formatDateMask(mask.empty() ? "DD/MM/YYYY hh:nn:ss" : mask, value, brazilianFormat());
}

std::string FormatDateTimePtBr(DateTime value) {
  return FormatDateTimePtBr({}, value);
}

std::string FormatDatePtBr(std::string_view mask, DateTime value) {
  // The mask is filled in here, so the default with a time is not reached from this call. Time
  // fields in a caller's mask print as zeros.
  return FormatDateTimePtBr(mask.empty() ? "DD/MM/YYYY" : mask, value.datePart());
}

std::string FormatDatePtBr(DateTime value) {
  return FormatDatePtBr({}, value);
}

std::string DateCompactText(DateTime value) {
  // With no hour before it, "mm" is the month here.
  return formatDateMask("yyyymmdd", value, brazilianFormat());
}

std::string DateTimeCompactText(DateTime value) {
  return formatDateMask("yyyymmddhhnnss", value, brazilianFormat());
}

DateTime ParseDateTimeText(std::string_view text, std::string_view shortDateFormat) {
  // Tested before trimming: a text of blanks alone is not empty here and ends in the exception.
  if (text.empty() || text == "0") return DateTime();
  FormatSettings settings = CopyStartupFormatSettings();
  // Only the order of day, month and year is taken from the caller's format; the separators stay
  // those of the settings.
  if (!shortDateFormat.empty()) settings.shortDateFormat = std::string(shortDateFormat);
  std::string prepared(text);
  for (char& c : prepared) {
    // Both date separators are mapped to the one the scanner expects, so "06-05-2024" and
    // "06/05/2024" are the same input.
    if (c == '-' || c == '/') c = settings.dateSeparator;
  }
  prepared = trimText(prepared);
  for (char& c : prepared) {
    if (c == ':') c = settings.timeSeparator;
  }
  if (const auto value = scanDateTime(prepared, settings)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
}

DateTime ParseDateTimeOr(std::string_view text, std::string_view shortDateFormat,
                         DateTime fallback) {
  // The fallback covers empty and unreadable texts. "0" is readable and gives the empty date-time
  // instead.
  if (text.empty()) return fallback;
  try {
    return ParseDateTimeText(text, shortDateFormat);
  } catch (const EConvertError&) {
    return fallback;
  }
}

DateTime ParseCompactDateTime(std::string_view text) {
  const std::string trimmed = trimText(text);
  DateTimeParts parts;
  parts.year = static_cast<int>(compactPart(trimmed, 0, 4));
  parts.month = compactPart(trimmed, 4, 2);
  parts.day = compactPart(trimmed, 6, 2);
  parts.hour = compactPart(trimmed, 8, 2);
  parts.minute = compactPart(trimmed, 10, 2);
  parts.second = compactPart(trimmed, 12, 2);
  parts.millisecond = 0;
  // A missing month or day counts 0 and is no real date, so "202405" gives the empty date-time;
  // missing time parts just mean midnight, as in "20240506".
  return DateTime::fromParts(parts).value_or(DateTime());
}

FormatSettings CopyStartupFormatSettings() {
  return brazilianFormat();
}

}  // namespace fiscal
