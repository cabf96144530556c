#include "fiscal/base/text/code_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace fiscal {
namespace {

TEST(CodePage, ConvertsTextToAndFromCodePages) {
  const struct {
    int codePage;
    const char* text;
    std::string bytes;
  } cases[] = {
      {1252, "Ação €", "A\xE7\xE3o \x80"},
      {28591, "Ação", "A\xE7\xE3o"},
      {850, "Ação", "A\x87\xC6o"},
      {437, "Ç", "\x80"},
      {1250, "Ł", "\xA3"},
      {65001, "Ação", "Ação"},
      {20127, "abc", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(WideToCodePage(c.text, c.codePage), c.bytes);
    EXPECT_EQ(CodePageToWide(c.bytes, c.codePage), c.text);
  }
}

TEST(CodePage, ReplacesWhatACodePageLacks) {
  EXPECT_EQ(WideToCodePage("a€日b", 28591), "a??b");
  EXPECT_EQ(WideToCodePage("ação", 20127), "a??o");
  EXPECT_EQ(CodePageToWide("a\xFF"
                           "b",
                           65001),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(CodePageToWide("a\x80", 20127), "a\xEF\xBF\xBD");
}

TEST(CodePage, ConvertsBetweenCodePages) {
  EXPECT_EQ(ConvertCodePage("A\xE7\xE3o", 850, 1252), "A\x87\xC6o");
  EXPECT_EQ(ConvertCodePage("A\x87\xC6o", 65001, 850), "Ação");
}

TEST(CodePage, RefusesUnknownCodePages) {
  EXPECT_THROW(WideToCodePage("a", 99999), std::invalid_argument);
  EXPECT_THROW(CodePageToWide("a", -1), std::invalid_argument);
}

}  // namespace
}  // namespace fiscal
