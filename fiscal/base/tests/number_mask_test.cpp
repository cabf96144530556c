/*
 * Checks the layout of a double by a picture mask, where 0 forces a digit, # shows one only if
 * needed and a comma turns on grouping. The mask is written with a point for decimals, while the
 * output uses Brazilian separators unless others are passed. An empty mask switches to a general
 * text.
 */
#include "fiscal/base/numbers/number_mask.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

// Rounding comes before layout, so 99.995 gains a digit and -0.001 loses its sign. Literal text
// such as "R$ " is copied through.
TEST(NumberMask, LaysOutValuesByThePicture) {
  const struct {
    const char* mask;
    double value;
    const char* expected;
  } cases[] = {
      {",0.00", 1234.5, "1.234,50"},
      {"###,###,###,##0.00", 1234567.891, "1.234.567,89"},
      {"###,###,###,##0.00", 0.5, "0,50"},
      {"#,##0.00", -1234.5, "-1.234,50"},
      {"0.00", 1234.5, "1234,50"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 2.675, "2,68"},  // half of the decimal value, not of the binary double
      {"0.00", 1.005, "1,01"},
      {"0.00", -2.675, "-2,68"},
      {"0.00", -0.001, "0,00"},  // no negative zero
      {"000", 7, "007"},
      {"#", 0, ""},
      {"#.##", 0.5, ",5"},
      {"0.0#", 1.5, "1,5"},
      {"0.0#", 1.256, "1,26"},
      {"0.##", 3, "3"},
      {"0.0000", 1.23456, "1,2346"},
      {",0", 1234567890123.0, "1.234.567.890.123"},
      {"R$ ,0.00", 1500, "R$ 1.500,00"},
      {"0.00 kg", 2, "2,00 kg"},
      {"0.00", 99.995, "100,00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.expected);
    EXPECT_EQ(formatNumberMask(c.mask, c.value), c.expected);
  }
}

// The decimal separator comes first, then the grouping one; a null character turns grouping off
// even if the mask asks for it.
TEST(NumberMask, TakesTheSeparatorsItIsGiven) {
  EXPECT_EQ(formatNumberMask(",0.00", 1234.5, '.', ','), "1,234.50");
  EXPECT_EQ(formatNumberMask(",0.00", 1234.5, '.', '\0'), "1234.50");
}

// Fifteen whole digits are still written plainly; 1e15 has sixteen and goes to exponent form, as
// does 0.000001.
TEST(NumberMask, EmptyMaskGivesTheGeneralText) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {1234.5, "1234,5"},
      {-0.25, "-0,25"},
      {0.1 + 0.2, "0,3"},  // fifteen significant digits hide the binary error
      {0.00001, "0,00001"},
      {0.000001, "1E-6"},
      {1.5e-7, "1,5E-7"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(formatNumberMask("", c.value), c.expected);
  }
}

}  // namespace
}  // namespace fiscal
