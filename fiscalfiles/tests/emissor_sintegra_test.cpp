#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fiscal/sintegra/tests/verificador_sintegra.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/tests/sintegra_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// emissor-sped sintegra on the test's database, through a configuration file naming it. The
// test's own connection is closed while the command runs (the embedded engine holds the file).
class EmissorSintegraTest : public sintegratest::SintegraBancoTest {
 protected:
  void SetUp() override {
    sintegratest::SintegraBancoTest::SetUp();
    testsupport::writeFile(pasta_ / "sintegra.ini",
                           "[DADOS]\r\nPATH=" + settings().path.toStdString() +
                               "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n");
  }

  testsupport::CommandResult roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_SPED_TOOL, "sintegra", "--config",
                                           (pasta_ / "sintegra.ini").string()});
    return runTool(argumentos, testsupport::kToolTimeOutSeconds);
  }

  std::vector<std::string> marco(const std::filesystem::path& saida) {
    return {"--empresa",    "1",     "--de",  "01/03/2026", "--ate", "31/03/2026", "--saida",
            saida.string(), "--60d", "--60i", "--60r"};
  }

  // The March file with the coupons' records, one way or the other; a run that fails or a file
  // the consistency reader finds fault with fails the test (and gives an empty text).
  std::string marcoEscrito(bool texto) {
    const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
    std::vector<std::string> argumentos = marco(saida);
    if (texto) argumentos.push_back("--texto");
    const testsupport::CommandResult resultado = roda(argumentos);
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
    if (resultado.exitCode != 0) return {};
    std::string bytes = testsupport::readFile(saida);
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
    return bytes;
  }
};

TEST_F(EmissorSintegraTest, WritesTheMonthBothWaysAsTheirGoldenFiles) {
  const struct {
    const char* caso;
    std::vector<std::string> opcoes;
    const char* golden;
    std::map<std::string, int> tipos;  // the records per totalled type
  } casos[] = {
      {"the writer's records from the procedures",
       {"--inventario", "31/03/2026"},
       "sintegra_marco2026_escritor.txt",
       {{"50", 5}, {"51", 1}, {"53", 1}, {"54", 5}, {"60", 24}, {"61", 6}, {"74", 1}, {"75", 6}}},
      {"the records written as text",
       {"--texto"},
       "sintegra_marco2026_texto.txt",
       {{"60", 24}, {"61", 6}, {"75", 6}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
    std::vector<std::string> argumentos = marco(saida);
    argumentos.insert(argumentos.end(), c.opcoes.begin(), c.opcoes.end());
    const testsupport::CommandResult resultado = roda(argumentos);
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::string bytes = testsupport::readFile(saida);
    testsupport::expectGolden(testsupport::testDataDir() / "sintegra" / c.golden, bytes);

    // Read apart from the writer: every record 126 characters and CR LF, the counts of the
    // records 90, a 75 for each product used.
    const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(bytes);
    EXPECT_THAT(lido.problemas, IsEmpty());
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
    EXPECT_EQ(lido.contagem, c.tipos);
    EXPECT_EQ(resultado.output, "arquivo=" + saida.string() +
                                    "\nlinhas=" + std::to_string(lido.registros.size()) + "\n");
    // The item of quantity 0 is named, and nothing else is said.
    EXPECT_EQ(resultado.errors,
              "Item de quantidade 0 deixado de fora do registro 60I: cupom 101, item 2, produto "
              "7894444444444, ECF AAA111, 10/03/2026.\n");
    EXPECT_FALSE(std::filesystem::exists(pasta_ / "SINTEGRA.TXT.tmp"));
  }
}

// Both ways describe the company (record 10, the fax in its place) and each product named (record
// 75, with the product's NCM and own rate) alike.
TEST_F(EmissorSintegraTest, BothWaysAgreeOnTheCompanyAndTheProducts) {
  const sintegratest::ArquivoSintegra escritor =
      sintegratest::LeArquivoSintegra(marcoEscrito(false));
  const sintegratest::ArquivoSintegra texto = sintegratest::LeArquivoSintegra(marcoEscrito(true));
  EXPECT_EQ(escritor.doTipo("10"), texto.doTipo("10"));
  EXPECT_EQ(escritor.doTipo("75"), texto.doTipo("75"));
}

// A Reducao Z printed after midnight dates its 60M, 60A, 60D and 60I by the day its coupons were
// sold, in both ways.
TEST_F(EmissorSintegraTest, AReductionPrintedAfterMidnightKeepsItsDay) {
  exec("update registro60m set data_emissao = '2026-03-16 00:10' where id = 5");
  for (const bool texto : {false, true}) {
    SCOPED_TRACE(texto ? "as text" : "the writer's");
    const std::string bytes = marcoEscrito(texto);
    // The reduction of the 15th and its coupon 103.
    std::vector<std::string> datas;
    for (const std::string& registro : sintegratest::LeArquivoSintegra(bytes).registros) {
      if (registro.compare(0, 2, "60") == 0 && registro[2] != 'R' &&
          sintegratest::Posicoes(registro, 12, 17) == "AAA111" &&
          sintegratest::Posicoes(registro, 4, 11) != "20260310") {
        datas.push_back(registro.substr(0, 3) + " " + sintegratest::Posicoes(registro, 4, 11));
      }
    }
    EXPECT_THAT(datas, testing::ElementsAre("60M 20260315", "60A 20260315", "60D 20260315",
                                            "60I 20260315"));
  }
}

// The records written as text name in record 75 exactly the products their records name: without
// 60D, 60I and 60R, those of the manual notes' 61R.
TEST_F(EmissorSintegraTest, RecordsAsTextDescribeTheProductsTheyName) {
  const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
  const testsupport::CommandResult resultado =
      roda({"--empresa", "1", "--de", "01/03/2026", "--ate", "31/03/2026", "--saida",
            saida.string(), "--texto"});
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  const std::string bytes = testsupport::readFile(saida);
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  std::vector<std::string> produtos;
  for (const std::string& registro : sintegratest::LeArquivoSintegra(bytes).doTipo("75"))
    produtos.push_back(sintegratest::Posicoes(registro, 19, 32));
  EXPECT_THAT(produtos, testing::ElementsAre("7890000000017 ", "7891234567895 ", "7894444444444 "));
}

// The state registration of records 10 and 90 is its digits, never cut.
TEST_F(EmissorSintegraTest, TheStateRegistrationIsItsDigits) {
  exec("update empresa set inscricao_rg = '110.042.490.114' where id = 1");
  for (const bool texto : {false, true}) {
    SCOPED_TRACE(texto ? "as text" : "the writer's");
    const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(marcoEscrito(texto));
    ASSERT_EQ(lido.doTipo("10").size(), 1U);
    EXPECT_EQ(sintegratest::Posicoes(lido.doTipo("10").at(0), 17, 30), "110042490114  ");
    for (const std::string& registro : lido.doTipo("90"))
      EXPECT_EQ(sintegratest::Posicoes(registro, 17, 30), "110042490114  ");
  }
}

struct Recusa {
  const char* nome;
  const char* sql;  // run before the command
  std::vector<std::string> argumentos;
  int codigo;
  const char* mensagem;
};

// The case's name in the test's listings.
void PrintTo(const Recusa& recusa, std::ostream* saida) {
  *saida << recusa.nome;
}

const Recusa kRecusas[] = {
    {"CompanyNotThere", "", {"--empresa", "9"}, 1, "Empresa 9 não encontrada."},
    {"PeriodOfTwoMonths",
     "",
     {"--ate", "30/04/2026"},
     1,
     "Período inválido: 01/03/2026 a 30/04/2026. O período deve estar dentro de um mês."},
    {"InventoryInTheTextWay",
     "",
     {"--texto", "--inventario", "31/03/2026"},
     1,
     "Os registros escritos como texto não têm o registro 74"},
    {"CodeOutsideItsList",
     "",
     {"--finalidade", "4"},
     2,
     "Código inválido em --finalidade: \"4\" (use 1, 2, 3, 5)."},
    {"DateThatIsNotOne", "", {"--de", "31/02/2026"}, 2, "Data inválida em --de: \"31/02/2026\""},
    {"TaxSituationOutside0To4",
     "update produtos set tributacao = 7 where id = 105",
     {},
     1,
     "Registro 60D, campo TRIBUTACAO do produto 7893333333333: valor 7 fora de 0 a 4."},
    {"TaxSituationOutside0To4AsText",
     "update produtos set tributacao = 7 where id = 105",
     {"--texto"},
     1,
     "Registro 60D, campo TRIBUTACAO do produto 7893333333333: valor 7 fora de 0 a 4."},
    {"ManualNoteWithoutTaxSituation",
     "update produtos set tributacao = null where id = 104",
     {},
     1,
     "Registro 61, campo TRIBUTACAO: vazio (esperado de 0 a 4)."},
    {"RegistrationLongerThanItsField",
     "update empresa set inscricao_rg = '1234567890123456' where id = 1",
     {},
     1,
     "Registro 10, campo Inscricao: \"1234567890123456\" não cabe em 14 posições."},
    {"RegistrationLongerThanItsFieldAsText",
     "update empresa set inscricao_rg = '1234567890123456' where id = 1",
     {"--texto"},
     1,
     "Registro 10, campo INSCRICAO_RG: \"1234567890123456\" não cabe em 14 posições."},
    {"NegativeAmountAsText",
     "update registro61 set total = -10 where id = 5",
     {"--texto"},
     1,
     "Registro 61, campo TOTAL: valor negativo (-10,00)."},
    {"MissingProcedure", "drop procedure proc_registro_53", {}, 2, "Erro no banco de dados:"},
    {"MissingRegister60Procedure", "drop procedure proc_registro_60r", {}, 2, "PROC_REGISTRO_60R"},
};

class EmissorSintegraRecusaTest : public EmissorSintegraTest,
                                  public testing::WithParamInterface<Recusa> {};

TEST_P(EmissorSintegraRecusaTest, LeavesTheFileAsItWas) {
  const Recusa& c = GetParam();
  const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
  testsupport::writeFile(saida, "anterior");
  if (*c.sql != '\0') exec(c.sql);
  std::vector<std::string> argumentos = marco(saida);
  // A later option of the same name wins.
  argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
  const testsupport::CommandResult resultado = roda(argumentos);
  EXPECT_EQ(resultado.exitCode, c.codigo);
  EXPECT_THAT(resultado.errors, HasSubstr(c.mensagem));
  EXPECT_EQ(resultado.output, "");
  EXPECT_EQ(testsupport::readFile(saida), "anterior");
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "SINTEGRA.TXT.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Casos, EmissorSintegraRecusaTest, testing::ValuesIn(kRecusas),
                         [](const testing::TestParamInfo<Recusa>& caso) {
                           return std::string(caso.param.nome);
                         });

}  // namespace
