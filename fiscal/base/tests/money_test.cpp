/*
 * Checks a decimal amount kept as a whole number of ten-thousandths, so that 1.2346 is 12346
 * units. The tests follow an amount in from units, text or double, through sums, products and
 * rounding, and out as XML text. Two rules recur: halves go away from zero, and a double counts as
 * the decimal number it was written as, not as its nearest binary value.
 */
#include "fiscal/base/numbers/money.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace fiscal {
namespace {

// Convertibility covers implicit conversion only; the constructibility checks below also rule out
// an explicit Money(x). Callers must therefore name the meaning of a number, since fromInteger(1)
// is 10000 units and fromUnits(1) is 0.0001.
static_assert(!std::is_convertible_v<double, Money>, "no implicit Money from double");
static_assert(!std::is_constructible_v<Money, double>, "no Money(double)");
static_assert(!std::is_constructible_v<Money, int>, "no Money(int)");

// Covers -2.0000 to 2.0000 in steps of 0.0001, including values such as -0.5 whose sign is not
// carried by the whole part.
TEST(Money, RoundTripsEveryStepThroughItsXmlText) {
  for (std::int64_t units = -20000; units <= 20000; ++units) {
    // ASSERT stops at the first mismatch instead of reporting up to 40001 of them. An empty result
    // from parse also counts as a mismatch.
    const Money value = Money::fromUnits(units);
    ASSERT_EQ(Money::parse(value.toXml(4)), value) << value.toXml(4);
  }
  const Money large = Money::fromUnits(922337203685477LL);
  EXPECT_EQ(Money::parse(large.toXml(4)), large);
}

// The double nearest to 2.675 lies slightly below it, yet must give 26750 units. A value out of
// range gives zero here, whereas parse reports it with nullopt.
TEST(Money, FromDoubleTakesTheDecimalValue) {
  const struct {
    double value;
    std::int64_t units;
  } cases[] = {
      {1.23456, 12346}, {-1.23456, -12346}, {2.675, 26750},
      {0.00005, 1},     {-0.00005, -1},     {0.1 + 0.2, 3000},  // 0.30000000000000004
      {1e300, 0},                                               // out of range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Money::fromDouble(c.value).units(), c.units);
  }
}

// A negative amount that rounds to zero loses its sign: -0.0049 is written as 0.00.
TEST(Money, XmlTextUsesAPointAndRoundsHalvesAwayFromZero) {
  const struct {
    const char* value;
    int decimals;
    const char* xml;
  } cases[] = {
      {"2.675", 2, "2.68"},  {"-2.675", 2, "-2.68"},   {"1234.5", 2, "1234.50"},
      {"0.0049", 2, "0.00"}, {"-0.0049", 2, "0.00"},   {"7", 0, "7"},
      {"0.5", 0, "1"},       {"1.23456", 4, "1.2346"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The arrow needs a parsed value, so each text in the table must be one that parse accepts.
    EXPECT_EQ(Money::parse(c.value)->toXml(c.decimals), c.xml);
  }
}

TEST(Money, ParseRefusesWhatIsNotAPlainDecimal) {
  for (const char* text : {"", "1,50", "1.000,00", "R$ 1", "abc", "1e3", "--1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Money::parse(text), std::nullopt);
  }
  // Well formed, but its twenty digits exceed a 64-bit integer, so it is refused rather than
  // wrapped.
  EXPECT_EQ(Money::parse("99999999999999999999"), std::nullopt);
}

// Ten additions of 0.1 in double end just below 1; here they are 10 times 1000 units. The sum also
// relies on a default Money being zero.
TEST(Money, ArithmeticIsExact) {
  Money total;
  for (int i = 0; i < 10; ++i)
    total += *Money::parse("0.1");
  EXPECT_EQ(total, Money::fromInteger(1));
  EXPECT_EQ((Money::fromInteger(3) - *Money::parse("0.0001")).toXml(4), "2.9999");
  EXPECT_LT(-Money::fromInteger(1), Money());
}

// Without a second argument the product is kept to four places.
TEST(Money, TimesMultipliesDecimalValues) {
  EXPECT_EQ(Money::parse("10.005")->times(3).toXml(4), "30.0150");
  EXPECT_EQ(Money::parse("1.15")->times(1.15).toXml(4), "1.3225");
  EXPECT_EQ(Money::parse("0.3333")->times(0.5).toXml(4), "0.1667");  // 0.16665 away from zero
  EXPECT_EQ(Money::parse("-2")->times(0.00005).toXml(4), "-0.0001");
}

// Rounded once on the place asked for, from the exact product: a product that rounds up at four
// places and then again at two would gain a cent.
TEST(Money, TimesRoundsOnceToThePlacesAsked) {
  const struct {
    const char* valor;
    double fator;
    int casas;
    const char* produto;
  } casos[] = {
      {"1.39", 0.205, 2, "0.2800"},    // 0.28495 (twice: 0.2850, then 0.29)
      {"20.30", 0.0165, 2, "0.3300"},  // 0.33495 (twice: 0.34)
      {"0.25", 0.18, 2, "0.0500"},     // 0.045, half away from zero
      {"-1.39", 0.205, 2, "-0.2800"}, {"10.005", 3, 0, "30.0000"}, {"0.3333", 0.5, 4, "0.1667"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.valor) + " x " + std::to_string(c.fator));
    // Written with four places so that the text shows the stored product, not a rounding done by
    // toXml.
    EXPECT_EQ(Money::parse(c.valor)->times(c.fator, c.casas).toXml(4), c.produto);
  }
}

// Truncation goes toward zero, so -1.2355 becomes -1.23 and not -1.24.
TEST(Money, RoundedAndTruncated) {
  const Money value = *Money::parse("-1.2355");
  EXPECT_EQ(value.rounded(2).toXml(4), "-1.2400");
  EXPECT_EQ(value.truncated(2).toXml(4), "-1.2300");
}

}  // namespace
}  // namespace fiscal
