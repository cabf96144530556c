/*
 * Covers the character classes, the whole-text checks built on the same idea, the filters that
 * drop characters and the folding of accented letters to ASCII. The classes are ASCII-bound, while
 * the accent functions work on Latin-1 and Windows-1252 characters.
 */
#include "fiscal/base/text/text_filters.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(TextFilters, ClassifiesCharactersUpToLatin1Only) {
  const struct {
    char32_t c;
    bool letter, digit, hex, binary, base64;
  } cases[] = {
      {U'a', true, false, true, false, true},         {U'Z', true, false, false, false, true},
      {U'0', false, true, true, true, true},          {U'7', false, true, true, false, true},
      {U'f', true, false, true, false, true},         {U'G', true, false, false, false, true},
      {U'+', false, false, false, false, true},       {U'/', false, false, false, false, true},
      {U'=', false, false, false, false, false},      {U'ç', false, false, false, false, false},
      {U'\u0661', false, false, false, false, false},  // Arabic-Indic one: not an ASCII digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(IsAsciiLetter(c.c), c.letter);
    EXPECT_EQ(IsAsciiDigit(c.c), c.digit);
    // No column of its own: the expected value is derived, so the table cannot contradict itself.
    EXPECT_EQ(IsAsciiLetterOrDigit(c.c), c.letter || c.digit);
    EXPECT_EQ(IsHexDigit(c.c), c.hex);
    EXPECT_EQ(IsBinaryDigit(c.c), c.binary);
    EXPECT_EQ(IsBase64Char(c.c), c.base64);
  }
}

TEST(TextFilters, WholeTextClasses) {
  // Empty text is refused as digits but accepted by the three checks that follow.
  EXPECT_FALSE(IsAllDigits(""));
  EXPECT_TRUE(IsAllHexDigits(""));
  EXPECT_TRUE(IsAllLetters(""));
  EXPECT_TRUE(IsAllBinaryDigits(""));
  EXPECT_TRUE(IsAllDigits("0123"));
  EXPECT_FALSE(IsAllDigits("12a"));
  EXPECT_FALSE(IsAllDigits("１２"));  // full-width digits
  EXPECT_TRUE(IsAllHexDigits("09afAF"));
  EXPECT_FALSE(IsAllLetters("Ação"));
  EXPECT_FALSE(IsAllBinaryDigits("102"));
  EXPECT_TRUE(IsEmptyText(""));
  EXPECT_TRUE(IsFilledText(" "));
  EXPECT_TRUE(IsZeroInt(0));
  // Negative zero compares equal to zero, and no tolerance is applied: 1e-300 below already counts
  // as non-zero.
  EXPECT_TRUE(IsZeroFloat(-0.0));
  EXPECT_TRUE(IsNonZeroFloat(1e-300));
}

TEST(TextFilters, RecognisesBase64Text) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"QUJD", true},  {"QUI=", true},  {"QQ==", true},  {"", false},     {"QUJ", false},
      {"Q===", false}, {"QU=I", false}, {"QU I", false}, {"====", false}, {"ab+/cd09", true},
  };
  // Valid text is not empty, has a length that is a multiple of four and carries at most two "="
  // signs, at the very end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsBase64Text(c.text), c.valid);
  }
}

TEST(TextFilters, KeepsOnlyTheChosenCharacters) {
  EXPECT_EQ(KeepDigits("CNPJ 11.222.333/0001-81"), "11222333000181");
  EXPECT_EQ(KeepDigits("Ação ²3"), "3");
  // The accented letter is dropped, not folded: "São" becomes "So". StripAccents is the function
  // that keeps the base letter.
  EXPECT_EQ(KeepLettersDigits("São Paulo - SP, 01"), "SoPauloSP01");
  EXPECT_EQ(KeepCharsInSet("(11) 9876-5432", "0123456789-"), "119876-5432");
  EXPECT_EQ(KeepCharsInSet("ação", "ç"), "ç");
  EXPECT_EQ(StripPunctuation("11.222.333/0001-81 (a,b)"), "11222333000181ab");
}

TEST(TextFilters, FoldsLatin1Letters) {
  const struct {
    unsigned char byte;
    char expected;
  } cases[] = {
      {191, '\xBF'}, {192, 'A'}, {198, 'A'}, {199, 'C'}, {208, 'D'}, {209, 'N'}, {215, 'x'},
      {216, '0'},    {221, 'Y'}, {222, 'b'}, {223, 'B'}, {224, 'a'}, {231, 'c'}, {240, 'o'},
      {241, 'n'},    {247, '/'}, {248, '0'}, {252, 'u'}, {253, 'y'}, {254, 'b'}, {255, 'y'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    // Plain char may be signed, so '\xBF' could compare as a negative number without the cast.
    EXPECT_EQ(FoldLatin1Char(c.byte), static_cast<unsigned char>(c.expected));
  }
}

TEST(TextFilters, StripsAccentsToPrintableAscii) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Ação – nº 5", "Acao   n  5"},  // the dash and the ordinal become blanks
      {"ÁÉÍÓÚ àèìòù âêô ãõ çÇ üÜ", "AEIOU aeiou aeo ao cC uU"},
      {"a\tb\x01"
       "c\bd\r\ne",
       "a b c\bd\r\ne"},
      {"25°C ª", "25 C  "},
      {"€ 10", "  10"},
      {"日本", "??"},  // not in Windows-1252
      {"", ""},
  };
  // Each character yields exactly one, so columns stay aligned. Tab and 0x01 become blanks, while
  // backspace, CR and LF pass through. The literal is split after \x01 because the following "c"
  // would be taken as a hexadecimal digit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripAccents(c.text), c.expected);
  }
}

}  // namespace
}  // namespace fiscal
