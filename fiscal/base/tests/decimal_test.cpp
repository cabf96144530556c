/*
 * Checks rounding, truncation, scaling and parsing of doubles as decimal numbers. The functions
 * must work on the decimal value a person would read, so that the binary error of a double never
 * moves a half to the wrong side.
 */
#include "fiscal/base/numbers/decimal.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(Decimal, RoundsHalvesAwayFromZeroOnTheDecimalValue) {
  // The 1e20 case is larger than a 64-bit integer even before it is scaled by its two places.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.675, 2, "2.68"},    // binary 2.67499999...; the decimal value is a half
      {1.005, 2, "1.01"},    // binary 1.00499999...
      {-2.675, 2, "-2.68"},  // away from zero, not up
      {2.665, 2, "2.67"},
      {0.125, 2, "0.13"},
      {1.23456, 4, "1.2346"},
      {0.5, 0, "1"},
      {-0.5, 0, "-1"},
      {-0.004, 2, "0.00"},  // no negative zero
      {9.995, 2, "10.00"},  // carry through every digit
      {1e-7, 4, "0.0000"},
      {123456789012.345, 2, "123456789012.35"},
      {1e20, 2, "100000000000000000000.00"},
      {0.0, 3, "0.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fixedDecimalText(c.value, c.decimals), c.text);
  }
}

TEST(Decimal, RoundedDoubleEqualsTheRoundedText) {
  // EXPECT_EQ compares the doubles exactly, so the result has to be the very double that the
  // literal 2.68 gives.
  EXPECT_EQ(roundHalfAwayFromZero(2.675, 2), 2.68);
  EXPECT_EQ(roundHalfAwayFromZero(-1.005, 2), -1.01);
  // Negative places round to the left of the point: 1250 is 12.5 hundreds, which becomes 13
  // hundreds.
  EXPECT_EQ(roundHalfAwayFromZero(1250.0, -2), 1300.0);
  EXPECT_EQ(roundHalfAwayFromZero(1249.0, -2), 1200.0);
}

TEST(Decimal, TruncatesTowardZero) {
  EXPECT_EQ(truncateDecimal(2.679, 2), 2.67);
  // Rounding down would give -2.68; cutting the digits moves a negative value towards zero.
  EXPECT_EQ(truncateDecimal(-2.679, 2), -2.67);
  EXPECT_EQ(truncateDecimal(0.0000015, 2), 0.0);
  EXPECT_EQ(truncateDecimal(1.1, 1), 1.1);  // 1.1 is not cut to 1.0 by its binary error
}

TEST(Decimal, ScaledIntegerRefusesWhatDoesNotFit) {
  EXPECT_EQ(scaledInteger(12.34, 2), 1234);
  // Scaled by four places this is -0.5, and the half goes away from zero to -1.
  EXPECT_EQ(scaledInteger(-0.00005, 4), -1);
  EXPECT_EQ(scaledInteger(1e300, 2), std::nullopt);
}

TEST(Decimal, ParsesOnlyPlainDecimalTexts) {
  // Refused text gives an empty optional, which stays distinct from a parsed zero. Blanks,
  // exponents, commas, repeated points and a sign without digits are refused.
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"12.50", 12.5},       {"-3", -3.0},          {"+3", 3.0},
      {".5", 0.5},           {"1,5", std::nullopt}, {"1.000.000", std::nullopt},
      {"1e5", std::nullopt}, {"", std::nullopt},    {"-", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDecimalText(c.text), c.value);
  }
}

}  // namespace
}  // namespace fiscal
