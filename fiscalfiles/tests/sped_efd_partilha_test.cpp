#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The revenue codes of the share and of its fund for the two states the month owes.
const std::map<QString, QString> kCodigos = {
    {QStringLiteral("CODREC_DIFAL_BA"), QStringLiteral("100102")},
    {QStringLiteral("CODREC_FCP_BA"), QStringLiteral("100129")},
    {QStringLiteral("CODREC_DIFAL_CE"), QStringLiteral("100102")},
    {QStringLiteral("CODREC_FCP_CE"), QStringLiteral("100129")}};

std::vector<std::string> textos(const ArquivoLido& lido, const std::string& registro) {
  std::vector<std::string> linhas;
  for (const spedtest::LinhaSped& linha : lido.doRegistro(registro))
    linhas.push_back(spedtest::TextoLinha(linha));
  return linhas;
}

// The month of efd_mes.sql with the interstate sales to consumers of efd_partilha.sql.
class PartilhaTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    carrega("efd_partilha.sql");
    app::gIDEmpresa = 1;
    efd().sNotasEntrada = true;
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }

  // Blocks 0, C and E of March (profile A, no industry), with `codigos`.
  void blocos(const std::map<QString, QString>& codigos) {
    sped_.LimpaRegistros();
    efd().sCodRecUF = codigos;
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil,
                       dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("1"), false, false, 19, 0,
                       1, 0, false, dia(2026, 3, 31), QString());
    efd().DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                       dia(2026, 3, 1), dia(2026, 3, 31), false, false, 0);
    efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("046-2"),
                       QStringLiteral("1"), false, 1);
  }

  ArquivoLido arquivo() {
    efd().DadosBloco_9();
    ArquivoLido lido = spedtest::LeArquivoSped(sped_.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                               spedtest::kBlocosEFDICMSIPI);
    EXPECT_THAT(lido.problemas, IsEmpty());
    return lido;
  }

  // The balances stored for March: state, share, fund.
  std::vector<std::string> saldosDeMarco() {
    std::vector<std::string> linhas;
    QSqlQuery consulta = database().execute(
        QStringLiteral("select s.uf, s.saldo_credor_difal, s.saldo_credor_fcp from "
                       "efd_saldo_difal s where s.idempresa = 1 and s.mes = '2026-03-01' "
                       "order by s.uf"));
    while (consulta.next()) {
      linhas.push_back(consulta.value(0).toString().trimmed().toStdString() + " " +
                       consulta.value(1).toString().toStdString() + " " +
                       consulta.value(2).toString().toStdString());
    }
    return linhas;
  }
};

// Each note that carries the share gives its C101 (the items' amounts in cents, summed); each
// state owed gives its E300 and E310 (its debits, the balance carried from February, what is due
// or carried on) and one E316 per amount due under its revenue code; the balances are kept for
// April's file. The ICMS of the sales is in E110 as any sale's.
TEST_F(PartilhaTest, EachStateOwedIsAssessedWithTheBalanceCarried) {
  blocos(kCodigos);
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(textos(lido, "C101"), ElementsAre("|C101|8,35|46,75|0,00|", "|C101|6,20|26,35|0,00|",
                                                "|C101|4,00|16,00|0,00|"));
  EXPECT_THAT(textos(lido, "E300"),
              ElementsAre("|E300|BA|01032026|31032026|", "|E300|CE|01032026|31032026|",
                          "|E300|MG|01032026|31032026|"));
  EXPECT_THAT(textos(lido, "E310"),
              ElementsAre("|E310|1|0,00|73,10|0,00|0,00|0,00|73,10|0,00|73,10|0,00|0,00|"
                          "0,00|14,55|0,00|0,00|0,00|14,55|0,00|14,55|0,00|0,00|",
                          "|E310|1|5,00|16,00|0,00|0,00|0,00|11,00|0,00|11,00|0,00|0,00|"
                          "0,00|4,00|0,00|0,00|0,00|4,00|0,00|4,00|0,00|0,00|",
                          "|E310|0|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
                          "1,50|0,00|0,00|0,00|0,00|0,00|0,00|0,00|1,50|0,00|"));
  EXPECT_THAT(textos(lido, "E316"), ElementsAre("|E316|000|73,10|31032026|100102|||||032026|",
                                                "|E316|006|14,55|31032026|100129|||||032026|",
                                                "|E316|000|11,00|31032026|100102|||||032026|",
                                                "|E316|006|4,00|31032026|100129|||||032026|"));
  EXPECT_THAT(textos(lido, "E110"),
              ElementsAre("|E110|403,10|0,00|0,00|0,00|174,90|0,00|0,00|0,00|0,00|228,20|0,00|"
                          "228,20|0,00|0,00|"));
  for (const char* contagem :
       {"|9900|C101|3|", "|9900|E300|3|", "|9900|E310|3|", "|9900|E316|4|"}) {
    SCOPED_TRACE(contagem);
    EXPECT_THAT(textos(lido, "9900"), testing::Contains(contagem));
  }
  EXPECT_THAT(saldosDeMarco(), ElementsAre("BA 0 0", "CE 0 0", "MG 0 1.5"));

  // Made again, the month's file finds the same balances and keeps them once.
  blocos(kCodigos);
  EXPECT_THAT(saldosDeMarco(), ElementsAre("BA 0 0", "CE 0 0", "MG 0 1.5"));
}

// An amount due to a state is paid under that state's revenue code for it: without the setting
// the file is refused naming the key, before any record of block E; a state with nothing due
// (MG) needs none.
TEST_F(PartilhaTest, AnAmountDueWithoutItsStatesRevenueCodeIsRefused) {
  for (const char* chave : {"CODREC_DIFAL_BA", "CODREC_FCP_CE"}) {
    SCOPED_TRACE(chave);
    std::map<QString, QString> codigos = kCodigos;
    codigos[QString::fromUtf8(chave)] = QStringLiteral(" ");
    EXPECT_THAT([&] { blocos(codigos); },
                testing::ThrowsMessage<fiscalfiles::EParametroSPED>(HasSubstr(chave)));
    EXPECT_THAT(sped_.Arquivo().registros("E110"), IsEmpty());
  }
}

// emissor-sped reads the codes from the configuration's [SPED] section: with them the file has its
// E316s; without one it is refused (exit 1) naming the key, where it wrote the file before.
TEST_F(PartilhaTest, TheToolReadsEachStatesRevenueCodesFromTheConfiguration) {
  const std::string base = "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n";
  const std::string codigos =
      "CODREC_DIFAL_BA=100102\r\nCODREC_FCP_BA=100129\r\nCODREC_DIFAL_CE=100102\r\n";
  const std::filesystem::path saida = pasta_ / "efd.txt";

  testsupport::CommandResult recusa = emissorSped("efd", base + codigos, {"--entradas"}, saida);
  EXPECT_EQ(recusa.exitCode, 1);
  EXPECT_THAT(recusa.errors + recusa.output, HasSubstr("CODREC_FCP_CE"));
  EXPECT_FALSE(std::filesystem::exists(saida));

  const testsupport::CommandResult feito =
      emissorSped("efd", base + codigos + "CODREC_FCP_CE=100129\r\n", {"--entradas"}, saida);
  ASSERT_EQ(feito.exitCode, 0) << feito.errors;
  const ArquivoLido lido = spedtest::LeArquivoSped(
      testsupport::readFile(saida), spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(lido.problemas, IsEmpty());
  EXPECT_EQ(textos(lido, "E316").size(), 4U);
  EXPECT_THAT(textos(lido, "E316"),
              testing::Contains("|E316|006|4,00|31032026|100129|||||032026|"));
}

}  // namespace
