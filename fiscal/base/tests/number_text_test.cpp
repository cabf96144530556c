/*
 * Checks helpers that round, cut, compare, format and parse doubles as people read them in
 * decimal. Most rows sit where binary arithmetic would go wrong by itself, such as 1.005 or 0.29.
 * The rounding helpers take the power or digit count before the value, the reverse of some tables
 * here. Parsing comes in two forms, one that throws and one that falls back to a default.
 */
#include "fiscal/base/numbers/number_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The power names the last place kept: 1 rounds to tens, -2 to hundredths. The final row guards
// against adding 0.5 and cutting, since in double 0.49999999999999994 + 0.5 is exactly 1.
TEST(NumberText, RoundsToAPowerOfTenHalvesAwayFromZero) {
  const struct {
    int power;
    double value;
    double expected;
  } cases[] = {
      {0, 2.5, 3},
      {0, -2.5, -3},
      {1, 25, 30},
      {1, -25, -30},
      {-2, 2.675, 2.68},
      {-2, 1.005, 1.01},
      {-2, -2.675, -2.68},
      {-2, 2.674, 2.67},
      {2, 1249, 1200},
      {-9, 0.1 + 0.2, 0.3},
      {0, 0.49999999999999994, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundToPowerOfTen(c.power, c.value), c.expected);
  }
}

// Ten nines after the point count as noise and give 3, eight are kept as a fraction and give 2.
// The cut goes toward zero. 1e19 lies past the signed 64-bit maximum, about 9.22e18, and throws.
TEST(NumberText, TruncatesAfterRemovingTheRepresentationError) {
  EXPECT_EQ(TruncAfterRounding(2.9999999999), 3);
  EXPECT_EQ(TruncAfterRounding(-1.5), -1);
  EXPECT_EQ(TruncAfterRounding(2.99999999), 2);  // eight nines: a real fraction
  EXPECT_EQ(TruncAfterRounding(0.1 * 3 * 10), 3);
  EXPECT_THROW(TruncAfterRounding(1e19), std::out_of_range);
}

// The result is -1, 0 or 1 for a below, equal to or above b. The tolerance is inclusive, and zero
// makes the comparison exact.
TEST(NumberText, ComparesWithATolerance) {
  const struct {
    double a, b, tolerance;
    int expected;
  } cases[] = {
      {10.004, 10.0, 0.01, 0},
      {9.98, 10.0, 0.01, -1},
      {10.02, 10.0, 0.01, 1},
      {10.01, 10.0, 0.01, 0},  // exactly the tolerance, despite the binary difference
      {5, 5, 0, 0},
      {5, 4, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(CompareWithTolerance(c.a, c.b, c.tolerance), c.expected);
  }
}

// An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Anything after the 5
// forces the step up, so 1.2451 gives 1.25 while 1.245 stays at 1.24.
TEST(NumberText, RoundsByTheAbntRule) {
  const struct {
    double value;
    int digits;
    double expected;
  } cases[] = {
      {1.235, 2, 1.24},   // kept digit 3 is odd
      {1.245, 2, 1.24},   // 4 is even and nothing follows the 5
      {1.2451, 2, 1.25},  // something follows the 5
      {1.2449, 2, 1.24},
      {1.2461, 2, 1.25},
      {-1.235, 2, -1.24},  // the sign is kept
      {12345.675, 2, 12345.68},
      {12345.665, 2, 12345.66},
      {2.5, 0, 2},
      {3.5, 0, 4},
      {19.995, -2, 20.0},  // the absolute value of the digits is used
      {0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Compared within four units in the last place, unlike the exact comparisons of the other
    // rounding tests.
    EXPECT_DOUBLE_EQ(RoundByAbntRule(c.digits, c.value, 0.00001), c.expected);
  }
}

// In double 0.29 * 100 is slightly under 29, so a bare cut would give 0.28. The sign of the digit
// count is ignored: -3 keeps three places.
TEST(NumberText, TruncatesToDecimals) {
  const struct {
    double value;
    int digits;
    double expected;
  } cases[] = {
      {1.239, 2, 1.23}, {-1.239, 2, -1.23}, {5, 2, 5},     {1.1, 1, 1.1},
      {0.29, 2, 0.29},  {2.675, 2, 2.67},   {9.999, 0, 9}, {1.2345, -3, 1.234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TruncToDecimals(c.digits, c.value), c.expected);
  }
}

// The value is scaled by ten to the digit count and rounded, so 2.675 gives 268. The last row
// needs more than 64 bits, so the text cannot come from a 64-bit integer.
TEST(NumberText, ScaledIntegerText) {
  EXPECT_EQ(ScaledIntegerText(2, 12.34), "1234");
  EXPECT_EQ(ScaledIntegerText(-2, 12.34), "1234");
  EXPECT_EQ(ScaledIntegerText(2, 2.675), "268");
  EXPECT_EQ(ScaledIntegerText(2, -0.05), "-5");
  EXPECT_EQ(ScaledIntegerText(2, 0.001), "0");
  EXPECT_EQ(ScaledIntegerText(0, 1e20), "100000000000000000000");
}

// An empty mask means two decimals with grouping for FormatNumberPtBr but the general text for
// FormatFloatPlain, which also leaves out grouping when the mask has a comma. DecimalsMask drops
// the grouping comma when there are no decimals.
TEST(NumberText, FormatsNumbersWhateverTheMachineLocale) {
  EXPECT_EQ(DecimalsMask(2, true), ",0.00");
  EXPECT_EQ(DecimalsMask(3, false), "0.000");
  EXPECT_EQ(DecimalsMask(0, true), "0");
  EXPECT_EQ(FormatNumberPtBr("", 1234.5), "1.234,50");
  EXPECT_EQ(FormatNumberPtBr("0.000", -1.0005), "-1,001");
  EXPECT_EQ(FormatFloatPlain('.', "0.00", 1234.5), "1234.50");
  EXPECT_EQ(FormatFloatPlain('.', ",0.00", 1234567.5), "1234567.50");
  EXPECT_EQ(FormatFloatPlain('.', "", 0.1), "0.1");
  EXPECT_EQ(FormatFloatPlain(',', "0.0", 2.25), "2,3");
}

TEST(NumberText, ParsesEitherDecimalSeparator) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"1,5", 1.5}, {"1.5", 1.5}, {" -2,25 ", -2.25}, {"+3", 3},      {"10", 10},
      {",5", 0.5},  {"1.", 1},    {"1,5E3", 1500},    {"2e-2", 0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFloatAnySep(c.text), c.expected);
  }
}

TEST(NumberText, RefusesWhatIsNotANumber) {
  // Both separators together are refused, so a grouped number is never misread. "inf" and "nan"
  // are listed because the standard C and C++ parsers accept them.
  for (const char* text : {"1.234,5", "", "abc", "1,2,3", "1e", "inf", "nan", "--1", "1 2"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseFloatAnySep(text), EConvertError);
  }
  // The message quotes the text after trimming, without the outer blanks of the input.
  EXPECT_THAT([] { ParseFloatAnySep(" 1.234,5 "); },
              ThrowsMessage<EConvertError>(HasSubstr("'1.234,5' is not a valid floating point")));
  EXPECT_EQ(ParseFloatOr("1,5", 0), 1.5);
  EXPECT_EQ(ParseFloatOr("1.5", 0), 1.5);
  EXPECT_EQ(ParseFloatOr("1.234,5", 7), 7);
  EXPECT_EQ(ParseFloatOr("", 7), 7);
  EXPECT_EQ(ParseFloatOr("1e999", 7), 7);  // out of range
}

}  // namespace
}  // namespace fiscal
