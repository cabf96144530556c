#include "fiscal/base/text/text_search.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(TextSearch, FindsPositionsInCharacters) {
  EXPECT_EQ(LastOccurrence("a", "banana"), 6);
  EXPECT_EQ(LastOccurrence("x", "banana"), 0);
  EXPECT_EQ(LastOccurrence("", "banana"), 0);
  EXPECT_EQ(LastOccurrence("o", "ação ão"), 7);  // characters, not bytes
  const struct {
    const char* sub;
    const char* text;
    int n;
    int position;
  } cases[] = {
      {"ana", "banana", 1, 2}, {"ana", "banana", 2, 4},  // overlapping hits count
      {"ana", "banana", 3, 0}, {"a", "banana", 0, 0},   {"ç", "çaçaç", 3, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " " + std::to_string(c.n));
    EXPECT_EQ(NthOccurrence(c.sub, c.text, c.n), c.position);
  }
}

TEST(TextSearch, CountsOverlappingOccurrences) {
  EXPECT_EQ(CountOccurrences("banana", "ana"), 2);
  EXPECT_EQ(CountOccurrences("aaaa", "aa"), 3);
  EXPECT_EQ(CountOccurrences("banana", ""), 0);
  EXPECT_EQ(CountOccurrences("", "a"), 0);
}

TEST(TextSearch, RemovesSubstrings) {
  EXPECT_EQ(RemoveAllOccurrences("-", "11-22-33"), "112233");
  EXPECT_EQ(RemoveAllOccurrences("", "abc"), "abc");
  // The longest items go first, so "<br/>" is not broken by "<" or "/".
  EXPECT_EQ(RemoveSubstringList("a<br/>b/c<d", {"<", "/", "<br/>"}), "abcd");
  // The search goes on at the place of each deletion.
  EXPECT_EQ(RemoveSubstringList("aabb", {"ab"}), "ab");
  EXPECT_EQ(RemoveSubstringList("abc", {}), "abc");
}

TEST(TextSearch, StripsMarkupTags) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<b>bold</b> text", "bold text"},
      {"a<b<c>d", "a<bd"},  // the last "<" before ">" starts the tag
      {"a<b>c<d", "ac<d"},  // a "<" without ">" ends the removal
      {"x > y", "x > y"},
      {"<a><b></b></a>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripMarkupTags(c.text), c.expected);
  }
}

TEST(TextSearch, SmallQueries) {
  EXPECT_EQ(StripMarkupTags(""), "");
  EXPECT_TRUE(TextInList("SP", {"RJ", "SP"}));
  EXPECT_FALSE(TextInList("sp", {"RJ", "SP"}));
  EXPECT_EQ(DetectDelimiter("a,b;c"), ';');  // candidate order, not text order
  EXPECT_EQ(DetectDelimiter("a|b"), '|');
  EXPECT_EQ(DetectDelimiter("abc"), ' ');
  EXPECT_EQ(DetectDelimiter("a\tb", "\t"), '\t');
}

}  // namespace
}  // namespace fiscal
