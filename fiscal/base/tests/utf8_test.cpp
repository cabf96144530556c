/*
 * Checks the UTF-8 helpers with literal strings: positions and lengths count characters, not
 * bytes, and malformed bytes are reported by isValid and decoded as kReplacement.
 */
#include "fiscal/base/text/utf8.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(Utf8, CountsCharactersNotBytes) {
  // A malformed byte counts as one character, so "\xC3" has length 1. The "a\xFF" literal is split
  // before "b" because a hex escape would otherwise absorb the b as another digit.
  const struct {
    const char* text;
    std::size_t length;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"ação", 4},
      {"€", 1},
      {"𝄞x", 2},
      {"\xC3", 1},
      {"a\xFF"
       "b",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8::length(c.text), c.length);
  }
}

TEST(Utf8, SubstrCutsOnCharacters) {
  EXPECT_EQ(utf8::substr("Ação é já", 1, 4), "ção ");
  EXPECT_EQ(utf8::left("Ação", 2), "Aç");
  EXPECT_EQ(utf8::left("Aç", 10), "Aç");
  EXPECT_EQ(utf8::substr("abc", 5, 1), "");
}

TEST(Utf8, RoundTripsCodePoints) {
  const std::u32string codePoints = {U'a', U'ç', U'€', U'\U0001D11E', U'\u00A0'};
  EXPECT_EQ(utf8::toCodePoints(utf8::fromCodePoints(codePoints)), codePoints);
}

TEST(Utf8, MalformedSequencesBecomeReplacementCharacters) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"lone continuation", "\x80"},
      {"truncated", "\xE2\x82"},
      {"overlong", "\xC0\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(utf8::isValid(c.bytes));
    // Looks only at the first code point, so the number of replacements a malformed sequence
    // yields stays open.
    EXPECT_EQ(utf8::toCodePoints(c.bytes).front(), utf8::kReplacement);
  }
  EXPECT_TRUE(utf8::isValid("ação €"));
}

}  // namespace
}  // namespace fiscal
