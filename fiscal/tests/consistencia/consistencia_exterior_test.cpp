#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "testsupport/test_paths.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

// Where the participants are: each case moves one participant of a sound golden file (the EFD
// ICMS/IPI and the EFD-Contribuicoes of March, the Sintegra month) and names what the reader
// must find; the last rows are sound and must pass.
TEST(ConsistenciaExterior, FindsParticipantsOutOfPlace) {
  const std::string atacado = "|0150|C00021|ATACADO SUL|";
  const std::string doc = "5060701190000104123456789012  20260305PR551  0010015102P";
  const struct {
    const char* caso;
    const char* arquivo;
    std::string de;
    std::string para;
    const char* achado;  // nullptr: the file stays sound
    std::string de2 = {}, para2 = {};
  } casos[] = {
      {"a customer abroad written as Brazilian", "sped/efd_marco2026.txt",
       atacado + "01058|60701190000104||123456789012|4106902|", atacado + "01058||||9999999|",
       "0150 C00021 no Brasil com COD_MUN \"9999999\""},
      {"a customer abroad with its municipality and document", "sped/contribuicoes_regime2.txt",
       atacado + "01058|60701190000104||123456789012|4106902|",
       atacado + "02496|60701190000104|||4106902|",
       "0150 C00021 no exterior (COD_PAIS 02496) com CNPJ \"60701190000104\""},
      {"a customer abroad with its registration", "sped/efd_marco2026.txt",
       atacado + "01058|60701190000104||123456789012|4106902|", atacado + "02496|||123||",
       "no exterior (COD_PAIS 02496) com IE \"123\""},
      {"CNPJ and CPF", "sped/efd_marco2026.txt", atacado + "01058|60701190000104||",
       atacado + "01058|60701190000104|52998224725|", "0150 C00021 com CNPJ e CPF"},
      {"no country", "sped/efd_marco2026.txt", atacado + "01058|", atacado + "|",
       "0150 C00021 com COD_PAIS \"\""},
      {"an export to a party of a Brazilian state", "sintegra/sintegra_marco2026_escritor.txt", doc,
       "5060701190000104123456789012  20260305PR551  0010017102P",
       "registro 3: 50 de CFOP 7102 (exterior) com UF \"PR\" (EX)"},
      {"a party abroad with its CNPJ and registration", "sintegra/sintegra_marco2026_escritor.txt",
       doc, "5060701190000104123456789012  20260305EX551  0010017102P",
       "50 do exterior com CNPJ 60701190000104 (zeros)"},
      {"a party abroad with its registration", "sintegra/sintegra_marco2026_escritor.txt", doc,
       "5000000000000000123456789012  20260305EX551  0010017102P",
       "50 do exterior com inscrição \"123456789012  \" (ISENTO)"},
      {"a customer abroad as the layout gives it", "sped/contribuicoes_regime2.txt",
       atacado + "01058|60701190000104||123456789012|4106902|", atacado + "02496|||||", nullptr},
      {"an export as the layout gives it", "sintegra/sintegra_marco2026_escritor.txt",
       "60701190000104123456789012  20260305PR", "00000000000000ISENTO        20260305EX", nullptr,
       "5460701190000104", "5400000000000000"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    std::string texto = testsupport::readFile(testsupport::testDataDir() / c.arquivo);
    ASSERT_THAT(fiscaltest::ConsisteTextoFiscal(texto), IsEmpty());
    // Every occurrence of each text.
    for (const auto& [de, para] : {std::pair{c.de, c.para}, std::pair{c.de2, c.para2}}) {
      if (de.empty()) continue;
      std::size_t onde = texto.find(de);
      ASSERT_NE(onde, std::string::npos) << de;
      for (; onde != std::string::npos; onde = texto.find(de, onde + para.size()))
        texto.replace(onde, de.size(), para);
    }
    if (c.achado == nullptr) {
      EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(texto), IsEmpty());
    } else {
      EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(texto), Contains(HasSubstr(c.achado)));
    }
  }
}

}  // namespace
