/*
 * Exercises the text forms of dates in both directions: formatting with default or given masks,
 * parsing free date and time texts, and parsing the compact digit form. The parsers differ in how
 * they report bad input: one throws, one returns the caller's fallback and the compact one returns
 * day zero. The last test pins the separators and short date format of the startup settings.
 */
#include "fiscal/base/time/date_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

DateTime at(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
            unsigned second = 0, unsigned millisecond = 0) {
  // An impossible date would give an empty optional here, so callers pass real dates only.
  return *DateTime::fromParts({year, month, day, hour, minute, second, millisecond});
}

TEST(DateText, FormatsByTheBrazilianRecord) {
  const DateTime value = at(2019, 12, 25, 10, 30, 15);
  EXPECT_EQ(FormatDateTimePtBr(value), "25/12/2019 10:30:15");
  // An empty mask selects the same default as leaving the mask out.
  EXPECT_EQ(FormatDateTimePtBr("", value), "25/12/2019 10:30:15");
  EXPECT_EQ(FormatDateTimePtBr("hh:nn", value), "10:30");
  EXPECT_EQ(FormatDatePtBr(value), "25/12/2019");
  EXPECT_EQ(FormatDatePtBr("dd/mm/yyyy hh:nn", value), "25/12/2019 00:00");  // time dropped
  EXPECT_EQ(DateCompactText(value), "20191225");
  EXPECT_EQ(DateTimeCompactText(value), "20191225103015");
}

TEST(DateText, ParsesDateAndTimeTexts) {
  // An empty format means day, month, year unless the text starts with a four-digit year.
  // Two-digit years get a century: 19 becomes 2019 and 75 becomes 1975. Blanks around the text are
  // ignored.
  const struct {
    const char* text;
    const char* format;
    DateTime expected;
  } cases[] = {
      {"25-12-2019 10:30", "", at(2019, 12, 25, 10, 30)},
      {"25/12/2019", "", at(2019, 12, 25)},
      {" 5/1/2020 ", "", at(2020, 1, 5)},
      {"25/12/2019 10:30:15", "", at(2019, 12, 25, 10, 30, 15)},
      {"25/12/2019 10:30:15.250", "", at(2019, 12, 25, 10, 30, 15, 250)},
      {"12/25/2019", "mm/dd/yyyy", at(2019, 12, 25)},
      {"2019/12/25", "yyyy/mm/dd", at(2019, 12, 25)},
      {"2019-12-25 08:00", "", at(2019, 12, 25, 8)},  // a four-digit first number is the year
      {"25/12/19", "", at(2019, 12, 25)},
      {"25/12/75", "", at(1975, 12, 25)},
      {"10:30", "", DateTime::fromDayNumber(10.5 / 24)},  // a time alone is on day zero
      {"0", "", DateTime()},
      {"", "", DateTime()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both sides are written out to the millisecond, so a failure prints two readable dates. The
    // time-only case is 10.5 / 24 = 0.4375 of a day, which is 10:30.
    EXPECT_EQ(FormatDateTimePtBr("dd/mm/yyyy hh:nn:ss.zzz", ParseDateTimeText(c.text, c.format)),
              FormatDateTimePtBr("dd/mm/yyyy hh:nn:ss.zzz", c.expected));
  }
}

TEST(DateText, RefusesWhatIsNotADateTime) {
  // A single blank is refused although the empty text parses as day zero, and a day and month
  // without a year are not enough.
  for (const char* text : {"31/02/2019", "25/13/2019", "abc", "25/12", "25/12/2019 25:00",
                           "25/12/2019 x", "1.234", " "}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseDateTimeText(text), EConvertError);
  }
  EXPECT_THAT([] { ParseDateTimeText("31/02/2019"); },
              ThrowsMessage<EConvertError>(HasSubstr("'31/02/2019' is not a valid date and time")));
  const DateTime fallback = at(2000, 1, 1);
  EXPECT_EQ(ParseDateTimeOr("31/02/2019", "", fallback), fallback);
  // Empty text yields the fallback here, whereas ParseDateTimeText turns it into day zero.
  EXPECT_EQ(ParseDateTimeOr("", "", fallback), fallback);
  EXPECT_EQ(ParseDateTimeOr("01/02/2019", "", fallback), at(2019, 2, 1));
}

TEST(DateText, ParsesCompactDateTimes) {
  // Eight digits are a date, twelve add hour and minute, and fourteen add the seconds. Nothing is
  // thrown for bad input: the result is day zero, so a caller cannot tell a refused text from a
  // text for 30/12/1899.
  const struct {
    const char* text;
    DateTime expected;
  } cases[] = {
      {"20191231", at(2019, 12, 31)},
      {" 20191231235958 ", at(2019, 12, 31, 23, 59, 58)},
      {"201912311030", at(2019, 12, 31, 10, 30)},
      {"20191331", DateTime()},        // month 13
      {"20190230", DateTime()},        // 30 February
      {"20191231250000", DateTime()},  // hour 25
      {"2019", DateTime()},            // month and day count 0
      {"2019ab31", DateTime()},
      {"", DateTime()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCompactDateTime(c.text), c.expected);
  }
}

TEST(DateText, StartupSettingsAreTheBrazilianRecord) {
  const FormatSettings settings = CopyStartupFormatSettings();
  EXPECT_EQ(settings.decimalSeparator, ',');
  EXPECT_EQ(settings.thousandSeparator, '.');
  EXPECT_EQ(settings.shortDateFormat, "dd/mm/yyyy");
}

}  // namespace
}  // namespace fiscal
