/*
 * Converts text between UTF-8 and Windows-1252 in both directions, first on chosen pairs, then on
 * every single byte value, and last on characters that the code page lacks.
 */
#include "fiscal/base/text/cp1252.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(Cp1252, ConvertsBothWays) {
  // The quoted case splits its literal because a hex escape takes every hex digit after it: \x93a
  // would be read as one escape.
  const struct {
    const char* utf8;
    std::string bytes;
  } cases[] = {
      {"ação", "a\xE7\xE3o"},
      {"€ 1,00", "\x80 1,00"},
      {"“aspas”",
       "\x93"
       "aspas\x94"},
      {"Œ‰", "\x8C\x89"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf8ToCp1252(c.utf8), c.bytes);
    EXPECT_EQ(cp1252ToUtf8(c.bytes), c.utf8);
  }
}

TEST(Cp1252, EveryByteRoundTrips) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    ASSERT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << byte;
  }
}

TEST(Cp1252, CharactersOutsideTheCodePageAreReplaced) {
  EXPECT_EQ(utf8ToCp1252("a☺b"), "a?b");
  // One replacement is written per character, not per UTF-8 byte: these two characters take six
  // bytes and give two underscores.
  EXPECT_EQ(utf8ToCp1252("日本", '_'), "__");
}

}  // namespace
}  // namespace fiscal
