// emissor-paf's PAF-ECF files on a program folder whose config.ini names the test's database
// with the rows of February 2024: the registers file and the identified-sales file, their
// options, a value that does not fit, and a wrong command line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pos/tests/registros_paf_fixture.h"
#include "pos/tests/saida_ferramenta.h"
#include "testsupport/process.h"

namespace {

using postest::Saida;
using ::testing::Contains;
using ::testing::IsSupersetOf;

class EmissorPafRegistros : public registrostest::RegistrosPafTest {
 protected:
  void SetUp() override {
    RegistrosPafTest::SetUp();
    testsupport::writeFile(
        programa_ / "config.ini",
        "[DADOS]\nPATH=" + settings().path.toStdString() + "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    // The terminal's settings: cash register 001 on a fiscal printer at COM1, fuel station and
    // restaurant on.
    const auto paf = pos::TFuncoesPAF::CrieInstancia(programa_.path(), &database());
    paf->gCaixa = QStringLiteral("001");
    paf->gPortaECF = QStringLiteral("COM1");
    paf->gModeloECF = 2;
    paf->gPosto = true;
    paf->gRestaurante = true;
    paf->GravaArqINI(QString::fromUtf8(kSerie), QStringLiteral("0,00"), QString(), 2);
  }

  // The driver on the program folder; the test's connection is closed while it runs.
  Saida roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_PAF_TOOL, "--pasta", programa_.path().string()});
    const testsupport::CommandResult resultado =
        runTool(argumentos, testsupport::kToolTimeOutSeconds);
    return {resultado.exitCode, testsupport::completeLines(resultado.output), resultado.errors};
  }

  testsupport::TempDir programa_;
};

TEST_F(EmissorPafRegistros, WritesBothFilesAndRefusesWhatDoesNotFit) {
  const std::string registros = (programa_ / "registros.txt").string();
  const std::string vendas = (programa_ / "vendas.txt").string();
  const struct {
    const char* caso;
    std::vector<std::string> argumentos;
    int codigo;
    std::vector<std::string> linhas;  // lines the output holds
  } passos[] = {
      {"the registers file",
       {"registros", registros, "01/02/2024", "29/02/2024"},
       0,
       {"arquivo=" + registros + " linhas=97", "registro=U1 linhas=1", "registro=P2 linhas=9",
        "registro=E3 linhas=1", "registro=S2 linhas=2", "registro=R04 linhas=6",
        "registro=J2 linhas=7"}},
      {"with the products of the period's orders",
       {"registros", registros, "2024-02-01", "2024-02-29", "--apenas-movimentados"},
       0,
       {"registro=P2 linhas=7", "registro=E2 linhas=7"}},
      {"an option of no command",
       {"registros", registros, "01/02/2024", "29/02/2024", "--x"},
       2,
       {}},
      {"a day that is not one", {"registros", registros, "31/02/2024", "29/02/2024"}, 2, {}},
      {"the identified sales",
       {"vendas-identificadas", vendas, "2", "2024"},
       0,
       {"arquivo=" + vendas + " linhas=6", "registro=Z4 linhas=2", "registro=Z9 linhas=1"}},
      {"of one customer",
       {"vendas-identificadas", vendas, "2", "2024", "111.444.777-35"},
       0,
       {"registro=Z4 linhas=1"}},
      {"a month that is not one",
       {"vendas-identificadas", vendas, "13", "2024"},
       2,
       {"Mês 13/2024 inválido."}},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(p.caso);
    const Saida saida = roda(p.argumentos);
    EXPECT_EQ(saida.codigo, p.codigo) << saida.erros;
    EXPECT_THAT(saida.linhas, IsSupersetOf(p.linhas));
  }
  // A stock of ten digits for nine: refused with register and field, the file of the last run
  // kept.
  const std::string anterior = testsupport::readFile(registros);
  exec("update estoque set estoque_dia = 1000000 where idproduto = 100 and idempresa = 1");
  const Saida saida = roda({"registros", registros, "01/02/2024", "29/02/2024"});
  EXPECT_EQ(saida.codigo, 1) << saida.erros;
  EXPECT_THAT(saida.linhas,
              Contains("Registro E2, campo estoque: o valor 1000000,000 não cabe em 9 posições."));
  EXPECT_EQ(testsupport::readFile(registros), anterior);
}

}  // namespace
