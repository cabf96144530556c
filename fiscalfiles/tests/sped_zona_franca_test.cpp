// A sale to the Zona Franca de Manaus whose note took the ICMS given up off its total, in the
// month's files: the EFD ICMS/IPI declares it as the abatement of its header and leaves it out of
// the operation values, the EFD-Contribuições declares the same abatement, Sintegra's record 50
// adds up to the note's total.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <map>
#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/impostos_do_item.h"
#include "app/routines/pis_cofins_do_item.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/dm_sped.h"
#include "fiscalfiles/sintegra_arquivo.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"
#include "testsupport/separa_linhas.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::ElementsAre;
using testing::IsEmpty;

// C100's fields after REG, counted as the guide numbers them less two.
enum CampoC100 : std::size_t {
  kNumDoc = 6,
  kVlDoc = 10,
  kVlDesc = 12,
  kVlAbatNt = 13,
  kVlMerc = 14
};
// C190's.
enum CampoC190 : std::size_t { kCst = 0, kCfop = 1, kVlOpr = 3 };

// The month of zona_franca.sql: the Zona Franca's sale Z1 and the sale Z2 whose desoneration the
// price keeps.
class ZonaFrancaTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("zona_franca.sql");
    app::gIDEmpresa = 1;
  }

  // The EFD ICMS/IPI of March of an industrial company, as text.
  std::string efd() {
    fiscalfiles::TSPED_EFD& escritor = *dmSped_->oSpedEFD;
    const fiscal::DateTime datai = dia(2026, 3, 1);
    const fiscal::DateTime dataf = dia(2026, 3, 31);
    escritor.DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, datai,
                          dataf, QStringLiteral("1"), false, false, 19, 0, 0, 0, false, dataf,
                          QStringLiteral("00"));
    escritor.DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                          datai, dataf, false, false, 0);
    escritor.DadosBloco_D();
    escritor.DadosBloco_E(ufst_, datai, dataf, QStringLiteral("028-8"), QStringLiteral("1"), false,
                          0);
    escritor.DadosBloco_G(datai, dataf, QStringLiteral("1"));
    escritor.DadosBloco_H(inventario_, false, datai, dataf);
    escritor.DadosBloco_1(datai, dataf);
    escritor.DadosBloco_9();
    return sped_.Conteudo();
  }
};

// C100 declares the ICMS the note took off its total as its abatement (VL_ABAT_NT, the guide's
// own example: "desconto ICMS nas remessas para ZFM"), so that the goods less the abatement are
// the document; the analytic record's operation is net of it, so the C190s add up to VL_DOC, and
// the IPI consolidation (E510) takes the same value. A desoneration the price keeps (reason 9)
// abates nothing. Amounts in zona_franca.sql.
TEST_F(ZonaFrancaTest, TheAbatementOfTheZonaFrancaIsOutOfTheOperation) {
  const std::string texto = efd();
  const ArquivoLido lido =
      spedtest::LeArquivoSped(texto, spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  ASSERT_THAT(lido.problemas, IsEmpty());
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(texto), IsEmpty());

  const struct {
    const char* caso;
    const char* numero;
    const char* merc;
    const char* abatimento;
    const char* documento;
    std::vector<std::string> c190;  // CST, CFOP and VL_OPR
  } casos[] = {
      {"Zona Franca, motivo 7", "501", "2900,00", "348,00", "2552,00", {"040 6109 2552,00"}},
      {"motivo 9, que o preço mantém", "502", "1000,00", "0,00", "1000,00", {"040 6102 1000,00"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const LinhaSped* c100 = nullptr;
    std::vector<std::string> c190;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "C100") {
        if (c100 != nullptr && !c190.empty()) break;
        c100 = linha.campos[kNumDoc] == c.numero ? &linha : nullptr;
      } else if (linha.registro == "C190" && c100 != nullptr) {
        c190.push_back(linha.campos[kCst] + " " + linha.campos[kCfop] + " " + linha.campos[kVlOpr]);
      }
    }
    ASSERT_NE(c100, nullptr);
    EXPECT_EQ(c100->campos[kVlMerc], c.merc);
    EXPECT_EQ(c100->campos[kVlDesc], "0,00");
    EXPECT_EQ(c100->campos[kVlAbatNt], c.abatimento);
    EXPECT_EQ(c100->campos[kVlDoc], c.documento);
    EXPECT_EQ(c190, c.c190);
  }
  std::vector<std::string> e510;
  for (const LinhaSped& linha : lido.doRegistro("E510"))
    e510.push_back(spedtest::TextoLinha(linha));
  EXPECT_THAT(e510,
              ElementsAre("|E510|6102|52|1000,00|0,00|0,00|", "|E510|6109|52|2552,00|0,00|0,00|"));
}

// The EFD-Contribuições of the month, its notes one by one, declares in C100 the same abatement
// by the same rule (ICMS_DESONERADO_ABATIDO): 348,00 on the Zona Franca's sale, so that its goods
// less it are the document, and none where the price kept the ICMS given up.
TEST_F(ZonaFrancaTest, TheContributionsFileDeclaresTheSameAbatement) {
  // The Zona Franca's sale without PIS/COFINS (Lei 10.996/2004 art. 2: situation 06), the other
  // at the basic rates on its 1.000,00, no ICMS of its own stated.
  exec(
      "update pedido_itens set cst_pis = '06', cst_cofins = '06', aliq_pis = 0, aliq_cofins = 0, "
      "base_pis = 0, base_cofins = 0, valor_pis = 0, valor_cofins = 0 where id = 6010");
  exec(
      "update pedido_itens set cst_pis = '01', cst_cofins = '01', aliq_pis = 1.65, "
      "aliq_cofins = 7.6, base_pis = 1000, base_cofins = 1000, valor_pis = 16.5, "
      "valor_cofins = 76 where id = 6020");
  fiscalfiles::TSPED_PC& pc = *dmSped_->oSpedPC;
  const fiscal::DateTime datai = dia(2026, 3, 1);
  const fiscal::DateTime dataf = dia(2026, 3, 31);
  pc.sEscrituracaoIndividual = true;
  pc.DadosBlocoPC_0(dmSped_->CdsEmpresa, dmSped_->CdsContabil, datai, dataf, 5,
                    fiscalfiles::kSemSituacaoEspecial, 0, 0, QString(), QStringLiteral("1"),
                    static_cast<int>(app::IncidenciaPisCofins::naoCumulativa), 0, 0, 2);
  pc.DadosBlocoPC_A(dmSped_->CdsEmpresa, datai, dataf, 1);
  pc.DadosBlocoPC_C(dmSped_->CdsEmpresa, datai, dataf, 1, 2, false);
  pc.DadosBlocoPC_D();
  pc.DadosBlocoPC_F(dmSped_->CdsEmpresa, datai, dataf, 1, 2);
  pc.DadosBlocoPC_M();
  pc.DadosBlocoPC_1(dmSped_->CdsEmpresa, datai, dataf, 2);
  pc.DadosBlocoPC_9();
  const std::string texto = spedPC_.Conteudo();
  const ArquivoLido lido = spedtest::LeArquivoSped(texto, spedtest::CamposEFDContribuicoes(),
                                                   spedtest::kBlocosEFDContribuicoes);
  ASSERT_THAT(lido.problemas, IsEmpty());
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(texto), IsEmpty());
  std::map<std::string, std::vector<std::string>> notas;  // NUM_DOC: VL_DOC, VL_ABAT_NT, VL_MERC
  for (const LinhaSped& linha : lido.doRegistro("C100"))
    notas[linha.campos[kNumDoc]] = {linha.campos[kVlDoc], linha.campos[kVlAbatNt],
                                    linha.campos[kVlMerc]};
  EXPECT_EQ(notas, (std::map<std::string, std::vector<std::string>>{
                       {"501", {"2552,00", "348,00", "2900,00"}},
                       {"502", {"1000,00", "0,00", "1000,00"}}}));
}

// Sintegra's record 50 of the Zona Franca's sale totals the note's vNF, all of it exempt, and its
// item's record 54 gives the ICMS taken off the price as its discount, so that the items add up
// to the note as the manual adds them. Amounts in zona_franca.sql.
TEST_F(ZonaFrancaTest, SintegraRecord50TotalsTheNotesValue) {
  fiscalfiles::OpcoesSintegra opcoes;
  opcoes.empresa = 1;
  opcoes.de = dia(2026, 3, 1);
  opcoes.ate = dia(2026, 3, 31);
  opcoes.saida = pasta_ / "sintegra.txt";
  fiscalfiles::GravaArquivoSintegra(database(), pasta_.path(), dialogs_, opcoes);
  const std::string bytes = testsupport::readFile(opcoes.saida);
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());

  // Record 50: number in 46-51, CFOP 52-55, total 57-69, base 70-82, exempt 96-108, others
  // 109-121. Record 54: number 22-27, item 35-37, value 63-74, discount 75-86.
  std::map<std::string, std::string> registros50;
  std::map<std::string, std::string> registros54;
  for (const std::string& linha : testsupport::separaLinhas(bytes)) {
    if (linha.rfind("50", 0) == 0) {
      registros50[linha.substr(45, 6)] = linha.substr(51, 4) + " " + linha.substr(56, 13) + " " +
                                         linha.substr(69, 13) + " " + linha.substr(95, 13) + " " +
                                         linha.substr(108, 13);
    } else if (linha.rfind("54", 0) == 0) {
      registros54[linha.substr(21, 6)] +=
          linha.substr(34, 3) + " " + linha.substr(62, 12) + " " + linha.substr(74, 12);
    }
  }
  const struct {
    const char* caso;
    const char* numero;
    const char* registro50;  // CFOP, total, base, exempt and others
    const char* registro54;  // item, value and discount
  } casos[] = {
      {"Zona Franca, motivo 7", "000501",
       "6109 0000000255200 0000000000000 0000000255200 0000000000000",
       "001 000000290000 000000034800"},
      {"motivo 9, que o preço mantém", "000502",
       "6102 0000000100000 0000000000000 0000000100000 0000000000000",
       "001 000000100000 000000000000"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(registros50[c.numero], c.registro50);
    EXPECT_EQ(registros54[c.numero], c.registro54);
  }
}

// The files take off the price the reasons of desoneration the note takes off (the order's total
// and the NF-e's vNF): the database's function and the item rule name the same reasons, for every
// reason of the layout and a padded one.
TEST_F(ZonaFrancaTest, TheFilesAbateTheReasonsTheNoteAbates) {
  for (const char* motivo : {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                             "16", "90", " 7", "70"}) {
    SCOPED_TRACE(std::string("motivo \"") + motivo + "\"");
    QSqlQuery consulta = database().execute(
        QStringLiteral("select ICMS_DESONERADO_ABATIDO(?, '10.0000') from rdb$database"),
        {QString::fromUtf8(motivo)});
    ASSERT_TRUE(consulta.next());
    EXPECT_EQ(consulta.value(0).toString().toDouble(),
              app::desoneracaoDeduzDoPreco(QString::fromUtf8(motivo)) ? 10.0 : 0.0);
  }
}

}  // namespace
