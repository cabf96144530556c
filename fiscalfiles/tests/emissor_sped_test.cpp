#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using testing::HasSubstr;

// emissor-sped on the test's database: a configuration file naming it, with the SPED settings
// given. The test's own connection is closed while the command runs (the embedded engine holds
// the file).
class EmissorSpedTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    carrega("efd_bloco0.sql");
  }

  void configura(const std::string& sped) {
    testsupport::writeFile(pasta_ / "sped.ini", "[DADOS]\r\nPATH=" + settings().path.toStdString() +
                                                    "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n" +
                                                    sped);
  }

  testsupport::CommandResult roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(),
                      {EMISSOR_SPED_TOOL, "efd", "--config", (pasta_ / "sped.ini").string()});
    return runTool(argumentos, testsupport::kToolTimeOutSeconds);
  }

  std::vector<std::string> marco(const std::string& saida) {
    return {"--empresa", "1", "--de", "01/03/2026", "--ate", "31/03/2026", "--saida", saida};
  }
};

TEST_F(EmissorSpedTest, WritesTheMonthAsItsGoldenFile) {
  configura("[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCOD_FIN=0\r\n");
  const std::filesystem::path saida = pasta_ / "efd.txt";
  std::vector<std::string> argumentos = marco(saida.string());
  argumentos.insert(argumentos.end(), {"--entradas", "--bloco-g", "--bloco-h", "--inventario",
                                       "31/03/2026", "--progresso"});
  const testsupport::CommandResult resultado = roda(argumentos);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  const std::string bytes = testsupport::readFile(saida);
  testsupport::expectGolden(testsupport::testDataDir() / "sped" / "efd_marco2026.txt", bytes);
  const spedtest::ArquivoLido lido =
      spedtest::LeArquivoSped(bytes, spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(lido.problemas, testing::IsEmpty());
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), testing::IsEmpty());
  EXPECT_EQ(resultado.output,
            "arquivo=" + saida.string() + "\nlinhas=" + std::to_string(lido.linhas.size()) + "\n");
  EXPECT_THAT(resultado.errors, HasSubstr("Processando o inventário:000004/000004\n"));
}

// The program folder is given with --pasta, as to the other tools: its "config.ini" is read as
// the file given with --config is; both at once is no command line.
TEST_F(EmissorSpedTest, TakesTheProgramFolderAsTheOtherToolsDo) {
  configura("[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCOD_FIN=0\r\n");
  std::filesystem::copy_file(pasta_ / "sped.ini", pasta_ / "config.ini");
  const std::filesystem::path pelaConfiguracao = pasta_ / "configuracao.txt";
  ASSERT_EQ(roda(marco(pelaConfiguracao.string())).exitCode, 0);
  const std::filesystem::path pelaPasta = pasta_ / "pasta.txt";
  std::vector<std::string> argumentos{EMISSOR_SPED_TOOL, "efd", "--pasta", pasta_.path().string()};
  for (const std::string& argumento : marco(pelaPasta.string()))
    argumentos.push_back(argumento);
  const testsupport::CommandResult resultado =
      runTool(argumentos, testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  EXPECT_EQ(resultado.output.rfind("arquivo=" + pelaPasta.string() + "\n", 0), 0u);
  EXPECT_EQ(testsupport::readFile(pelaPasta), testsupport::readFile(pelaConfiguracao));

  argumentos.insert(argumentos.begin() + 2, {"--config", (pasta_ / "sped.ini").string()});
  const testsupport::CommandResult ambos = runTool(argumentos, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(ambos.exitCode, 2);
  EXPECT_EQ(ambos.errors.rfind("uso: emissor-sped", 0), 0u);
}

TEST_F(EmissorSpedTest, ListsTheCharactersOutsideLatin1) {
  configura("[SPED]\r\nCOD_VER=19\r\nINDICADOR=1\r\n");
  exec("update contato set nome = 'ATACADO SUL \u20AC' where id = 21");
  exec("update contato set bairro_end = 'CENTRO | NORTE' where id = 25");
  const std::filesystem::path saida = pasta_ / "efd.txt";
  const testsupport::CommandResult resultado = roda(marco(saida.string()));
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  EXPECT_EQ(resultado.errors,
            "Caractere fora do ISO 8859-1 gravado como \"?\": linha 5, registro 0150, campo NOME, "
            "\u20AC (U+20AC)\n");
  const std::string bytes = testsupport::readFile(saida);
  EXPECT_NE(bytes.find("|0150|C00021|ATACADO SUL ?|"), std::string::npos);
  EXPECT_NE(bytes.find("|RUA B|2||CENTRO   NORTE|\r\n"), std::string::npos);
}

TEST_F(EmissorSpedTest, RefusesOrFailsWithoutTouchingTheFile) {
  const struct {
    const char* caso;
    const char* sped;  // the [SPED] section
    std::vector<std::string> argumentos;
    int codigo;
    const char* mensagem;
  } casos[] = {
      {"a company that is not there",
       "[SPED]\r\nCOD_VER=19\r\n",
       {"--empresa", "9", "--de", "01/03/2026", "--ate", "31/03/2026"},
       1,
       "Empresa 9 não encontrada."},
      {"the default layout version",
       "",
       {"--empresa", "1", "--de", "01/03/2026", "--ate", "31/03/2026"},
       1,
       "Versão do leiaute não implementada: 001 (COD_VER 0)"},
      {"a profile out of range",
       "[SPED]\r\nCOD_VER=19\r\nPERFIL=5\r\n",
       {"--empresa", "1", "--de", "01/03/2026", "--ate", "31/03/2026"},
       1,
       "Perfil inválido (PERFIL): 5"},
      {"an industrial company without its classification",
       "[SPED]\r\nCOD_VER=19\r\nINDICADOR=0\r\n",
       {"--empresa", "1", "--de", "01/03/2026", "--ate", "31/03/2026"},
       1,
       "A classificação do estabelecimento industrial ([SPED] CLAS_ESTAB_IND) não foi informada"},
      {"a classification out of table 4.5.5",
       "[SPED]\r\nCOD_VER=19\r\nCLAS_ESTAB_IND=12\r\n",
       {"--empresa", "1", "--de", "01/03/2026", "--ate", "31/03/2026"},
       1,
       "Classificação do estabelecimento industrial inválida ([SPED] CLAS_ESTAB_IND): \"12\""},
      {"a period of two months",
       "[SPED]\r\nCOD_VER=19\r\n",
       {"--empresa", "1", "--de", "01/03/2026", "--ate", "30/04/2026"},
       1,
       "Período inválido: 01/03/2026 a 30/04/2026"},
      {"a date that is not one",
       "[SPED]\r\nCOD_VER=19\r\n",
       {"--empresa", "1", "--de", "31/02/2026", "--ate", "31/03/2026"},
       2,
       "Data inválida em --de: \"31/02/2026\""},
  };
  const std::filesystem::path saida = pasta_ / "efd.txt";
  testsupport::writeFile(saida, "anterior");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    configura(c.sped);
    std::vector<std::string> argumentos = c.argumentos;
    argumentos.insert(argumentos.end(), {"--saida", saida.string()});
    const testsupport::CommandResult resultado = roda(argumentos);
    EXPECT_EQ(resultado.exitCode, c.codigo);
    EXPECT_THAT(resultado.errors, HasSubstr(c.mensagem));
    EXPECT_EQ(resultado.output, "");
    EXPECT_EQ(testsupport::readFile(saida), "anterior");
  }

  // A folder that cannot take the file.
  configura("[SPED]\r\nCOD_VER=19\r\nINDICADOR=1\r\n");
  const std::filesystem::path semPasta = pasta_ / "nao-existe" / "efd.txt";
  const testsupport::CommandResult resultado = roda(marco(semPasta.string()));
  EXPECT_EQ(resultado.exitCode, 2);
  EXPECT_THAT(resultado.errors,
              HasSubstr("Não foi possível gravar o arquivo " + semPasta.string()));
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "nao-existe"));

  // A stored Reducao Z totaliser of no known kind: refused, naming it.
  exec(
      "insert into registro60m (id, data_movimento, seriaecf, caixa, contador_reinicio, "
      "contador_reducao, coo_inicial, coo_final, venda_bruta, grande_total, idempresa) values "
      "(1, '2026-03-10 00:00', 'ECF-1', '001', 1, 5, 1, 1, 10, 10, 1)");
  exec(
      "insert into registro60a (id, id_reg60m, aliquota_trib, totalizador) "
      "values (1, 1, 'X-Y', 10)");
  const testsupport::CommandResult totalizador = roda(marco(saida.string()));
  EXPECT_EQ(totalizador.exitCode, 1);
  EXPECT_THAT(totalizador.errors, HasSubstr("Totalizador desconhecido na redução Z 1 (CRZ 5 do "
                                            "ECF ECF-1, 10/03/2026): \"X-Y\"."));
  EXPECT_EQ(testsupport::readFile(saida), "anterior");

  // A company without its accountant: refused, saying where the accountant is entered.
  exec("update empresa set idcontador = null where id = 1");
  const testsupport::CommandResult semContador = roda(marco(saida.string()));
  EXPECT_EQ(semContador.exitCode, 1);
  EXPECT_THAT(semContador.errors,
              HasSubstr("Contador da empresa 1 não encontrado (IDCONTADOR 0). Informe-o na seção "
                        "[CONTADOR] do arquivo da empresa e grave-o com emissor-criabanco"));
  EXPECT_EQ(testsupport::readFile(saida), "anterior");

  // The command line itself.
  const testsupport::CommandResult uso = testsupport::runCommand(
      {EMISSOR_SPED_TOOL, "efd", "--empresa", "1"}, {}, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(uso.exitCode, 2);
  EXPECT_EQ(uso.errors.rfind("uso: emissor-sped", 0), 0u);
}

}  // namespace
