#include "fiscal/base/codes/code_table.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

enum Fruit { apple, pear, plum, fig };

// "b" stands in two rows, pear in two rows, fig in none, and the first row is not the first value.
constexpr CodeRow<Fruit> kFruits[] = {
    {"p", plum}, {"a", apple}, {"b", pear}, {"B", plum}, {"", pear},
};

TEST(CodeTable, ReadingTakesTheLastMatchingRowIgnoringCase) {
  const struct {
    const char* text;
    Fruit value;
    bool ok;
  } cases[] = {
      {"a", apple, true},  {"A", apple, true},  {"b", plum, true},   // rows 3 and 4 match: row 4
      {"", pear, true},    {"P", plum, true},   {"x", plum, false},  // a miss gives row 1's value
      {" a", plum, false},                                           // not trimmed
      {"a ", plum, false}, {"aa", plum, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = TextoParaValorEnum(c.text, kFruits);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.ok, c.ok);
  }
}

TEST(CodeTable, WritingTakesTheLastRowOfTheValue) {
  EXPECT_EQ(ValorEnumParaTexto(pear, kFruits), "");  // rows 3 and 5: row 5
  EXPECT_EQ(ValorEnumParaTexto(plum, kFruits), "B");
  EXPECT_EQ(ValorEnumParaTexto(apple, kFruits), "a");
  EXPECT_EQ(ValorEnumParaTexto(fig, kFruits), "");  // no row
}

TEST(CodeTable, IndexTablesTakeTheFirstMatchingPosition) {
  constexpr std::string_view kCodes[] = {"x", "10", "ab", "10"};
  const struct {
    const char* text;
    int index;
    bool ok;
  } cases[] = {
      {"10", 1, true}, {"AB", 2, true}, {"x", 0, true}, {"y", 0, false}, {"", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = TextoParaIndiceEnum(c.text, kCodes);
    EXPECT_EQ(read.value, c.index);
    EXPECT_EQ(read.ok, c.ok);
  }
  EXPECT_EQ(IndiceEnumParaTexto(3, kCodes), "10");
  EXPECT_EQ(IndiceEnumParaTexto(4, kCodes), "");
  EXPECT_EQ(IndiceEnumParaTexto(-1, kCodes), "");
}

TEST(CodeTable, OnlyAsciiLettersFoldCase) {
  // "ç" and "Ç" differ, like "@" and "`", by the bit that tells ASCII capitals apart.
  constexpr CodeRow<Fruit> kOthers[] = {{"@", apple}, {"ç", fig}};
  EXPECT_FALSE(TextoParaValorEnum("Ç", kOthers).ok);
  EXPECT_TRUE(TextoParaValorEnum("ç", kOthers).ok);
  EXPECT_FALSE(TextoParaValorEnum("`", kOthers).ok);
}

}  // namespace
}  // namespace fiscal
