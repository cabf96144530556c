#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fiscalfiles/sintegra/tests/verificador_sintegra.h"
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
    return runTool(argumentos, 60);
  }

  std::vector<std::string> marco(const std::filesystem::path& saida) {
    return {"--empresa",    "1",     "--de",  "01/03/2026", "--ate", "31/03/2026", "--saida",
            saida.string(), "--60d", "--60i", "--60r"};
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
