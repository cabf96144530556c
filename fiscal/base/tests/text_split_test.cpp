/*
 * Tests splitting at a delimiter with quoted items, where a delimiter inside quotes is plain text
 * and a doubled quote stands for one.
 */
#include "fiscal/base/text/text_split.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

using Items = std::vector<std::string>;

TEST(TextSplit, SplitsStrictlyAtTheDelimiter) {
  const struct {
    const char* text;
    char delimiter;
    Items items;
  } cases[] = {
      {"a;b;c", ';', {"a", "b", "c"}},
      {"a b;c", ';', {"a b", "c"}},  // blanks do not separate
      {"a;;b", ';', {"a", "", "b"}},
      {"a;", ';', {"a", ""}},
      {";a", ';', {"", "a"}},
      {"\"x;y\";z", ';', {"x;y", "z"}},
      {"\"say \"\"hi\"\"\";2", ';', {"say \"hi\"", "2"}},
      {"\"open;end", ';', {"open;end"}},
      {"\"q\"rest;z", ';', {"qrest", "z"}},
      {"", ';', {}},
  };
  // A trailing delimiter yields an empty last item, but empty text yields none. An unclosed quote
  // runs to the end and swallows the delimiters in it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitQuoted(c.delimiter, c.text), c.items);
  }
}

TEST(TextSplit, AppendsToTheListAndCounts) {
  Items list = {"kept"};
  // The result counts the items added by this call, not the size of the list, which keeps its
  // earlier content.
  EXPECT_EQ(SplitIntoList("'a|b'|c", '|', list, '\''), 2);
  EXPECT_EQ(list, (Items{"kept", "a|b", "c"}));
  EXPECT_EQ(SplitIntoList("", '|', list), 0);
  EXPECT_EQ(list.size(), 3U);
}

TEST(TextSplit, QuotedListSkipsBlanksAfterDelimiters) {
  EXPECT_EQ(SplitQuotedToList("a, b,\t\"c, d\", e "), (Items{"a", "b", "c, d", "e "}));
  // The quote character comes before the delimiter in this signature.
  EXPECT_EQ(SplitQuotedToList("a;b;", '"', ';'), (Items{"a", "b", ""}));
  EXPECT_EQ(SplitQuotedToList(" a"), (Items{" a"}));  // only blanks after a delimiter go
  EXPECT_EQ(SplitQuotedToList(""), Items{});
}

}  // namespace
}  // namespace fiscal
