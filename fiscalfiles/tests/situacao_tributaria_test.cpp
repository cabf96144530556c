#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// The situation an acquirer outside the Simples Nacional declares for each CSOSN, after the goods'
// origin; anything else has none.
TEST(SituacaoTributaria, GivesTheAcquirersSituationOfACsosn) {
  const struct {
    const char* csosn;
    const char* origem;
    const char* situacao;  // nullptr: none
  } casos[] = {
      {"101", "", "090"},     {"102", "0", "090"},     {"103", "2", "240"}, {"201", "0", "060"},
      {"202", "1", "160"},    {"203", "0", "060"},     {"300", "0", "041"}, {"400", "0", "041"},
      {"500", "5", "560"},    {" 900 ", " 8 ", "890"},  // blanks around
      {"000", "0", nullptr},                            // a situation, not a CSOSN
      {"101", "9", nullptr},                            // no origin
      {"101", "10", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.csosn) + "/" + c.origem);
    const std::optional<std::string> situacao =
        fiscalfiles::SituacaoDoDeclarante(c.csosn, c.origem);
    if (c.situacao == nullptr) {
      EXPECT_EQ(situacao, std::nullopt);
    } else {
      EXPECT_EQ(situacao, std::optional<std::string>(c.situacao));
    }
  }
}

// Which codes can only be a CSOSN, and which are an ICMS situation with its origin.
TEST(SituacaoTributaria, TellsCsosnFromSituationsWithOrigin) {
  const struct {
    const char* codigo;
    bool csosn;
    bool soCsosn;
    bool situacao;
  } casos[] = {
      {"101", true, true, false},
      {"900", true, true, false},
      {"500", true, false, true},
      {"300", true, false, true},
      {"000", false, false, true},
      {"841", false, false, true},
      {"099", false, false, false},
      {"960", false, false, false},
      {"60", false, false, false},
      // The fuels' situations of table B since 2023.
      {"002", false, false, true},
      {"015", false, false, true},
      {"053", false, false, true},
      {"061", false, false, true},
      {"862", false, false, false},
      // A CSOSN in a purchase, and in a sale origin 1 with the fuels' 02.
      {"102", true, true, true},
      {"202", true, true, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    EXPECT_EQ(fiscalfiles::EhCsosn(c.codigo), c.csosn);
    EXPECT_EQ(fiscalfiles::SoPodeSerCsosn(c.codigo), c.soCsosn);
    EXPECT_EQ(fiscalfiles::EhSituacaoComOrigem(c.codigo), c.situacao);
  }
}

}  // namespace
