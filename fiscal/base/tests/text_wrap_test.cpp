#include "fiscal/base/text/text_wrap.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(TextWrap, WrapsWordsToColumns) {
  const struct {
    const char* text;
    int columns;
    char32_t breakChar;
    const char* expected;
  } cases[] = {
      {"abcde fgh", 5, U' ', "abcde \r\nfgh"},    // the blank after the full width ends the line
      {"abcdefgh", 3, U' ', "abc\r\ndef\r\ngh"},  // no break: hard cut
      {"ab cd ef", 5, U' ', "ab cd \r\nef"},
      {"one two three", 8, U' ', "one two \r\nthree"},
      {"ab\ncd ef", 10, U' ', "ab\r\ncd ef"},
      {"ab\r\ncd", 10, U' ', "ab\r\ncd"},
      {"a;b;c", 2, U';', "a;\r\nb;\r\nc"},
      {"ação ação", 4, U' ', "ação \r\nação"},  // columns count characters
      {"abc", 0, U' ', "abc"},
      {"a\nb", 0, U' ', "a\r\nb"},
      {"", 5, U' ', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapToColumns(c.text, c.columns, c.breakChar), c.expected);
  }
}

TEST(TextWrap, FitsLinesToColumns) {
  const struct {
    const char* text;
    int columns;
    int maxLines;
    bool pad;
    const char* expected;
  } cases[] = {
      {"abcdefgh", 3, 0, true, "abc\ndef\ngh \n"},
      {"abcdefgh", 3, 2, true, "abc\ndef\n"},
      {"abcdefgh", 3, 0, false, "abc\ndef\ngh\n"},
      {"ab\r\ncdef", 3, 0, false, "ab\ncde\nf\n"},
      {"ab<b>cd", 3, 0, false, "ab<b>\ncd\n"},  // a tag is not split after "<"
      {"a</b>cd", 3, 0, false, "a</b>\ncd\n"},  // nor after "</"
      {"ab<b>cd", 3, 0, true, "ab<b>\ncd \n"},  // the longer line is kept whole
      {"", 3, 0, true, "   \n"},
      {"", 3, 0, false, "\n"},
      {"ab\ncd", 0, 0, false, "ab\ncd\n"},  // no width: cut at line ends only
      {"çãõé", 2, 0, false, "çã\nõé\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FitLinesToColumns(c.text, c.columns, c.maxLines, c.pad), c.expected);
  }
}

}  // namespace
}  // namespace fiscal
