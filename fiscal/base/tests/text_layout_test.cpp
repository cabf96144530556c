/*
 * Exercises the helpers that shape text for fixed-width fields and receipt lines: padding,
 * cutting, justifying, zero filling and line-end conversion. Widths are counted in characters
 * unless a case says otherwise. The text fits cut what is too long, whereas the zero fills return
 * it whole, so the two groups must not be swapped.
 */
#include "fiscal/base/text/text_layout.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(TextLayout, FitsTextToAWidthInCharacters) {
  using Fit = std::string (*)(std::string_view, int, char32_t);
  const struct {
    const char* name;
    Fit fit;
    const char* text;
    int width;
    char32_t fill;
    const char* expected;
  } cases[] = {
      {"left pads behind", FitLeftAligned, "AB", 4, U'*', "AB**"},
      {"left cuts the end", FitLeftAligned, "ABCDEF", 4, U' ', "ABCD"},
      {"right pads in front", FitRightAligned, "12", 5, U'0', "00012"},
      {"right still cuts the end", FitRightAligned, "123456", 4, U'0', "1234"},
      {"centred, odd spare in behind", FitCentred, "AB", 5, U'-', "-AB--"},
      {"centred cuts the end", FitCentred, "ABCDEF", 3, U'-', "ABC"},
      {"width zero", FitLeftAligned, "AB", 0, U' ', ""},
      {"negative width", FitRightAligned, "AB", -3, U' ', ""},
      {"counts characters not bytes", FitLeftAligned, "Ação", 6, U'.', "Ação.."},
      {"cuts between characters", FitRightAligned, "çãõé", 2, U' ', "çã"},
      {"multibyte fill", FitRightAligned, "1", 3, U'·', "··1"},
  };
  // The three fits share one signature, so a single table drives them through a function pointer.
  // Centring "AB" in 5 leaves 3 spare characters, one in front and two behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.fit(c.text, c.width, c.fill), c.expected);
  }
}

TEST(TextLayout, JustifiesReceiptLines) {
  const struct {
    const char* text;
    int width;
    char32_t separator;
    char32_t fill;
    bool trim;
    const char* expected;
  } cases[] = {
      {"Total|10,00", 16, U'|', U' ', true, "Total      10,00"},
      {"A|B|C", 8, U'|', U' ', true, "A  B   C"},  // the spare character widens the last gap
      {"no separator", 15, U'|', U'.', true, "no separator..."},
      {"A B", 6, U' ', U' ', false, "A    B"},           // separator equal to the fill
      {"Total|10,00", 8, U'|', U' ', true, "Total 10"},  // cut before spreading
      {"Preço|R$ 5", 14, U'|', U'.', true, "Preço.....R$ 5"},
  };
  // The separators give way to the fill: "A|B|C" in 8 has three letters and 5 spare characters,
  // split 2 and 3 over the two gaps. Cutting comes first, so "Total|10,00" in 8 becomes "Total|10"
  // and then a single blank.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FitJustified(c.text, c.width, c.separator, c.fill, c.trim), c.expected);
  }
}

TEST(TextLayout, ZeroFillsNeverDropDigits) {
  const struct {
    std::int64_t value;
    int width;
    const char* expected;
  } cases[] = {
      {42, 5, "00042"},  {12345, 3, "12345"},  // wider than the field: returned whole
      {-5, 3, "-05"},                          // the sign stays in front
      {-123, 2, "-123"}, {0, 1, "0"},
      {0, 0, "0"},       {INT64_MIN, 25, "-000009223372036854775808"},
  };
  // The width includes the sign. INT64_MIN is in the table because its magnitude does not fit in a
  // signed 64-bit integer, so negating the value would overflow.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ZeroFilledInt(c.width, c.value), c.expected);
    EXPECT_EQ(ZeroFilledNumberFwd(c.width, c.value), c.expected);
  }
  // ZeroFillLeft trims its input before it counts, and like the integer versions it keeps a minus
  // sign in front of the zeros.
  EXPECT_EQ(ZeroFillLeft("  123 ", 6), "000123");
  EXPECT_EQ(ZeroFillLeft("123456", 4), "123456");
  EXPECT_EQ(ZeroFillLeft("-7", 4), "-007");
  EXPECT_EQ(ZeroFillLeft("AB", 4), "00AB");
  EXPECT_EQ(ZeroPadToByteWidth("7", 3), "007");
  EXPECT_EQ(ZeroPadToByteWidth("12345", 3), "12345");
  EXPECT_EQ(ZeroPadToByteWidth(" 7", 3), "0 7");  // not trimmed
}

TEST(TextLayout, StripsLeadingZerosKeepingTheLastCharacter) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"0000", "0"}, {"0012", "12"}, {"", ""}, {"100", "100"}, {"00A", "A"}, {" 01", " 01"},
  };
  // A text made up of zeros keeps its last one, and a leading blank stops the stripping at once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripLeadingZeros(c.text), c.expected);
  }
}

TEST(TextLayout, SmallTextHelpers) {
  EXPECT_EQ(SpaceString(3), "   ");
  EXPECT_EQ(SpaceString(-1), "");
  // The flag decides whether a blank-only text counts as empty; it does not alter a text that is
  // kept.
  EXPECT_EQ(TextOrDefault("  ", "x", true), "x");
  EXPECT_EQ(TextOrDefault("  ", "x", false), "  ");
  EXPECT_EQ(TextOrDefault(" a ", "x", true), " a ");  // the untrimmed text is returned
  EXPECT_EQ(TextOrDefault("", "x", false), "x");
  EXPECT_EQ(trimText("\t a b \r\n"), "a b");
}

TEST(TextLayout, NormalizesLineEnds) {
  const struct {
    const char* text;
    const char* lineBreak;
    const char* expected;
  } cases[] = {
      {"a\r\nb\rc\nd", "\n", "a\nb\nc\nd"},
      {"a\r\nb\rc\nd", "\r\n", "a\r\nb\r\nc\r\nd"},
      {"a\r\r\nb", "|", "a||b"},
      {" \r\n ", "|", " \r\n "},  // blanks only: unchanged
      {" a\r", "\n", " a\n"},     // not trimmed
  };
  // CR LF is taken as one break before a lone CR or LF is, so "\r\r\n" holds two breaks, not
  // three.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NormalizeLineEnds(c.text, c.lineBreak), c.expected);
  }
}

}  // namespace
}  // namespace fiscal
