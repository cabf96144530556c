/*
 * Writes a date-time by a mask, read from left to right in a single pass. Quoted text and the two
 * separators are handled first; anything else is taken as a run of the same character, whose
 * letter picks the field and whose length picks its form.
 */
#include "fiscal/base/time/date_mask.h"

namespace fiscal {

namespace {

std::string padded(unsigned value, std::size_t width) {
  std::string text = std::to_string(value);
  // Fills up with zeros but never cuts, so a width of 1 leaves the number as it is.
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string formatDateMask(std::string_view mask, DateTime value, const FormatSettings& settings) {
  const DateTimeParts p = value.parts();
  const auto yearValue = static_cast<unsigned>(p.year < 0 ? -p.year : p.year);
  // dayOfWeek counts from 1 for Sunday, so index 0 of the day names has to be Sunday.
  const auto weekday = static_cast<std::size_t>(value.dayOfWeek() - 1);
  std::string result;
  char lastLetter = '\0';
  std::size_t i = 0;
  while (i < mask.size()) {
    const char c = mask[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = mask.find(c, i + 1);
      // A quote without a partner runs to the end of the mask.
      const std::size_t stop = close == std::string_view::npos ? mask.size() : close;
      result.append(mask.substr(i + 1, stop - i - 1));
      i = stop == mask.size() ? stop : stop + 1;
      continue;
    }
    if (c == '/') {
      result.push_back(settings.dateSeparator);
      ++i;
      continue;
    }
    if (c == ':') {
      result.push_back(settings.timeSeparator);
      ++i;
      continue;
    }
    const char letter = lower(c);
    std::size_t count = 1;
    while (i + count < mask.size() && lower(mask[i + count]) == letter)
      ++count;
    // Separators and quoted text leave lastLetter alone, so the "mm" of "hh:mm" still sees the
    // hour. Any other letter run ends this: in "hh:mm mm" the second "mm" is the month again.
    const bool minutesAfterHour = letter == 'm' && lastLetter == 'h';
    switch (minutesAfterHour ? 'n' : letter) {
      case 'd':
        if (count <= 2)
          result += padded(p.day, count);
        else if (count == 3)
          result += settings.shortDayNames.at(weekday);
        else
          result += settings.longDayNames.at(weekday);
        break;
      case 'm':
        if (count <= 2)
          result += padded(p.month, count);
        else if (count == 3)
          result += settings.shortMonthNames.at(p.month - 1);
        else
          result += settings.longMonthNames.at(p.month - 1);
        break;
      case 'y':
        // One or two letters give two digits, three or more give four: 2024 is "24" or "2024".
        result += count <= 2 ? padded(yearValue % 100, 2) : padded(yearValue, 4);
        break;
      case 'h':
        result += padded(p.hour, count >= 2 ? 2 : 1);
        break;
      case 'n':
        result += padded(p.minute, count >= 2 ? 2 : 1);
        break;
      case 's':
        result += padded(p.second, count >= 2 ? 2 : 1);
        break;
      case 'z':
        result += padded(p.millisecond, count >= 2 ? 3 : 1);
        break;
      default:
        // Copied from the mask itself and not from `letter`, which keeps the case.
        result.append(mask.substr(i, count));
        break;
    }
    if (isAsciiLetter(c)) lastLetter = letter;
    i += count;
  }
  return result;
}

}  // namespace fiscal
