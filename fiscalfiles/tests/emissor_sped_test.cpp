#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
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

// The first lines of earlier files of company 1 (CNPJ 11222333000181), one of each kind.
constexpr const char* kEfdDeFevereiro =
    "|0000|020|0|01022026|28022026|COMERCIO LTDA|11222333000181||SP|110042490114|3550308|||A|1|\r\n"
    "|0001|0|\r\n";
constexpr const char* kEfdDeMarco =
    "|0000|020|0|01032026|31032026|COMERCIO LTDA|11222333000181||SP|110042490114|3550308|||A|1|\r\n"
    "|0001|0|\r\n";
constexpr const char* kContribuicoesDeFevereiro =
    "|0000|006|0|||01022026|28022026|COMERCIO LTDA|11222333000181|SP|3550308||00|0|\r\n";
constexpr const char* kSintegraDeFevereiro =
    "1011222333000181110042490114  COMERCIO LTDA                      SAO PAULO"
    "                     SP11333355552026020120260228331\r\n";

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
       1,
       "Data inválida em --de: \"31/02/2026\""},
  };
  // March's file of the company: the tool may replace it, but not after a refusal.
  const std::filesystem::path saida = pasta_ / "efd.txt";
  const std::string anterior = kEfdDeMarco;
  testsupport::writeFile(saida, anterior);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    configura(c.sped);
    std::vector<std::string> argumentos = c.argumentos;
    argumentos.insert(argumentos.end(), {"--saida", saida.string()});
    const testsupport::CommandResult resultado = roda(argumentos);
    EXPECT_EQ(resultado.exitCode, c.codigo);
    EXPECT_THAT(resultado.errors, HasSubstr(c.mensagem));
    EXPECT_EQ(resultado.output, "");
    EXPECT_EQ(testsupport::readFile(saida), anterior);
  }

  // A folder that cannot take the file, told in words.
  configura("[SPED]\r\nCOD_VER=19\r\nINDICADOR=1\r\n");
  const std::filesystem::path semPasta = pasta_ / "nao-existe" / "efd.txt";
  const testsupport::CommandResult resultado = roda(marco(semPasta.string()));
  EXPECT_EQ(resultado.exitCode, 2);
  EXPECT_EQ(resultado.errors, "Não foi possível gravar o arquivo " + semPasta.string() +
                                  ": a pasta " + semPasta.parent_path().string() +
                                  " não existe.\n");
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
  EXPECT_EQ(testsupport::readFile(saida), anterior);

  // A company without its accountant: refused, saying where the accountant is entered.
  exec("update empresa set idcontador = null where id = 1");
  const testsupport::CommandResult semContador = roda(marco(saida.string()));
  EXPECT_EQ(semContador.exitCode, 1);
  EXPECT_THAT(semContador.errors,
              HasSubstr("Contador da empresa 1 não encontrado (IDCONTADOR 0). Informe-o na seção "
                        "[CONTADOR] do arquivo da empresa e grave-o com emissor-criabanco"));
  EXPECT_EQ(testsupport::readFile(saida), anterior);

  // A command line that is none: the usage, exit 2.
  const testsupport::CommandResult uso =
      testsupport::runCommand({EMISSOR_SPED_TOOL, "efd", "--empresa", "1", "--mes", "3"}, {},
                              testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(uso.exitCode, 2);
  EXPECT_EQ(uso.errors.rfind("uso: emissor-sped", 0), 0u);
}

// A missing option is named before the usage, for each command; nothing runs.
TEST(EmissorSpedLinha, NamesTheMissingOption) {
  const std::vector<std::string> completa{"--empresa", "1",          "--de",    "01/03/2026",
                                          "--ate",     "31/03/2026", "--saida", "mes.txt"};
  for (const char* comando : {"efd", "contribuicoes", "sintegra"}) {
    for (const auto& [opcao, texto] : std::vector<std::pair<std::string, std::string>>{
             {"--empresa", "Falta a opção --empresa (o código da empresa).\n"},
             {"--de", "Falta a opção --de (o primeiro dia do período).\n"},
             {"--ate", "Falta a opção --ate (o último dia do período).\n"},
             {"--saida", "Falta a opção --saida (o arquivo a gravar).\n"}}) {
      SCOPED_TRACE(std::string(comando) + " " + opcao);
      std::vector<std::string> argumentos{EMISSOR_SPED_TOOL, comando};
      for (std::size_t i = 0; i < completa.size(); i += 2)
        if (completa[i] != opcao)
          argumentos.insert(argumentos.end(), {completa[i], completa[i + 1]});
      const testsupport::CommandResult resultado =
          testsupport::runCommand(argumentos, {}, testsupport::kToolTimeOutSeconds);
      EXPECT_EQ(resultado.exitCode, 1);
      EXPECT_EQ(resultado.errors.rfind(texto + "uso: emissor-sped", 0), 0u) << resultado.errors;
      EXPECT_EQ(resultado.output, "");
    }
  }
}

// The period is one whole month that has ended by the day --relogio gives; only the company's
// first month starts later and only its last month ends sooner, each when told.
TEST_F(EmissorSpedTest, TakesOnlyAWholeMonthThatHasEnded) {
  configura("[SPED]\r\nCOD_VER=19\r\nINDICADOR=1\r\n");
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    const char* mensagem;  // nothing: the file is written
  } casos[] = {
      {"the whole month, ended", {"--de", "01/03/2026", "--ate", "31/03/2026"}, nullptr},
      {"the month ending today",
       {"--de", "01/03/2026", "--ate", "31/03/2026", "--relogio", "31/03/2026"},
       nullptr},
      {"a reversed period",
       {"--de", "31/03/2026", "--ate", "01/03/2026"},
       "Período invertido: 31/03/2026 a 01/03/2026. O início (--de) deve vir antes do fim "
       "(--ate).\n"},
      {"a month not ended yet",
       {"--de", "01/03/2026", "--ate", "31/03/2026", "--relogio", "30/03/2026"},
       "Período inválido: 01/03/2026 a 31/03/2026 termina depois de hoje (30/03/2026). O arquivo "
       "de um mês é feito depois que o mês termina.\n"},
      {"a month of the next year",
       {"--de", "01/01/2027", "--ate", "31/01/2027"},
       "termina depois de hoje (15/04/2026)"},
      {"part of a month",
       {"--de", "05/03/2026", "--ate", "20/03/2026"},
       "Período inválido: 05/03/2026 a 20/03/2026 não é o mês inteiro (01/03/2026 a "
       "31/03/2026)."},
      {"a month that starts late",
       {"--de", "02/03/2026", "--ate", "31/03/2026"},
       "não é o mês inteiro"},
      {"a month that ends early",
       {"--de", "01/03/2026", "--ate", "30/03/2026"},
       "não é o mês inteiro"},
      {"the company's first month",
       {"--de", "05/03/2026", "--ate", "31/03/2026", "--inicio-atividade"},
       nullptr},
      {"the company's last month",
       {"--de", "01/03/2026", "--ate", "20/03/2026", "--encerramento"},
       nullptr},
      {"a first month that also ends early",
       {"--de", "05/03/2026", "--ate", "20/03/2026", "--inicio-atividade"},
       "não é o mês inteiro"},
      {"a month of February", {"--de", "01/02/2026", "--ate", "28/02/2026"}, nullptr},
  };
  // An empty file, which a file of any period replaces, and which a refusal leaves empty.
  const std::filesystem::path saida = pasta_ / "efd.txt";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    testsupport::writeFile(saida, "");
    std::vector<std::string> argumentos{"--empresa",    "1",         "--saida",
                                        saida.string(), "--relogio", "15/04/2026"};
    // A later option of the same name wins.
    argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
    const testsupport::CommandResult resultado = roda(argumentos);
    if (c.mensagem == nullptr) {
      EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
      EXPECT_NE(testsupport::readFile(saida), "");
    } else {
      EXPECT_EQ(resultado.exitCode, 1);
      EXPECT_THAT(resultado.errors, HasSubstr(c.mensagem));
      EXPECT_EQ(testsupport::readFile(saida), "");
    }
  }
}

// Every command checks the period before it opens anything.
TEST(EmissorSpedLinha, RefusesAReversedPeriodInEveryCommand) {
  for (const char* comando : {"efd", "contribuicoes", "sintegra"}) {
    SCOPED_TRACE(comando);
    const testsupport::CommandResult resultado = testsupport::runCommand(
        {EMISSOR_SPED_TOOL, comando, "--config", "/nao-existe/config.ini", "--empresa", "1", "--de",
         "30/04/2026", "--ate", "01/04/2026", "--saida", "/nao-existe/mes.txt"},
        {}, testsupport::kToolTimeOutSeconds);
    EXPECT_EQ(resultado.exitCode, 1);
    EXPECT_EQ(resultado.errors,
              "Período invertido: 30/04/2026 a 01/04/2026. O início (--de) deve vir antes do fim "
              "(--ate).\n");
  }
}

// An existing file is replaced only by the month's file made again: an earlier file of the same
// kind, company and period, or an empty one. The program's settings, another company's file, a
// file of another kind or of another month (one already delivered) stay as they are.
TEST_F(EmissorSpedTest, ReplacesOnlyAnEarlierFileOfItsKindCompanyAndPeriod) {
  configura(
      "[SPED]\r\nCOD_VER=19\r\nINDICADOR=1\r\n[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\n"
      "INCIDENCIA=0\r\nINCIDENCIA_INFORMADA=1\r\n");
  const std::string configuracao = testsupport::readFile(pasta_ / "sped.ini");
  const std::string outraEmpresa =
      "|0000|020|0|01032026|31032026|OUTRA LTDA|99888777000166||SP|110042490114|3550308|||A|1|\r\n";
  // `texto` with its first `antes` made `depois`: February's files with March's dates.
  const auto deMarco = [](std::string texto, const std::string& antes, const std::string& depois) {
    return texto.replace(texto.find(antes), antes.size(), depois);
  };
  const std::string efdDeMarco = kEfdDeMarco;
  const std::string contribuicoesDeMarco =
      deMarco(kContribuicoesDeFevereiro, "|01022026|28022026|", "|01032026|31032026|");
  const std::string sintegraDeMarco =
      deMarco(kSintegraDeFevereiro, "2026020120260228", "2026030120260331");
  const std::string sintegraDeOutraEmpresa =
      deMarco(sintegraDeMarco, "11222333000181", "99888777000166");
  const struct {
    const char* caso;
    const char* comando;
    std::string anterior;
    const char* mensagem;  // nothing: the file is replaced
  } casos[] = {
      {"March's EFD of the company", "efd", efdDeMarco, nullptr},
      {"an empty file", "efd", "", nullptr},
      {"February's EFD of the company", "efd", kEfdDeFevereiro,
       "é uma EFD ICMS/IPI de outro período (01/02/2026 a 28/02/2026): ele não foi alterado. "
       "Informe em --saida outro nome para o período de 01/03/2026 a 31/03/2026."},
      {"February's EFD-Contribuições of the company", "contribuicoes", kContribuicoesDeFevereiro,
       "é uma EFD-Contribuições de outro período (01/02/2026 a 28/02/2026)"},
      {"February's Sintegra file of the company", "sintegra", kSintegraDeFevereiro,
       "é um arquivo do Sintegra de outro período (01/02/2026 a 28/02/2026)"},
      {"the program's settings", "efd", configuracao,
       "não é uma EFD ICMS/IPI: ele não foi alterado"},
      {"another company's EFD", "efd", outraEmpresa,
       "é uma EFD ICMS/IPI de outra empresa (CNPJ 99888777000166): ele não foi alterado"},
      {"the company's EFD-Contribuições", "efd", contribuicoesDeMarco, "não é uma EFD ICMS/IPI"},
      {"the company's Sintegra file", "efd", sintegraDeMarco, "não é uma EFD ICMS/IPI"},
      {"the program's settings", "contribuicoes", configuracao, "não é uma EFD-Contribuições"},
      {"the company's EFD", "contribuicoes", efdDeMarco, "não é uma EFD-Contribuições"},
      {"the program's settings", "sintegra", configuracao, "não é um arquivo do Sintegra"},
      {"the company's EFD", "sintegra", efdDeMarco, "não é um arquivo do Sintegra"},
      {"another company's Sintegra file", "sintegra", sintegraDeOutraEmpresa,
       "é um arquivo do Sintegra de outra empresa (CNPJ 99888777000166)"},
  };
  const std::filesystem::path saida = pasta_ / "mes.txt";
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.comando) + ": " + c.caso);
    testsupport::writeFile(saida, c.anterior);
    std::vector<std::string> argumentos{EMISSOR_SPED_TOOL, c.comando, "--config",
                                        (pasta_ / "sped.ini").string()};
    for (const std::string& argumento : marco(saida.string()))
      argumentos.push_back(argumento);
    const testsupport::CommandResult resultado =
        runTool(argumentos, testsupport::kToolTimeOutSeconds);
    if (c.mensagem == nullptr) {
      EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
      EXPECT_NE(testsupport::readFile(saida), c.anterior);
    } else {
      EXPECT_EQ(resultado.exitCode, 1);
      EXPECT_EQ(resultado.errors.rfind("O arquivo " + saida.string() + " já existe e ", 0), 0u);
      EXPECT_THAT(resultado.errors, HasSubstr(c.mensagem));
      EXPECT_EQ(resultado.output, "");
      EXPECT_EQ(testsupport::readFile(saida), c.anterior);
    }
  }

  // A folder of that name is no file to replace.
  std::filesystem::remove(saida);
  std::filesystem::create_directory(saida);
  const testsupport::CommandResult pasta = roda(marco(saida.string()));
  EXPECT_EQ(pasta.exitCode, 1);
  EXPECT_THAT(pasta.errors, HasSubstr(saida.string() + " já existe e não é um arquivo"));
  EXPECT_TRUE(std::filesystem::is_directory(saida));
}

// The month is read with the engine's memory bounded: the engine configuration the tool makes for
// itself under the user's cache folder gives its attachments a page cache of 1,024 pages.
TEST_F(EmissorSpedTest, ReadsTheMonthWithABoundedPageCache) {
  configura("[SPED]\r\nCOD_VER=19\r\nINDICADOR=1\r\n");
  const testsupport::TempDir cache;
  std::vector<std::string> argumentos = {"env",
                                         "XDG_CACHE_HOME=" + cache.path().string(),
                                         EMISSOR_SPED_TOOL,
                                         "efd",
                                         "--config",
                                         (pasta_ / "sped.ini").string()};
  for (const std::string& argumento : marco((pasta_ / "efd.txt").string()))
    argumentos.push_back(argumento);
  const testsupport::CommandResult resultado =
      runTool(argumentos, testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;

  const std::filesystem::path estado = cache / "emissor-nfe" / "firebird";
  ASSERT_TRUE(std::filesystem::is_directory(estado)) << "no engine configuration was made";
  std::vector<std::filesystem::path> raizes;
  for (const auto& entrada : std::filesystem::directory_iterator(estado)) {
    if (entrada.path().filename().string().rfind("raiz-", 0) == 0) raizes.push_back(entrada);
  }
  ASSERT_EQ(raizes.size(), 1u);
  testsupport::writeFile(pasta_ / "cache.sql",
                         "set heading off;\nselect mon$page_buffers from mon$database;\n");
  const testsupport::CommandResult motor =
      runTool({"env", "FIREBIRD=" + raizes[0].string(), "isql-fb", "-q", "-user", "SYSDBA", "-i",
               (pasta_ / "cache.sql").string(), settings().path.toStdString()},
              testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(motor.exitCode, 0) << motor.errors;
  EXPECT_THAT(motor.output, testing::MatchesRegex("\\s*1024\\s*"));
}

// With the program's window open on the folder's database (the folder's firebird.conf, the
// shared server mode), the month end reads the same database at the same moment.
TEST_F(EmissorSpedTest, RunsWhileTheWindowHoldsTheDatabase) {
  configura("[SPED]\r\nCOD_VER=19\r\nINDICADOR=1\r\n");
  std::filesystem::copy_file(pasta_ / "sped.ini", pasta_ / "config.ini");
  std::filesystem::copy_file(EMISSOR_FIREBIRD_CONF, pasta_ / "firebird.conf");
  const std::filesystem::path pronto = pasta_ / "janela-aberta";
  database().close();
  testsupport::BackgroundProcess janela(
      {EMISSOR_SEGURA_BANCO_TOOL, pasta_.path().string(), pronto.string()});
  const auto limite =
      std::chrono::steady_clock::now() + std::chrono::seconds(testsupport::kToolTimeOutSeconds);
  while (!std::filesystem::exists(pronto) && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(pronto)) << "the database was never opened";

  const std::filesystem::path saida = pasta_ / "efd.txt";
  std::vector<std::string> argumentos{EMISSOR_SPED_TOOL, "efd", "--pasta", pasta_.path().string()};
  for (const std::string& argumento : marco(saida.string()))
    argumentos.push_back(argumento);
  const testsupport::CommandResult resultado =
      testsupport::runCommand(argumentos, {}, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  EXPECT_EQ(resultado.errors, "");
  EXPECT_EQ(testsupport::readFile(saida).rfind("|0000|020|0|01032026|31032026|", 0), 0u);

  // A configuration file outside the program folder opens the database without the folder's
  // shared mode: refused in Portuguese only, saying how to make the file with the window open.
  testsupport::TempDir fora;
  std::filesystem::copy_file(pasta_ / "sped.ini", fora / "sped.ini");
  std::vector<std::string> deFora{EMISSOR_SPED_TOOL, "efd", "--config",
                                  (fora / "sped.ini").string()};
  for (const std::string& argumento : marco((fora / "efd.txt").string()))
    deFora.push_back(argumento);
  const testsupport::CommandResult recusado =
      testsupport::runCommand(deFora, {}, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(recusado.exitCode, 2);
  EXPECT_EQ(recusado.errors,
            "O banco de dados já está aberto por outro programa: " + settings().path.toStdString() +
                ".\nCom a janela do programa aberta, gere o arquivo com --pasta e "
                "a pasta do programa (a do firebird.conf), em vez de --config, ou "
                "feche a janela.\n");
  janela.killNow();
  database().open(settings());
}

}  // namespace
