#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "testsupport/test_paths.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

// The rules of the EFD ICMS/IPI documents fail the files the validator refuses, or whose amounts
// differ from the notes: each case breaks one thing in a sound file the feeders wrote (a golden
// file of tests/data/sped) and names what the reader must find.
TEST(ConsistenciaEfdIcmsIpi, FindsWhatEachRuleLooksFor) {
  const struct {
    const char* caso;
    const char* arquivo;
    std::string de;
    std::string para;
    const char* achado;
  } casos[] = {
      {"an industrial company without its 0002", "efd_perfil_a.txt", "|0002|05|\r\n", "",
       "0000 com IND_ATIV 0 e 0 registros 0002"},
      {"a classification off table 4.5.5", "efd_perfil_a.txt", "|0002|05|", "|0002|10|",
       "0002 com CLAS_ESTAB_IND \"10\" fora da tabela 4.5.5"},
      {"a 0002 of another activity", "efd_perfil_b.txt", "|0001|0|\r\n",
       "|0001|0|\r\n|0002|05|\r\n", "0002 com IND_ATIV \"1\""},
      {"an inventory account no 0500 declares", "efd_perfil_a.txt",
       "|0500|01032026|01|A|1|00000|ESTOQUE DE MERCADORIAS|\r\n", "",
       "H010 cita a conta 00000, que o bloco 0 não declara"},
      {"an inventory item without its account", "efd_perfil_a.txt", "|0|||00000||", "|0|||||",
       "H010 sem a conta no perfil A"},
      {"a tank's negative opening", "efd_perfil_a.txt", "|1310|1|1000,000|", "|1310|1|-1000,000|",
       "1310 com volume negativo no campo 3: -1000,000"},
      {"a nozzle's negative calibration", "efd_perfil_b.txt", "|1000,000|0,000|40,000|",
       "|1000,000|-0,010|40,000|", "1320 com volume negativo no campo 10: -0,010"},
      {"a cancelled note dated", "efd_perfil_a.txt", "10081000010080||", "10081000010080|21032026|",
       "C100 cancelado com o campo 10 preenchido"},
      {"a cancelled note without its key", "efd_perfil_b.txt", "|02|001|1008|3526", "|02|001|1008|",
       "C100 cancelado de modelo 55 sem a chave"},
      {"a note without its IPI", "efd_perfil_a.txt", "|31032026|31032026|840,00|",
       "|31032026|31032026|800,00|", "C100 VL_DOC 800,00, esperado 840,00"},
      {"the IPI consolidated off its analytic records", "efd_perfil_a.txt", "|E510|5102|50|840,00|",
       "|E510|5102|50|800,00|",
       "E510 do CFOP 5102 VL_CONT_IPI 1205,00, esperado 1245,00 (VL_OPR dos C190)"},
      {"a consumer note's item at its unit price", "efd_perfil_a.txt",
       "|C370|1|106|2,000|PC|10,00|", "|C370|1|106|2,000|PC|5,00|",
       "C350 VL_MERC 14,00, esperado 9,00"},
      {"a daily summary's item at its unit price", "efd_perfil_b.txt", "|C321|106|2,000|PC|10,00|",
       "|C321|106|2,000|PC|5,00|", "C320 VL_OPR"},
      {"freight charged under no freight", "efd_perfil_a.txt", "|380,00|0|25,00|",
       "|380,00|9|25,00|", "C100 com IND_FRT 9 (sem frete) e VL_FRT 25,00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string bom = testsupport::readFile(testsupport::testDataDir() / "sped" / c.arquivo);
    ASSERT_THAT(fiscaltest::ConsisteTextoFiscal(bom), IsEmpty());
    std::string texto = bom;
    const std::size_t onde = texto.find(c.de);
    ASSERT_NE(onde, std::string::npos) << c.de;
    texto.replace(onde, c.de.size(), c.para);
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(texto), Contains(HasSubstr(c.achado)));
  }
}

}  // namespace
