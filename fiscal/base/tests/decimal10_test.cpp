/*
 * Exercises Decimal10, a decimal number with ten places, from text and from doubles to its XML
 * form. Parsing must keep every digit that fits, refuse malformed text and round surplus decimals
 * half away from zero. The last test passes such values through TGerador and FieldValue to show
 * that no digit is lost on the way to the document.
 */
#include "fiscal/base/numbers/decimal10.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "fiscal/base/xml/field_value.h"
#include "fiscal/base/xml/gerador.h"

namespace fiscal {
namespace {

TEST(Decimal10, ParsesPlainDecimalTextsExactly) {
  // The largest accepted text has 18 integer digits, which with ten places makes 28 digits, more
  // than a 64-bit integer can hold.
  const struct {
    const char* text;
    const char* xml;  // ten places; empty: refused
  } cases[] = {
      {"9999999999.9999999999", "9999999999.9999999999"},  // 20 digits: beyond a double
      {"12.5", "12.5000000000"},
      {"+7", "7.0000000000"},
      {".5", "0.5000000000"},
      {"-0.0000000001", "-0.0000000001"},
      {"-0", "0.0000000000"},               // no negative zero
      {"0.00000000005", "0.0000000001"},    // the eleventh decimal rounds half away
      {"-0.99999999995", "-1.0000000000"},  // ... carrying into the integer part
      {"123456789012345678", "123456789012345678.0000000000"},
      {"1234567890123456789", ""},  // more than 18 integer digits
      {"", ""},
      {".", ""},
      {"1,5", ""},  // "." only
      {"1.2.3", ""},
      {"1e5", ""},
      {" 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Decimal10> value = Decimal10::parse(c.text);
    // The expected text is wrapped in a std::string to test its content; an empty one marks input
    // that parse must refuse.
    if (std::string(c.xml).empty()) {
      EXPECT_FALSE(value.has_value());
    } else {
      // ASSERT stops the test here, because the next line dereferences the optional.
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(value->toXml(), c.xml);
    }
  }
}

TEST(Decimal10, RoundsToFewerPlacesHalfAwayFromZero) {
  // A count of places outside 0 to 10 is brought to the nearest limit: -1 acts as 0, so 1.5
  // becomes 2, and 11 acts as 10. A negative value that rounds to zero loses its sign, as -0.004
  // does.
  const struct {
    const char* text;
    int decimals;
    const char* xml;
  } cases[] = {
      {"2.675", 2, "2.68"},  {"-2.675", 2, "-2.68"},
      {"-0.004", 2, "0.00"}, {"9.995", 2, "10.00"},
      {"0.5", 0, "1"},       {"1.23456", 4, "1.2346"},
      {"1.5", -1, "2"},      {"1.5", 11, "1.5000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.decimals));
    EXPECT_EQ(Decimal10::parse(c.text)->toXml(c.decimals), c.xml);
  }
}

TEST(Decimal10, ConvertsFromAndToDoubles) {
  EXPECT_EQ(Decimal10::fromDouble(2.675).toXml(), "2.6750000000");  // the shortest decimal text
  // The decimals after the tenth are 2345, below a half, so the value is cut to 1.2345678901.
  EXPECT_EQ(Decimal10::fromDouble(1.23456789012345).toXml(), "1.2345678901");
  EXPECT_EQ(Decimal10::fromDouble(-0.00000000004).toXml(), "0.0000000000");
  // Neither NaN nor a number out of range raises an error: both become zero, which a caller cannot
  // tell from a real zero.
  EXPECT_EQ(Decimal10::fromDouble(std::nan("")), Decimal10());
  EXPECT_EQ(Decimal10::fromDouble(1e30), Decimal10());  // out of range
  EXPECT_EQ(Decimal10::parse("12.5")->toDouble(), 12.5);
  EXPECT_TRUE(Decimal10().isZero());
  EXPECT_TRUE(Decimal10::parse("3")->isWhole());
  EXPECT_FALSE(Decimal10::parse("3.0000000001")->isWhole());
}

// The generator writes the decimal from its digits, never through a double.
TEST(Decimal10, GeneratorWritesEveryDigit) {
  TGerador gerador;
  // The field type sets the places: tcDe10 writes all ten, while tcDe2 rounds 2.675 to 2.68.
  gerador.wCampo(tcDe10, "I10a", "vUnCom", 0, 21, 1, *Decimal10::parse("9999999999.9999999999"));
  gerador.wCampo(tcDe2, "I11", "v", 1, 15, 1, *Decimal10::parse("2.675"));
  // This zero, passed with 0 as the argument before it, leaves no element in the expected text and
  // no alert.
  gerador.wCampo(tcDe10, "I12", "z", 1, 21, 0, Decimal10());
  EXPECT_EQ(gerador.ArquivoFormatoXML, "<vUnCom>9999999999.9999999999</vUnCom><v>2.68</v>");
  EXPECT_TRUE(gerador.ListaDeAlertas.empty());
  EXPECT_EQ(FieldValue(*Decimal10::parse("12.50")).toText(), "12.5");
  // The half is rounded away from zero to 13; cutting it off, or rounding it to the even
  // neighbour, would give 12.
  EXPECT_EQ(FieldValue(*Decimal10::parse("12.5")).toInteger(), 13);
}

}  // namespace
}  // namespace fiscal
