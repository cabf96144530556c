#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "testsupport/test_paths.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

// The EFD-Contribuições rules on amounts, documents and credits: each case breaks one thing in a
// sound file the feeder wrote (a golden file of tests/data/sped) and names what must be found.
TEST(ConsistenciaContribuicoes, FindsWhatEachRuleLooksFor) {
  constexpr const char* kNaoCumulativa = "sped/contribuicoes_nao_cumulativa.txt";
  constexpr const char* kAmbas = "sped/contribuicoes_ambas_incidencias.txt";
  const std::string cancelada =
      "|C100|1|0||55|02|001|204|35260311222333000181550010000002041000002047";
  const std::string soChave(21, '|');
  const struct {
    const char* caso;
    const char* arquivo;
    std::string de;
    std::string para;
    const char* achado;
  } casos[] = {
      {"a consolidated line off its base", "sped/contribuicoes_regime2.txt",
       "|C491|100|01|5102|58,00|58,00|1,6500|0,000|0,0000|0,96|",
       "|C491|100|01|5102|58,00|58,00|1,6500|0,000|0,0000|1,06|",
       "C491 VL_PIS 1,06, esperado 0,96 (base × alíquota)"},
      {"a purchase's COFINS off its base", "sped/contribuicoes_regime2.txt",
       "|7,6000|0,000|0,0000|3,80||", "|7,6000|0,000|0,0000|3,82||",
       "C195 VL_COFINS 3,82, esperado 3,80"},
      {"a revenue of the cash regime off its base", "sped/contribuicoes_regime0.txt",
       "|F500|97,00|01|3,00|97,00|1,6500|1,60|", "|F500|97,00|01|3,00|97,00|1,6500|1,62|",
       "F500 VL_PIS 1,62, esperado 1,60"},
      {"a cancelled note with a date", kNaoCumulativa, cancelada + soChave,
       cancelada + "|25032026" + std::string(20, '|'), "C100 cancelado com o campo 10 preenchido"},
      {"a cancelled note with its items", kNaoCumulativa, cancelada + soChave + "\r\n",
       cancelada + soChave +
           "\r\n|C170|001|100||10,00000|UN|100,00|0,00|1|000|5102||100,00|18,00|18,00|0,00|0,00|"
           "0,00|0|99||0,00|0,00|0,00|01|100,00|1,6500|0,000|0,0000|1,65|01|100,00|7,6000|0,000|"
           "0,0000|7,60||\r\n",
       "C100 cancelado com registros filhos"},
      {"a cancelled note without its key", kNaoCumulativa, cancelada + soChave,
       "|C100|1|0||55|02|001|204|" + soChave, "C100 cancelado de modelo 55 sem a chave"},
      {"a note's value without its IPI", kNaoCumulativa, "|24032026|24032026|594,00|",
       "|24032026|24032026|540,00|", "C100 VL_DOC 540,00, esperado 594,00"},
      {"freight said to be none", kNaoCumulativa, "|100,00|0|15,00|", "|100,00|9|15,00|",
       "C100 com IND_FRT 9 (sem frete) e VL_FRT 15,00"},
      {"a freight indicator of no code", kNaoCumulativa, "|100,00|1|0,00|0,00|0,00|100,00|18,00|",
       "|100,00|7|0,00|0,00|0,00|100,00|18,00|", "C100 com IND_FRT \"7\""},
      {"a credit off its base", kNaoCumulativa, "|M100|101|0|50,00|1,6500|||0,83|",
       "|M100|101|0|50,00|1,6500|||0,93|", "M100 VL_CRED 0,93, esperado 0,83"},
      {"a credit left out", kNaoCumulativa,
       "|M100|101|0|50,00|1,6500|||0,83|0,00|0,00|0,00|0,83|0|0,83|0,00|\r\n"
       "|M105|01|50|50,00||50,00|50,00||||\r\n",
       "", "créditos de PIS da situação 50 a 1,65 % (base 50,00) sem M105"},
      {"a base of credit the entries do not have", kNaoCumulativa,
       "|M505|01|50|50,00||50,00|50,00||||", "|M505|01|50|60,00||60,00|60,00||||",
       "M505 de COFINS da situação 50 a 7,60 % com a base 60,00, esperado 50,00"},
      {"a base of credit given to no credit", kNaoCumulativa, "|M105|01|50|50,00||50,00|50,00||||",
       "|M105|01|50|50,00||50,00|40,00||||", "M105 01/50 a 1,65 % reparte 40,00 de 50,00"},
      {"a credit of a type its situation is not linked to", kNaoCumulativa, "|M100|101|",
       "|M100|201|", "M105 da situação 50 sob o crédito 201"},
      {"more credit taken than the credits give", kNaoCumulativa, "|M200|17,14|0,83|0,00|16,31|",
       "|M200|17,14|0,93|0,00|16,21|", "M200 VL_TOT_CRED_DESC 0,93, esperado 0,83 dos M100"},
      {"a credit taken in full but said in part", kNaoCumulativa, "|3,80|0|3,80|0,00|",
       "|3,80|0|3,00|0,80|", "M500 VL_CRED_DESC 3,00 com IND_DESC_CRED 0"},
      {"credits under the cumulative incidence", kNaoCumulativa, "|0110|1|1|1||", "|0110|2|1|1|9|",
       "M100 na incidência só cumulativa"},
      {"the cumulative criterion under the non-cumulative incidence", kNaoCumulativa,
       "|0110|1|1|1||", "|0110|1|1|1|9|", "0110 com IND_REG_CUM fora da incidência só cumulativa"},
      {"an apportionment without its revenue", kAmbas, "|0111|1015,00|0,00|0,00|60,00|1075,00|\r\n",
       "", "créditos comuns rateados sem o registro 0111"},
      {"an apportionment by other revenue", kAmbas, "|0111|1015,00|0,00|0,00|60,00|1075,00|",
       "|0111|1015,00|0,00|0,00|120,00|1135,00|",
       "M105 com a parte cumulativa 2,79 de 50,00, fora do 0111"},
      {"a revenue total that is not the sum", kAmbas, "|60,00|1075,00|", "|60,00|1076,00|",
       "0111 REC_BRU_TOTAL 1076,00 não é a soma das receitas"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string bom = testsupport::readFile(testsupport::testDataDir() / c.arquivo);
    ASSERT_THAT(fiscaltest::ConsisteTextoFiscal(bom), IsEmpty());
    std::string texto = bom;
    const std::size_t onde = texto.find(c.de);
    ASSERT_NE(onde, std::string::npos) << c.de;
    texto.replace(onde, c.de.size(), c.para);
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(texto), Contains(HasSubstr(c.achado)));
  }
}

}  // namespace
