#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "testsupport/test_paths.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

// The reader is a check only if it fails files the validator refuses: each case breaks one thing
// in a sound file the feeders wrote (a golden file of tests/data) and names what it must find.
TEST(ConsistenciaArquivoFiscal, FindsWhatEachCheckLooksFor) {
  const struct {
    const char* caso;
    const char* arquivo;
    std::string de;
    std::string para;
    const char* achado;
  } casos[] = {
      {"an item no 0200 declares", "sped/efd_perfil_a.txt", "|C470|107|2,000|", "|C470|999|2,000|",
       "C470 cita o item 999"},
      {"an account no 0500 declares", "sped/efd_perfil_a.txt", "||1.2.01|1|", "||9.9|1|",
       "0300 cita a conta 9.9"},
      {"a situation of two digits", "sped/efd_perfil_a.txt", "|C190|000|2102|", "|C190|00|2102|",
       "\"00\" não é um CST do ICMS"},
      {"a CFOP of three digits", "sped/efd_perfil_a.txt", "|C190|000|2102|", "|C190|000|210|",
       "\"210\" não é um CFOP"},
      {"a coupon worth more than its items", "sped/efd_perfil_a.txt", "|000101|05032026|370,00|",
       "|000101|05032026|371,00|", "C460 VL_DOC 371,00, esperado 370,00"},
      {"an analytic record off its items", "sped/efd_perfil_a.txt",
       "|C190|000|2102|12,00|580,00|500,00|60,00|", "|C190|000|2102|12,00|580,00|500,00|61,00|",
       "C190 000/2102/12,00 VL_ICMS 61,00, esperado 60,00"},
      {"debits off the analytic records", "sped/efd_perfil_a.txt", "|E110|275,90|", "|E110|275,80|",
       "E110 VL_TOT_DEBITOS 275,80, esperado 275,90"},
      {"an inventory off its items", "sped/efd_perfil_a.txt", "|H005|31032026|32883,79|",
       "|H005|31032026|32883,80|", "H005 VL_INV"},
      {"a range of documents backwards", "sped/efd_perfil_b.txt", "|C300|02|D||1|2|",
       "|C300|02|D||2|1|", "C300 com a faixa de documentos 2 a 1"},
      {"an obligatory record left out", "sped/efd_perfil_b.txt",
       "|0005|POSTO E MATERIAIS|01310100|AV PAULISTA|1000||BELA VISTA|1133334444||"
       "fiscal@posto.com.br|\r\n",
       "", "registro obrigatório 0005 ausente"},
      {"block M without its PIS", "sped/contribuicoes_regime2.txt",
       "|M200|0,00|0,00|0,00|0,00|0,00|0,00|0,00|4,93|0,00|0,00|4,93|4,93|\r\n", "",
       "M200 aparece 0 vezes"},
      {"a contribution off its base", "sped/contribuicoes_regime2.txt",
       "|1,6500|||4,54|0,00|0,00|0,00|0,00|4,54|", "|1,6500|||4,55|0,00|0,00|0,00|0,00|4,55|",
       "M210 VL_CONT_APUR 4,55, esperado 4,54"},
      {"a note of another model in C180", "sped/contribuicoes_regime2.txt",
       "|C180|55|01032026|31032026|100|", "|C180|65|01032026|31032026|100|", "C180 de modelo 65"},
      {"an item no 0200 of the establishment declares", "sped/contribuicoes_regime2.txt",
       "|C491|100|01|", "|C491|999|01|", "C491 cita o item 999"},
      {"a registration with its dots", "sintegra/sintegra_marco2026_texto.txt",
       "1011222333000181110042490114  ", "1011222333000181110.042.490.11", "inscrição estadual"},
      {"a product no record names", "sintegra/sintegra_marco2026_texto.txt",
       "7520260301202603317893333333333", "7520260301202603317893333333334",
       "75 do produto \"7893333333334\", que nenhum registro cita"},
      {"a product named without its description", "sintegra/sintegra_marco2026_texto.txt",
       "60D20260310BBB222              7895555555555",
       "60D20260310BBB222              7895555555556",
       "produto \"7895555555556\" citado sem o seu registro 75"},
      {"a range of notes backwards", "sintegra/sintegra_marco2026_texto.txt",
       "2026031202D    000009000010", "2026031202D    000010000009", "61 com a faixa de números"},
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

TEST(ConsistenciaArquivoFiscal, AFileThatCannotBeReadIsAFinding) {
  EXPECT_THAT(fiscaltest::ConsisteArquivoFiscal(testsupport::testDataDir() / "nao-existe.txt"),
              Contains(HasSubstr("não foi possível ler")));
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(""), Contains(HasSubstr("arquivo vazio")));
}

}  // namespace
