/*
 * Covers the small helpers that prepare text for fiscal documents: ISO dates, padded numbers,
 * hexadecimal input, XML entities and searching by position. The tests are independent of each
 * other, and most run a table of input and expected output in which the edge cases matter most.
 */
#include "fiscal/base/text/document_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(DocumentText, IsoDateTime) {
  // The 600 milliseconds are dropped, not rounded, so the second stays at 09.
  EXPECT_EQ(DataHoraToISO(DateTime::fromParts({2024, 3, 5, 7, 8, 9, 600}).value()),
            "2024-03-05T07:08:09");
  // Day zero is written out like other dates, so a caller that wants no text for an empty date
  // must test for it first.
  EXPECT_EQ(DataHoraToISO(DateTime()), "1899-12-30T00:00:00");
  EXPECT_EQ(DataHoraToISO(DateTime::fromParts({987, 12, 31, 23, 59, 59, 0}).value()),
            "0987-12-31T23:59:59");
}

TEST(DocumentText, AddressNumber) {
  // Blanks around the number are removed with or without the adjustment. Filling to three digits
  // applies only to text made up of digits, so 5 becomes 005 while 5A and S/N stay.
  const struct {
    bool adjust;
    const char* number;
    const char* written;
  } cases[] = {
      {true, "5", "005"},   {true, " 45 ", "045"}, {true, "145", "145"}, {true, "1450", "1450"},
      {true, "S/N", "S/N"}, {true, "", ""},        {false, " 5 ", "5"},  {true, "5A", "5A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + (c.adjust ? " adjusted" : ""));
    EXPECT_EQ(AplicarAjusteNro(c.adjust, c.number), c.written);
  }
}

TEST(DocumentText, ZeroFillNeverDropsDigits) {
  EXPECT_EQ(PreencherZeros(7, 3), "007");
  EXPECT_EQ(PreencherZeros(123, 3), "123");
  EXPECT_EQ(PreencherZeros(123456, 4), "123456");  // a receipt must not print item 3456
  // The sign counts towards the width, so one zero is enough to reach three characters.
  EXPECT_EQ(PreencherZeros(-5, 3), "-05");
}

TEST(DocumentText, Hexadecimal) {
  EXPECT_EQ(HexParaInteiro("1F"), 31);
  EXPECT_EQ(HexParaInteiro("ff"), 255);
  EXPECT_EQ(HexParaInteiro("7FFFFFFFFFFFFFFF"), INT64_MAX);
  // The last text needs 65 bits. A sign and a trailing blank are refused as well.
  for (const char* bad : {"", "G1", "1 ", "-1", "10000000000000000"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT([&] { HexParaInteiro(bad); },
                ThrowsMessage<EConvertError>(HasSubstr("is not a valid integer value")));
  }

  EXPECT_EQ(HexParaTexto("414243"), "ABC");
  // E3 and E7 are the single-byte codes of these letters, but the result is UTF-8 with two bytes
  // for each. Upper and lower case digits mix freely.
  EXPECT_EQ(HexParaTexto("E3e7"), "ãç");
  // The digit left over at the end is a byte of its own with the value 4; it is not filled up to
  // 40.
  EXPECT_EQ(HexParaTexto("414"), "A\x04");
  EXPECT_EQ(HexParaTexto(""), "");
  EXPECT_THAT([] { HexParaTexto("4Z"); }, ThrowsMessage<EConvertError>(HasSubstr("'4Z'")));
}

TEST(DocumentText, EntitiesAreDecodedOnce) {
  // Decoding must not be repeated on its own output: a second pass would turn the &lt; left from
  // &amp;lt; into a real bracket. &nbsp; stays because it is an HTML name and not one of the five
  // that XML predefines.
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"A &amp; B", "A & B"},
      {"&lt;tag&gt; &quot;x&quot; &#39;y&apos;", "<tag> \"x\" 'y'"},
      {"&amp;lt;", "&lt;"},  // escaped twice: one level comes off
      {"S&#xE3;o Jos&#xe9;", "São José"},
      {"&#x20AC; &#8364;", "€ €"},
      {"&#x1F600;", "\U0001F600"},
      {"A & B", "A & B"},                      // a lone ampersand stays
      {"&#xZZ; &#; &#x;", "&#xZZ; &#; &#x;"},  // malformed references stay
      {"&#x0; &#xD800;", "&#x0; &#xD800;"},    // not characters of XML
      {"&nbsp;", "&nbsp;"},
      {"&#xE3", "&#xE3"},
      {"  padded &amp; trimmed \r\n", "padded & trimmed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodificarEntidadesXML(c.text), c.decoded);
  }
}

TEST(DocumentText, SmallChecks) {
  EXPECT_TRUE(ContemSoDigitos("0123"));
  // Empty text counts as not numeric, so callers need no separate test for it.
  EXPECT_FALSE(ContemSoDigitos(""));
  EXPECT_FALSE(ContemSoDigitos("12 3"));

  EXPECT_TRUE(DataVazia(1899, 12, 30));
  EXPECT_FALSE(DataVazia(1899, 12, 31));

  EXPECT_EQ(EscolherValor(true, 1, 2), 1);
  // Naming std::string makes the check compare contents; with plain char pointers EXPECT_EQ would
  // compare addresses.
  EXPECT_EQ(EscolherValor<std::string>(false, "a", "b"), "b");
}

TEST(DocumentText, PositionFromAStart) {
  // Positions start at 1, and 0 means not found. From 3 the next a in banana is at 4, a start of 0
  // searches from the beginning, and 7 lies past the end. In "ação o" the first o is character 4
  // but byte 6.
  const struct {
    const char* sub;
    const char* text;
    int start;
    int position;
  } cases[] = {
      {"a", "banana", 1, 2}, {"a", "banana", 3, 4}, {"a", "banana", 7, 0},
      {"x", "banana", 1, 0}, {"", "banana", 1, 0},  {"a", "banana", 0, 2},
      {"o", "ação o", 3, 4}, {"o", "ação o", 5, 6},  // positions count characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " in " + c.text + " from " + std::to_string(c.start));
    EXPECT_EQ(PosAPartirDe(c.sub, c.text, c.start), c.position);
  }
}

}  // namespace
}  // namespace fiscal
