#include <gtest/gtest.h>

#include "fiscalfiles/situacao_tributaria.h"

namespace {

TEST(SituacaoTributaria, ComparesTheLastTwoCharactersOfTheTrimmedCode) {
  const struct {
    const char* cst;
    const char* situacao;
    bool proprio;
    bool st;
    bool reducao;
  } casos[] = {
      {"00", "00", true, false, false},     // a purchase's two digits
      {"000", "00", true, false, false},    // a sale's origin and situation
      {" 100 ", "00", true, false, false},  // imported goods, blanks around
      {"010", "10", true, true, false},    {"20", "20", true, false, true},
      {"070", "70", true, true, true},     {"060", "60", false, true, false},
      {"30", "30", false, true, false},    {"040", "40", false, false, false},
      {"0", "0", false, false, false},  // shorter than a situation
      {"", "", false, false, false},       {"   ", "", false, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cst);
    EXPECT_EQ(fiscalfiles::SituacaoICMS(c.cst), c.situacao);
    EXPECT_EQ(fiscalfiles::SituacaoComICMSProprio(c.cst), c.proprio);
    EXPECT_EQ(fiscalfiles::SituacaoComICMSST(c.cst), c.st);
    EXPECT_EQ(fiscalfiles::SituacaoComReducaoBase(c.cst), c.reducao);
  }
  EXPECT_TRUE(fiscalfiles::SituacaoEntre("041", {"40", "41"}));
  EXPECT_FALSE(fiscalfiles::SituacaoEntre("041", {}));
}

}  // namespace
