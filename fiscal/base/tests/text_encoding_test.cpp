/*
 * Checks that text is held as UTF-8 throughout and that incoming bytes are read as UTF-8 when well
 * formed, otherwise as Windows-1252. The hexadecimal helpers are tested in both directions.
 */
#include "fiscal/base/text/text_encoding.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(TextEncoding, TextStaysUtf8) {
  EXPECT_EQ(NativeText("Ação"), "Ação");
  EXPECT_EQ(NativeToUtf8Bytes("Ação"), "Ação");
  EXPECT_EQ(NativeToAnsi("Ação €"), "Ação €");
  EXPECT_EQ(ThroughAnsiCodePage("Ação 日本"), "Ação 日本");
  EXPECT_EQ(ThroughAnsiCodePage("a\xFF"), "a\xEF\xBF\xBD");  // malformed byte made U+FFFD
  EXPECT_EQ(TextLength("Ação"), 4);
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(ByteAsChar(65), 'A');
}

TEST(TextEncoding, ReadsBytesAsUtf8OrElseWindows1252) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"A\xC3\xA7\xC3\xA3o", "Ação"},  // UTF-8
      {"A\xE7\xE3o", "Ação"},          // Windows-1252
      {"\x80 10", "€ 10"},
      {"", ""},
  };
  // The four readers must agree, and the flag of BytesToText does not change the result. A lone
  // 0x80 is malformed UTF-8, so it falls back to Windows-1252, where it is the euro sign.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf8BytesToNative(c.bytes), c.text);
    EXPECT_EQ(AnsiToNative(c.bytes), c.text);
    EXPECT_EQ(BytesToText(c.bytes, true), c.text);
    EXPECT_EQ(BytesToText(c.bytes, false), c.text);
  }
}

TEST(TextEncoding, HexadecimalTexts) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"414", "A"},        // odd last digit dropped
      {"4G41", " A"},      // a pair that is not hexadecimal gives a blank
      {"  4142  ", "AB"},  // surrounding blanks add nothing
      {"00ff7F", std::string("\0\xFF\x7F", 3)},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexTextToBytes(c.text), c.bytes);
  }
  // The length is passed because the text starts with a NUL, and the literal is split because
  // "\x7FA" would be read as one escape.
  EXPECT_EQ(BytesToHexText(std::string("\0\xFF\x7F"
                                       "A",
                                       4)),
            "00FF7F41");
  EXPECT_EQ(HexTextToBytes(BytesToHexText("Ação")), "Ação");
}

}  // namespace
}  // namespace fiscal
