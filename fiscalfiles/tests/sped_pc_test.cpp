#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "fiscal/base/numbers/money.h"
#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/tests/sped_fixture.h"

namespace {

using fiscalfiles::RegistroCst;
using spedtest::dia;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

// A code of the published table is written as it is on every record; 0 reads as each record
// asks; a number the table lacks leaves the field empty; a text that is no number stops.
TEST(SpedPcCst, EveryCodeOfTheTableAndEachRecordsReadingOfZero) {
  const struct {
    RegistroCst registro;
    const char* zero;
  } registros[] = {
      {RegistroCst::C170Entrada, "99"}, {RegistroCst::C170Saida, "49"}, {RegistroCst::C181, "49"},
      {RegistroCst::C185, "49"},        {RegistroCst::C191, "50"},      {RegistroCst::C195, "50"},
      {RegistroCst::C491, "99"},        {RegistroCst::C495, "49"},      {RegistroCst::A170, "49"},
      {RegistroCst::F500, "49"},        {RegistroCst::F525, "49"},      {RegistroCst::F550, "49"},
      {RegistroCst::R1900, "49"},
  };
  const std::vector<const char*> publicados{"01", "02", "03", "04", "05", "06", "07", "08", "09",
                                            "49", "50", "51", "52", "53", "54", "55", "56", "60",
                                            "61", "62", "63", "64", "65", "66", "67", "70", "71",
                                            "72", "73", "74", "75", "98", "99"};
  const QString documento = QStringLiteral("pedido 7");
  for (const auto& r : registros) {
    const auto le = [&](const char* texto) {
      fiscal::sped::TFiscalSPEDPisCofins sped;
      sped.Bloco_1.Registro1001New();
      fiscal::sped::Registro& registro = sped.Bloco_1.Registro1900New();
      const QString coluna = QStringLiteral("cst_pis");
      fiscalfiles::PoeCstPis(
          registro, "CST_PIS",
          fiscalfiles::NumeroCst(QString::fromUtf8(texto), r.registro, documento, coluna));
      fiscalfiles::PoeCstCofins(
          registro, "CST_COFINS",
          fiscalfiles::NumeroCst(QString::fromUtf8(texto), r.registro, documento, coluna));
      return registro.valor("CST_PIS") + "/" + registro.valor("CST_COFINS");
    };
    SCOPED_TRACE(static_cast<int>(r.registro));
    for (const char* codigo : publicados)
      EXPECT_EQ(le(codigo), std::string(codigo) + "/" + codigo);
    EXPECT_EQ(le("1"), "01/01");  // one digit, as a number
    EXPECT_EQ(le("00"), std::string(r.zero) + "/" + r.zero);
    EXPECT_EQ(le(" 0"), std::string(r.zero) + "/" + r.zero);
    EXPECT_EQ(le("10"), "/");  // no code of the table: left as the record has it
    for (const char* texto : {"A1", "", "-1"}) {
      EXPECT_THAT([&] { le(texto); },
                  ThrowsMessage<fiscalfiles::EDadoSPED>(
                      HasSubstr("coluna cst_pis de pedido 7: \"" + std::string(texto) + "\"")));
    }
  }
}

TEST(SpedPcValores, TheContributionIsBaseTimesRateRoundedOnceToCents) {
  const struct {
    std::int64_t baseUnidades;  // ten-thousandths
    double aliquota;
    std::int64_t esperado;  // ten-thousandths
  } casos[] = {
      {570000, 1.65, 9400},  // 57.00 x 1.65 % = 0.9405
      {400000, 1.65, 6600},  // 40.00 x 1.65 % = 0.66
      {3000, 1.65, 0},       // 0.30 x 1.65 % = 0.00495: no rounding twice to 0.01
      {3031, 1.65, 100},     // 0.3031 x 1.65 % = 0.005001
      {570000, 7.6, 43300},  // 4.332
      {8250, 0.65, 100},     // 0.825 x 0.65 % = 0.0053625
      {10000000000000, 7.6, 76000000000000 / 100},  // a billion at 7.6 %
      {-570000, 1.65, -9400},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.baseUnidades);
    EXPECT_EQ(fiscalfiles::ValorPelaAliquota(fiscal::Money::fromUnits(c.baseUnidades), c.aliquota)
                  .units(),
              c.esperado);
  }
}

// What the feeder told the caller's label and bars, in order.
class ProgressoGravado final : public fiscalfiles::ProgressoSPED {
 public:
  void Mensagem(const QString& texto) override {
    chamadas.push_back("texto " + texto.toStdString());
  }
  void Maximo(int maximo) override { chamadas.push_back("maximo " + std::to_string(maximo)); }
  void Posicao(int posicao) override { chamadas.push_back("posicao " + std::to_string(posicao)); }
  void ProcessaMensagens() override {}
  std::vector<std::string> chamadas;
};

// The feeder on the month of contribuicoes.sql (hand-worked totals in its comment).
class SpedPcTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("contribuicoes.sql");
  }

  fiscalfiles::TSPED_PC& pc() { return *dmSped_->oSpedPC; }
  app::ClientDataSet& empresa() { return dmSped_->CdsEmpresa; }

  void bloco0(int escrituracao = 2) {
    pc().DadosBlocoPC_0(empresa(), dmSped_->CdsContabil, dia(2026, 3, 1), dia(2026, 3, 31), 5,
                        fiscalfiles::kSemSituacaoEspecial, 0, 0, QString(), QStringLiteral("1"),
                        incidencia_, apropriacao_, 0, escrituracao);
  }
  // Every block in the writer's order for regime `escrituracao`.
  void arquivo(int escrituracao, bool verificaSTIPI = false) {
    bloco0(escrituracao);
    pc().DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1);
    pc().DadosBlocoPC_C(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1, escrituracao,
                        verificaSTIPI);
    pc().DadosBlocoPC_D();
    pc().DadosBlocoPC_F(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1, escrituracao);
    pc().DadosBlocoPC_M();
    pc().DadosBlocoPC_1(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), escrituracao);
    pc().DadosBlocoPC_9();
  }
  spedtest::ArquivoLido lido() {
    spedtest::ArquivoLido arquivo = spedtest::LeArquivoSped(
        spedPC_.Conteudo(), spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
    EXPECT_THAT(arquivo.problemas, IsEmpty());
    return arquivo;
  }
  // The [REGIME_APURACAO] INCIDENCIA (cumulative) and APROPRIACRED (direct) of block 0.
  int incidencia_ = 1;
  int apropriacao_ = 0;
  // NFC-e 140 of order 40 (customer 22, 25/03): 3 x 10.00 of product 100 under 01/5102.
  void insereNfce() {
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "data_pedido, data_entrega, status_nfe, cancelado, numero_doc, chave_nfe, valor, "
        "desconto, valor_total, valor_pis, valor_cofins) values (40, 22, 1, 1, 1, "
        "'2026-03-25 10:00', '2026-03-25 10:00', '100', 'N', '140', "
        "'35260311222333000181650010000001401000001405', 30, 0, 30, 0.5, 2.28)");
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "desconto, valor_total, cst, cfop, cst_pis, aliq_pis, base_pis, valor_pis, cst_cofins, "
        "aliq_cofins, base_cofins, valor_cofins, cancelado) values (40, 40, 100, 'TIJOLO', 3, 10, "
        "0, 30, '000', '5102', '01', 1.65, 30, 0.495, '01', 7.6, 30, 2.28, 'N')");
  }
  // The lines of `registro`, as "|REG|...|".
  std::vector<std::string> linhas(const spedtest::ArquivoLido& arquivo, const char* registro) {
    std::vector<std::string> textos;
    for (const spedtest::LinhaSped& linha : arquivo.doRegistro(registro))
      textos.push_back(spedtest::TextoLinha(linha));
    return textos;
  }
};

TEST_F(SpedPcTest, ConsolidationsTakeTheItemsTotalsAndNeverMergeRates) {
  pc().sNotasEntrada = true;
  arquivo(2);
  const spedtest::ArquivoLido arquivo = lido();
  // Product 100: three sales of 2 x 10.00 with 1.00 discount each, net of it, and 0.25 of note
  // 103's other charges of 1.00 (shared 20 to 60 with its product 101). Product 101: one code and
  // CFOP at 0.65 % (60.00 and those 0.75) and at 1.65 % (40.00). Product 103 (49) has no base.
  EXPECT_THAT(linhas(arquivo, "C180"),
              ElementsAre("|C180|55|01032026|31032026|100|69041000||57,25|",
                          "|C180|55|01032026|31032026|101|25232910||100,75|",
                          "|C180|55|01032026|31032026|102|25059000||20,00|",
                          "|C180|55|01032026|31032026|103|73181500||5,00|"));
  EXPECT_THAT(linhas(arquivo, "C181"),
              ElementsAre("|C181|01|5102|57,25|0,00|57,25|1,6500|0,000|0,0000|0,94||",
                          "|C181|01|5102|60,75|0,00|60,75|0,6500|0,000|0,0000|0,39||",
                          "|C181|01|5102|40,00|0,00|40,00|1,6500|0,000|0,0000|0,66||",
                          "|C181|01|6102|20,00|0,00|20,00|1,6500|0,000|0,0000|0,33||",
                          "|C181|49|5102|5,00|0,00|0,00|0,0000|0,000|0,0000|0,00||"));
  // The note of status 101, the one without status and the cancelled one add nothing; the
  // purchase without status does, that of status 101 does not.
  EXPECT_THAT(linhas(arquivo, "C190"),
              ElementsAre("|C190|55|01032026|31032026|100|69041000||50,00|",
                          "|C190|55|01032026|31032026|102|25059000||45,00|"));
  EXPECT_THAT(linhas(arquivo, "C100"), IsEmpty());
  // Block A: 3 x 10.00 with 2.00 discount is 28.00; ISS 5.00 and 7.00 make 12.00.
  EXPECT_EQ(arquivo.doRegistro("A170").at(0).campos.at(3), "28,00");
  EXPECT_EQ(arquivo.doRegistro("A100").at(0).campos.at(19), "12,00");
}

// Coupon 20 was placed on 27/02 and delivered on 02/03: it is the only one of product 103.
TEST_F(SpedPcTest, ACouponDeliveredInThePeriodCountsForPisAndCofinsAlike) {
  arquivo(2);
  spedtest::ArquivoLido arquivo = lido();
  EXPECT_THAT(linhas(arquivo, "C491"),
              ElementsAre("|C491|100|01|5102|58,00|58,00|1,6500|0,000|0,0000|0,96||",
                          "|C491|103|99|5102|10,00|10,00|0,0000|0,000|0,0000|0,00||"));
  EXPECT_THAT(linhas(arquivo, "C495"),
              ElementsAre("|C495|100|01|5102|58,00|58,00|7,6000|0,000|0,0000|4,41||",
                          "|C495|103|49|5102|10,00|10,00|0,0000|0,000|0,0000|0,00||"));

  // Delivered in April instead, it counts in neither.
  exec("update pedido set data_entrega = '2026-04-01 09:00' where id = 20");
  fiscal::sped::TFiscalSPEDPisCofins outro;
  outro.DT_INI = dia(2026, 3, 1);
  outro.DT_FIN = dia(2026, 3, 31);
  fiscalfiles::TSPED_PC feeder(database(), outro);
  feeder.DadosBlocoPC_C(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1, 2, false);
  feeder.DadosBlocoPC_9();
  arquivo = spedtest::LeArquivoSped(outro.Conteudo(), spedtest::CamposEFDContribuicoes());
  EXPECT_THAT(linhas(arquivo, "C491"),
              ElementsAre("|C491|100|01|5102|38,00|38,00|1,6500|0,000|0,0000|0,63||"));
  EXPECT_THAT(linhas(arquivo, "C495"),
              ElementsAre("|C495|100|01|5102|38,00|38,00|7,6000|0,000|0,0000|2,89||"));
}

// Block M from the file's own revenue records: per contribution code (cumulative incidence: 51)
// and rate the revenue, its base and the contribution on it (M210, M610) under their totals
// (M200, M600); a revenue without contribution (zero rate, 06) per situation (M400, M800).
TEST_F(SpedPcTest, BlockMCarriesTheContributionOfTheFilesRevenue) {
  const struct {
    const char* caso;
    const char* sql;
    std::vector<std::string> blocoM;
  } casos[] = {
      {"the month",
       "",
       {"|M001|0|", "|M200|0,00|0,00|0,00|0,00|0,00|0,00|0,00|4,93|0,00|0,00|4,93|4,93|",
        "|M210|51|60,75|60,75|0,00|0,00|60,75|0,6500|||0,39|0,00|0,00|0,00|0,00|0,39|",
        "|M210|51|275,25|275,25|0,00|0,00|275,25|1,6500|||4,54|0,00|0,00|0,00|0,00|4,54|",
        "|M600|0,00|0,00|0,00|0,00|0,00|0,00|0,00|22,74|0,00|0,00|22,74|22,74|",
        "|M610|51|60,75|60,75|0,00|0,00|60,75|3,0000|||1,82|0,00|0,00|0,00|0,00|1,82|",
        "|M610|51|275,25|275,25|0,00|0,00|275,25|7,6000|||20,92|0,00|0,00|0,00|0,00|20,92|",
        "|M990|8|"}},
      {"note 109 at zero rate",
       "update pedido_itens set cst_pis = '06', cst_cofins = '06', aliq_pis = 0, "
       "aliq_cofins = 0, valor_pis = 0, valor_cofins = 0 where id = 11",
       {"|M001|0|", "|M200|0,00|0,00|0,00|0,00|0,00|0,00|0,00|4,60|0,00|0,00|4,60|4,60|",
        "|M210|51|60,75|60,75|0,00|0,00|60,75|0,6500|||0,39|0,00|0,00|0,00|0,00|0,39|",
        "|M210|51|255,25|255,25|0,00|0,00|255,25|1,6500|||4,21|0,00|0,00|0,00|0,00|4,21|",
        "|M400|06|20,00|||", "|M410|999|20,00|||",
        "|M600|0,00|0,00|0,00|0,00|0,00|0,00|0,00|21,22|0,00|0,00|21,22|21,22|",
        "|M610|51|60,75|60,75|0,00|0,00|60,75|3,0000|||1,82|0,00|0,00|0,00|0,00|1,82|",
        "|M610|51|255,25|255,25|0,00|0,00|255,25|7,6000|||19,40|0,00|0,00|0,00|0,00|19,40|",
        "|M800|06|20,00|||", "|M810|999|20,00|||", "|M990|12|"}},
      // Revenue outside both contributions, declared with its nature: the export of goods.
      {"note 109 exported",
       "update pedido_itens set cfop = '7102', cst_pis = '08', cst_cofins = '08', aliq_pis = 0, "
       "aliq_cofins = 0, base_pis = 0, base_cofins = 0, valor_pis = 0, valor_cofins = 0 "
       "where id = 11",
       {"|M001|0|", "|M200|0,00|0,00|0,00|0,00|0,00|0,00|0,00|4,60|0,00|0,00|4,60|4,60|",
        "|M210|51|60,75|60,75|0,00|0,00|60,75|0,6500|||0,39|0,00|0,00|0,00|0,00|0,39|",
        "|M210|51|255,25|255,25|0,00|0,00|255,25|1,6500|||4,21|0,00|0,00|0,00|0,00|4,21|",
        "|M400|08|20,00|||", "|M410|401|20,00|||",
        "|M600|0,00|0,00|0,00|0,00|0,00|0,00|0,00|21,22|0,00|0,00|21,22|21,22|",
        "|M610|51|60,75|60,75|0,00|0,00|60,75|3,0000|||1,82|0,00|0,00|0,00|0,00|1,82|",
        "|M610|51|255,25|255,25|0,00|0,00|255,25|7,6000|||19,40|0,00|0,00|0,00|0,00|19,40|",
        "|M800|08|20,00|||", "|M810|401|20,00|||", "|M990|12|"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    if (*c.sql != '\0') exec(c.sql);
    spedPC_.LimpaRegistros();
    arquivo(2);
    const std::string bytes = spedPC_.Conteudo();
    EXPECT_THAT(lido().textosDoBloco('M'), ElementsAreArray(c.blocoM));
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  }
}

// In the non-cumulative incidence the purchases with a credit situation and a rate give the
// credits of the period (purchase 5001: 50.00 of goods for resale under 50 at 1.65 % and 7.6 %,
// less the 6.00 of ICMS its note states, which a credit of an entry since May 2023 leaves out,
// Lei 14.592/2023: 44.00 x 1.65 % = 0.726 -> 0.73, x 7.6 % = 3.344 -> 3.34; purchase 7002 has no
// rate), which the contribution of the period takes in as far as it goes.
// A base common to taxed and untaxed revenue (53), and under both incidences the cumulative
// part, is apportioned by the month's revenue, which 0111 gives under the proportional method.
TEST_F(SpedPcTest, BlockMCreditsTheEntriesOfTheNonCumulativeIncidence) {
  const std::string m210 =
      "|M210|01|60,75|60,75|0,00|0,00|60,75|0,6500|||0,39|0,00|0,00|0,00|0,00|0,39|";
  const std::string m610 =
      "|M610|01|60,75|60,75|0,00|0,00|60,75|3,0000|||1,82|0,00|0,00|0,00|0,00|1,82|";
  const struct {
    const char* caso;
    int incidencia, apropriacao;
    bool individual;
    const char* sql;
    std::vector<std::string> blocoM;
    const char* r0111;
  } casos[] = {
      {"the month",
       0,
       0,
       false,
       "",
       {"|M001|0|", "|M100|101|0|44,00|1,6500|||0,73|0,00|0,00|0,00|0,73|0|0,73|0,00|",
        "|M105|01|50|44,00||44,00|44,00||||",
        "|M200|4,93|0,73|0,00|4,20|0,00|0,00|4,20|0,00|0,00|0,00|0,00|4,20|", m210,
        "|M210|01|275,25|275,25|0,00|0,00|275,25|1,6500|||4,54|0,00|0,00|0,00|0,00|4,54|",
        "|M500|101|0|44,00|7,6000|||3,34|0,00|0,00|0,00|3,34|0|3,34|0,00|",
        "|M505|01|50|44,00||44,00|44,00||||",
        "|M600|22,74|3,34|0,00|19,40|0,00|0,00|19,40|0,00|0,00|0,00|0,00|19,40|", m610,
        "|M610|01|275,25|275,25|0,00|0,00|275,25|7,6000|||20,92|0,00|0,00|0,00|0,00|20,92|",
        "|M990|12|"},
       nullptr},
      {"the notes themselves, a returned sale",
       0,
       0,
       true,
       "update compras_itens set cfop = '1202' where id = 1",
       {"|M001|0|", "|M100|101|0|44,00|1,6500|||0,73|0,00|0,00|0,00|0,73|0|0,73|0,00|",
        "|M105|12|50|44,00||44,00|44,00||||",
        "|M200|4,93|0,73|0,00|4,20|0,00|0,00|4,20|0,00|0,00|0,00|0,00|4,20|", m210,
        "|M210|01|275,25|275,25|0,00|0,00|275,25|1,6500|||4,54|0,00|0,00|0,00|0,00|4,54|",
        "|M500|101|0|44,00|7,6000|||3,34|0,00|0,00|0,00|3,34|0|3,34|0,00|",
        "|M505|12|50|44,00||44,00|44,00||||",
        "|M600|22,74|3,34|0,00|19,40|0,00|0,00|19,40|0,00|0,00|0,00|0,00|19,40|", m610,
        "|M610|01|275,25|275,25|0,00|0,00|275,25|7,6000|||20,92|0,00|0,00|0,00|0,00|20,92|",
        "|M990|12|"},
       nullptr},
      {"credits above the contribution",
       0,
       0,
       false,
       "update compras_itens set valor_total = 400, base_pis = 400, base_cofins = 400 "
       "where id = 1",
       {"|M001|0|", "|M100|101|0|394,00|1,6500|||6,50|0,00|0,00|0,00|6,50|1|4,93|1,57|",
        "|M105|01|50|394,00||394,00|394,00||||",
        "|M200|4,93|4,93|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|", m210,
        "|M210|01|275,25|275,25|0,00|0,00|275,25|1,6500|||4,54|0,00|0,00|0,00|0,00|4,54|",
        "|M500|101|0|394,00|7,6000|||29,94|0,00|0,00|0,00|29,94|1|22,74|7,20|",
        "|M505|01|50|394,00||394,00|394,00||||",
        "|M600|22,74|22,74|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|", m610,
        "|M610|01|275,25|275,25|0,00|0,00|275,25|7,6000|||20,92|0,00|0,00|0,00|0,00|20,92|",
        "|M990|12|"},
       nullptr},
      // 60.75 of the 336.00 of revenue is cumulative (0.65 %): 7.96 of the base goes with it.
      {"both incidences, apportioned",
       2,
       1,
       false,
       "",
       {"|M001|0|", "|M100|101|0|36,04|1,6500|||0,59|0,00|0,00|0,00|0,59|0|0,59|0,00|",
        "|M105|01|50|44,00|7,96|36,04|36,04||||",
        "|M200|4,54|0,59|0,00|3,95|0,00|0,00|3,95|0,39|0,00|0,00|0,39|4,34|",
        "|M210|01|275,25|275,25|0,00|0,00|275,25|1,6500|||4,54|0,00|0,00|0,00|0,00|4,54|",
        "|M210|51|60,75|60,75|0,00|0,00|60,75|0,6500|||0,39|0,00|0,00|0,00|0,00|0,39|",
        "|M500|101|0|36,04|7,6000|||2,74|0,00|0,00|0,00|2,74|0|2,74|0,00|",
        "|M505|01|50|44,00|7,96|36,04|36,04||||",
        "|M600|20,92|2,74|0,00|18,18|0,00|0,00|18,18|1,82|0,00|0,00|1,82|20,00|",
        "|M610|01|275,25|275,25|0,00|0,00|275,25|7,6000|||20,92|0,00|0,00|0,00|0,00|20,92|",
        "|M610|51|60,75|60,75|0,00|0,00|60,75|3,0000|||1,82|0,00|0,00|0,00|0,00|1,82|",
        "|M990|12|"},
       "|0111|275,25|0,00|0,00|60,75|336,00|"},
      // Note 109's 20.00 at zero rate is untaxed: 2.62 of the base goes with it (type 201).
      {"a base common to taxed and untaxed revenue",
       0,
       1,
       false,
       "update compras_itens set cst_pis = '53', cst_cofins = '53' where id = 1; "
       "update pedido_itens set cst_pis = '06', cst_cofins = '06', aliq_pis = 0, "
       "aliq_cofins = 0, valor_pis = 0, valor_cofins = 0 where id = 11",
       {"|M001|0|",
        "|M100|101|0|41,38|1,6500|||0,68|0,00|0,00|0,00|0,68|0|0,68|0,00|",
        "|M105|01|53|44,00||44,00|41,38||||",
        "|M100|201|0|2,62|1,6500|||0,04|0,00|0,00|0,00|0,04|0|0,04|0,00|",
        "|M105|01|53|44,00||44,00|2,62||||",
        "|M200|4,60|0,72|0,00|3,88|0,00|0,00|3,88|0,00|0,00|0,00|0,00|3,88|",
        m210,
        "|M210|01|255,25|255,25|0,00|0,00|255,25|1,6500|||4,21|0,00|0,00|0,00|0,00|4,21|",
        "|M400|06|20,00|||",
        "|M410|999|20,00|||",
        "|M500|101|0|41,38|7,6000|||3,14|0,00|0,00|0,00|3,14|0|3,14|0,00|",
        "|M505|01|53|44,00||44,00|41,38||||",
        "|M500|201|0|2,62|7,6000|||0,20|0,00|0,00|0,00|0,20|0|0,20|0,00|",
        "|M505|01|53|44,00||44,00|2,62||||",
        "|M600|21,22|3,34|0,00|17,88|0,00|0,00|17,88|0,00|0,00|0,00|0,00|17,88|",
        m610,
        "|M610|01|255,25|255,25|0,00|0,00|255,25|7,6000|||19,40|0,00|0,00|0,00|0,00|19,40|",
        "|M800|06|20,00|||",
        "|M810|999|20,00|||",
        "|M990|20|"},
       "|0111|316,00|20,00|0,00|0,00|336,00|"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const app::Transaction desfeitaAoFim(database());
    for (const QString& sql : QString::fromUtf8(c.sql).split(u';', Qt::SkipEmptyParts))
      database().execute(sql.trimmed());
    spedPC_.LimpaRegistros();
    incidencia_ = c.incidencia;
    apropriacao_ = c.apropriacao;
    pc().sNotasEntrada = true;
    pc().sEscrituracaoIndividual = c.individual;
    arquivo(2);
    const std::string bytes = spedPC_.Conteudo();
    const spedtest::ArquivoLido arquivo = lido();
    EXPECT_THAT(arquivo.textosDoBloco('M'), ElementsAreArray(c.blocoM));
    EXPECT_THAT(linhas(arquivo, "0111"), c.r0111 == nullptr ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.r0111});
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  }
}

// A sale's freight is revenue, and a purchase's freight is part of the goods' cost: the notes
// themselves and their consolidations give one assessment. Note 101 (order 1) charges 45,00 of
// freight, shared by its items' values before discount: item 1 (2 x 10,00, 19,00 net) takes
// 45 x 20/25 = 36,00, so 55,00 of revenue at 1,65 %, and item 2 (5,00, situation 49) the rest,
// 9,00. Note 103's other charges (1,00) go 0,25 to its item at 1,65 % and 0,75 to the one at
// 0,65 %. The month's revenue at 1,65 % is 275,00 (the services, coupons and notes) + 36,00 +
// 0,25 = 311,25: PIS 5,135625 -> 5,14, COFINS 23,655 -> 23,66; at 0,65 % 60,75: PIS 0,39, COFINS
// 1,82. Purchase 5001 paid 10,00 of freight: its base of credit is 60,00 less its 6,00 of ICMS
// (Lei 14.592/2023), 54,00 (PIS 0,891 -> 0,89, COFINS 4,104 -> 4,10).
// Values are net of their discounts, which VL_DESC then does not give again.
TEST_F(SpedPcTest, FreightIsRevenueAndCostTheSameWayInTheNotesAndTheirConsolidation) {
  exec("update pedido set valor_frete = 45, tipo_frete = 0, valor_total = 69 where id = 1");
  exec("update compras set valor_frete = 10, tipo_frete = 1, valor_total = 60 where id = 1");
  const std::vector<std::string> blocoM = {
      "|M001|0|",
      "|M100|101|0|54,00|1,6500|||0,89|0,00|0,00|0,00|0,89|0|0,89|0,00|",
      "|M105|01|50|54,00||54,00|54,00||||",
      "|M200|5,53|0,89|0,00|4,64|0,00|0,00|4,64|0,00|0,00|0,00|0,00|4,64|",
      "|M210|01|60,75|60,75|0,00|0,00|60,75|0,6500|||0,39|0,00|0,00|0,00|0,00|0,39|",
      "|M210|01|311,25|311,25|0,00|0,00|311,25|1,6500|||5,14|0,00|0,00|0,00|0,00|5,14|",
      "|M500|101|0|54,00|7,6000|||4,10|0,00|0,00|0,00|4,10|0|4,10|0,00|",
      "|M505|01|50|54,00||54,00|54,00||||",
      "|M600|25,48|4,10|0,00|21,38|0,00|0,00|21,38|0,00|0,00|0,00|0,00|21,38|",
      "|M610|01|60,75|60,75|0,00|0,00|60,75|3,0000|||1,82|0,00|0,00|0,00|0,00|1,82|",
      "|M610|01|311,25|311,25|0,00|0,00|311,25|7,6000|||23,66|0,00|0,00|0,00|0,00|23,66|",
      "|M990|12|"};
  const struct {
    bool individual;
    const char* registro;
    std::vector<std::string> linhas;
  } casos[] = {
      {false,
       "C181",
       {"|C181|01|5102|93,25|0,00|93,25|1,6500|0,000|0,0000|1,54||",
        "|C181|01|5102|60,75|0,00|60,75|0,6500|0,000|0,0000|0,39||",
        "|C181|01|5102|40,00|0,00|40,00|1,6500|0,000|0,0000|0,66||",
        "|C181|01|6102|20,00|0,00|20,00|1,6500|0,000|0,0000|0,33||",
        "|C181|49|5102|14,00|0,00|0,00|0,0000|0,000|0,0000|0,00||"}},
      {false,
       "C191",
       {"|C191|60701190000104|50|1102|50,00|0,00|54,00|1,6500|0,000|0,0000|0,89||",
        "|C191|33000167000101|50|1102|45,00|0,00|0,00|0,0000|0,000|0,0000|0,00||"}},
      // Purchase 5001 (50,00 and 10,00 of freight), purchase 7002, then notes 101 (its freight),
      // 102 and 103 (its other charges) and 109.
      {true,
       "C170",
       {"|C170|001|100||100,00000|UN|50,00|0,00|1|000|1102||50,00|12,00|6,00|0,00|0,00|0,00|0|49|"
        "|0,00|0,00|0,00|50|54,00|1,6500|0,000|0,0000|0,89|50|54,00|7,6000|0,000|0,0000|4,10||",
        "|C170|001|102||2,00000|M3|45,00|0,00|1|000|1102||45,00|18,00|8,10|0,00|0,00|0,00|0|49|"
        "|0,00|0,00|0,00|99|0,00|0,0000|0,000|0,0000|0,00|99|0,00|0,0000|0,000|0,0000|0,00||",
        "|C170|001|100||2,00000|UN|55,00|0,00|1|000|5102||19,00|18,00|3,42|0,00|0,00|0,00|0|99|"
        "|0,00|0,00|0,00|01|55,00|1,6500|0,000|0,0000|0,91|01|55,00|7,6000|0,000|0,0000|4,18||",
        "|C170|002|103||1,00000|CX|14,00|0,00|1|040|5102||0,00|0,00|0,00|0,00|0,00|0,00|0|99|"
        "|0,00|0,00|0,00|49|0,00|0,0000|0,000|0,0000|0,00|49|0,00|0,0000|0,000|0,0000|0,00||",
        "|C170|001|100||2,00000|UN|19,00|0,00|1|000|5102||19,00|18,00|3,42|0,00|0,00|0,00|0|99|"
        "|0,00|0,00|0,00|01|19,00|1,6500|0,000|0,0000|0,31|01|19,00|7,6000|0,000|0,0000|1,44||",
        "|C170|002|101||1,00000|SC|40,00|0,00|1|000|5102||40,00|12,00|4,80|0,00|0,00|0,00|0|50|"
        "|40,00|5,00|2,00|01|40,00|1,6500|0,000|0,0000|0,66|01|40,00|7,6000|0,000|0,0000|3,04||",
        "|C170|001|100||2,00000|UN|19,25|0,00|1|060|5102||0,00|0,00|0,00|19,00|18,00|0,00|0|99|"
        "|0,00|0,00|0,00|01|19,25|1,6500|0,000|0,0000|0,32|01|19,25|7,6000|0,000|0,0000|1,46||",
        "|C170|002|101||1,00000|SC|60,75|0,00|1|000|5102||48,00|12,00|5,76|0,00|0,00|0,00|0|99|"
        "|0,00|0,00|0,00|01|60,75|0,6500|0,000|0,0000|0,39|01|60,75|3,0000|0,000|0,0000|1,82||",
        "|C170|001|102||1,00000|M3|20,00|0,00|1|000|6102||20,00|12,00|2,40|0,00|0,00|0,00|0|99|"
        "|0,00|0,00|0,00|01|20,00|1,6500|0,000|0,0000|0,33|01|20,00|7,6000|0,000|0,0000|1,52||"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.individual ? "the notes themselves " : "consolidated ") +
                 c.registro);
    spedPC_.LimpaRegistros();
    incidencia_ = 0;
    pc().sNotasEntrada = true;
    pc().sEscrituracaoIndividual = c.individual;
    arquivo(2);
    const std::string bytes = spedPC_.Conteudo();
    const spedtest::ArquivoLido arquivo = lido();
    EXPECT_THAT(arquivo.textosDoBloco('M'), ElementsAreArray(blocoM));
    if (!c.linhas.empty()) {
      EXPECT_THAT(linhas(arquivo, c.registro), ElementsAreArray(c.linhas));
    }
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  }
}

// An NFC-e is a document of its own (C100 of model 65 with its analytic C175, no participant
// and no items) in either bookkeeping; the consolidation of notes (C180, model 55) leaves it out.
TEST_F(SpedPcTest, AnNfceIsADocumentOfItsOwn) {
  insereNfce();
  for (const bool individual : {false, true}) {
    SCOPED_TRACE(individual ? "individual" : "consolidated");
    spedPC_.LimpaRegistros();
    pc().sEscrituracaoIndividual = individual;
    arquivo(2);
    const std::string bytes = spedPC_.Conteudo();
    const spedtest::ArquivoLido arquivo = lido();
    std::vector<std::string> nfce;
    bool dentro = false;
    for (const spedtest::LinhaSped& linha : arquivo.linhas) {
      if (linha.registro == "C100") dentro = linha.campos.at(3) == "65";
      if (dentro &&
          (linha.registro == "C100" || linha.registro == "C170" || linha.registro == "C175"))
        nfce.push_back(spedtest::TextoLinha(linha));
    }
    EXPECT_THAT(nfce, ElementsAre("|C100|1|0||65|00|001|140|"
                                  "35260311222333000181650010000001401000001405|25032026|25032026|"
                                  "30,00|0|0,00|0,00|30,00|9|0,00|0,00|0,00|0,00|0,00||||||||",
                                  "|C175|5102|30,00|0,00|01|30,00|1,6500|0,000|0,0000|0,50|01|"
                                  "30,00|7,6000|0,000|0,0000|2,28|||"));
    if (!individual) {
      EXPECT_EQ(spedtest::TextoLinha(arquivo.doRegistro("C180").at(0)),
                "|C180|55|01032026|31032026|100|69041000||57,25|");
    }
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  }
}

// The validator takes the PIS and COFINS of a consolidated or analytic line for its base times its
// rate: the items' stored values, each rounded on its own, add up to something else. Here every
// item carries 5 cents too many of each.
TEST_F(SpedPcTest, EachConsolidatedLineIsItsBaseTimesItsRate) {
  insereNfce();
  exec("update pedido_itens set valor_pis = valor_pis + 0.05, valor_cofins = valor_cofins + 0.05");
  exec("update compras_itens set valor_pis = valor_pis + 0.05, valor_cofins = valor_cofins + 0.05");
  pc().sNotasEntrada = true;
  const struct {
    int escrituracao;
    const char* registro;
    std::vector<std::string> linhas;
  } casos[] = {
      // Purchase 5001: 50.00 less its 6.00 of ICMS (Lei 14.592/2023) at 1.65 % and 7.6 %
      // (stored 0.875 and 3.85): 0.726 -> 0.73, 3.344 -> 3.34; purchase 7002's 45.00, net of its
      // 5.00 of discount, has no base.
      {2,
       "C191",
       {"|C191|60701190000104|50|1102|50,00|0,00|44,00|1,6500|0,000|0,0000|0,73||",
        "|C191|33000167000101|50|1102|45,00|0,00|0,00|0,0000|0,000|0,0000|0,00||"}},
      {2,
       "C195",
       {"|C195|60701190000104|50|1102|50,00|0,00|44,00|7,6000|0,000|0,0000|3,34||",
        "|C195|33000167000101|50|1102|45,00|0,00|0,00|0,0000|0,000|0,0000|0,00||"}},
      // Coupons 20 and 22: 58.00 of product 100 (stored 0.957 + 0.10).
      {2,
       "C491",
       {"|C491|100|01|5102|58,00|58,00|1,6500|0,000|0,0000|0,96||",
        "|C491|103|99|5102|10,00|10,00|0,0000|0,000|0,0000|0,00||"}},
      {2,
       "C495",
       {"|C495|100|01|5102|58,00|58,00|7,6000|0,000|0,0000|4,41||",
        "|C495|103|49|5102|10,00|10,00|0,0000|0,000|0,0000|0,00||"}},
      // The NFC-e: 30.00 (stored 0.545 and 2.33).
      {2,
       "C175",
       {"|C175|5102|30,00|0,00|01|30,00|1,6500|0,000|0,0000|0,50|01|30,00|7,6000|0,000|"
        "0,0000|2,28|||"}},
      // Notes 101, 102 and 103's 97.00 at 1.65 % and 7.6 % (stored 1.7005 and 7.522); the
      // NFC-e's 30.00; service order 30's 100.00 (28.00 + 72.00 after 2.00 of discount), no
      // CFOP.
      {0,
       "F500",
       {"|F500|5,00|49|0,00|0,00|0,0000|0,00|49|0,00|0,00|0,0000|0,00||5102|12||",
        "|F500|60,00|01|0,00|60,00|0,6500|0,39|01|0,00|60,00|3,0000|1,80||5102|12||",
        "|F500|30,00|01|0,00|30,00|1,6500|0,50|01|0,00|30,00|7,6000|2,28||5102|||",
        "|F500|97,00|01|3,00|97,00|1,6500|1,60|01|3,00|97,00|7,6000|7,37||5102|12||",
        "|F500|20,00|01|0,00|20,00|1,6500|0,33|01|0,00|20,00|7,6000|1,52||6102|12||",
        "|F500|100,00|01|2,00|100,00|1,6500|1,65|01|2,00|100,00|7,6000|7,60|||||"}},
      {1,
       "F550",
       {"|F550|5,00|49|0,00|0,00|0,0000|0,00|49|0,00|0,00|0,0000|0,00||5102|12||",
        "|F550|60,00|01|0,00|60,00|0,6500|0,39|01|0,00|60,00|3,0000|1,80||5102|12||",
        "|F550|30,00|01|0,00|30,00|1,6500|0,50|01|0,00|30,00|7,6000|2,28||5102|||",
        "|F550|97,00|01|3,00|97,00|1,6500|1,60|01|3,00|97,00|7,6000|7,37||5102|12||",
        "|F550|20,00|01|0,00|20,00|1,6500|0,33|01|0,00|20,00|7,6000|1,52||6102|12||",
        "|F550|100,00|01|2,00|100,00|1,6500|1,65|01|2,00|100,00|7,6000|7,60|||||"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.registro);
    spedPC_.LimpaRegistros();
    arquivo(c.escrituracao);
    const std::string bytes = spedPC_.Conteudo();
    EXPECT_THAT(linhas(lido(), c.registro), ElementsAreArray(c.linhas));
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  }
}

// A document's header is the note as issued (contribuicoes_documentos.sql): its total with IPI
// and freight, the freight's kind and value, and a note the authority cancelled as situation 02
// with its key fields alone, wherever the file lists documents (the notes themselves, or the
// NFC-e of a consolidated file); a denied note, or one never authorised, is in no file.
TEST_F(SpedPcTest, TheHeaderOfADocumentIsTheNoteAsIssued) {
  carrega("contribuicoes_documentos.sql");
  const std::string soChave(21, '|');
  const std::vector<std::string> notas = {
      std::string("|C100|1|0|C00021|55|00|001|201|35260311222333000181550010000002011000002011|"
                  "24032026|24032026|594,00|0|0,00|0,00|540,00|9|0,00|0,00|0,00|540,00|97,20|0,00|"
                  "0,00|54,00|8,91|41,04|0,00|0,00|"),
      std::string("|C100|1|0|C00022|55|00|001|202|35260311222333000181550010000002021000002026|"
                  "24032026|24032026|115,00|0|0,00|0,00|100,00|0|15,00|0,00|0,00|115,00|20,70|"
                  "0,00|0,00|0,00|1,65|7,60|0,00|0,00|"),
      std::string("|C100|1|0|C00022|55|00|001|203|35260311222333000181550010000002031000002031|"
                  "24032026|24032026|100,00|0|0,00|0,00|100,00|1|0,00|0,00|0,00|100,00|18,00|"
                  "0,00|0,00|0,00|1,65|7,60|0,00|0,00|"),
      "|C100|1|0||55|02|001|204|35260311222333000181550010000002041000002047" + soChave,
      "|C100|1|0||55|02|001|205|35260311222333000181550010000002051000002052" + soChave,
      "|C100|1|0||55|02|001|206|35260311222333000181550010000002061000002068" + soChave,
      "|C100|1|0||55|02|001|207|35260311222333000181550010000002071000002073" + soChave};
  const std::string nfceCancelada =
      "|C100|1|0||65|02|001|208|35260311222333000181650010000002081000002084" + soChave;
  for (const bool individual : {true, false}) {
    SCOPED_TRACE(individual ? "individual" : "consolidated");
    spedPC_.LimpaRegistros();
    pc().sEscrituracaoIndividual = individual;
    arquivo(2);
    const std::string bytes = spedPC_.Conteudo();
    std::vector<std::string> documentos;
    for (const spedtest::LinhaSped& linha : lido().doRegistro("C100"))
      if (std::stoi(linha.campos.at(6)) > 200) documentos.push_back(spedtest::TextoLinha(linha));
    std::vector<std::string> esperados = individual ? notas : std::vector<std::string>{};
    esperados.push_back(nfceCancelada);
    EXPECT_THAT(documentos, ElementsAreArray(esperados));
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  }
}

// 0000 IND_ATIV is the company's activity of INDICADORPC; a code the table lacks is refused
// naming the setting.
TEST_F(SpedPcTest, ActivityIndicatorComesFromTheSetting) {
  const struct {
    int codigo;
    const char* indAtiv;  // null: refused
  } casos[] = {{0, "0"}, {1, "1"}, {2, "2"},     {3, "3"},
               {4, "4"}, {9, "9"}, {5, nullptr}, {-1, nullptr}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    spedPC_.LimpaRegistros();
    const auto bloco0 = [&] {
      pc().DadosBlocoPC_0(empresa(), dmSped_->CdsContabil, dia(2026, 3, 1), dia(2026, 3, 31), 5,
                          fiscalfiles::kSemSituacaoEspecial, c.codigo, 0, QString(),
                          QStringLiteral("1"), 0, 0, 0, 2);
    };
    if (c.indAtiv == nullptr) {
      EXPECT_THAT(bloco0,
                  testing::ThrowsMessage<fiscalfiles::EParametroSPED>(HasSubstr("INDICADORPC")));
    } else {
      bloco0();
      EXPECT_EQ(spedPC_.Arquivo().registros("0000").at(0)->valor("IND_ATIV"), c.indAtiv);
    }
  }
}

TEST_F(SpedPcTest, TheRegimeChoosesBlocksCFAnd1) {
  const struct {
    int escrituracao;
    const char* a001;
    const char* c001;
    const char* f001;
    const char* r1001;
    std::size_t f500, f525, f550, r1900, c010;
  } casos[] = {
      // The cash and the consolidated accrual regimes take the services into block F too.
      {0, "1", "1", "0", "0", 5, 9, 0, 4, 0},
      {1, "1", "1", "0", "0", 0, 0, 5, 4, 0},
      {2, "0", "0", "1", "1", 0, 0, 0, 0, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.escrituracao);
    spedPC_.LimpaRegistros();
    arquivo(c.escrituracao);
    const spedtest::ArquivoLido arquivo = lido();
    EXPECT_EQ(arquivo.doRegistro("A001").at(0).campos.at(0), c.a001);
    EXPECT_EQ(arquivo.doRegistro("C001").at(0).campos.at(0), c.c001);
    EXPECT_EQ(arquivo.doRegistro("F001").at(0).campos.at(0), c.f001);
    EXPECT_EQ(arquivo.doRegistro("1001").at(0).campos.at(0), c.r1001);
    EXPECT_EQ(arquivo.doRegistro("C010").size(), c.c010);
    EXPECT_EQ(arquivo.doRegistro("F500").size(), c.f500);
    EXPECT_EQ(arquivo.doRegistro("F525").size(), c.f525);
    EXPECT_EQ(arquivo.doRegistro("F550").size(), c.f550);
    EXPECT_EQ(arquivo.doRegistro("1900").size(), c.r1900);
    EXPECT_EQ(arquivo.doRegistro("0110").at(0).campos.at(3),
              std::vector<std::string>({"1", "2", "9"}).at(c.escrituracao));
  }
}

// Company 2 has notes in the same month: block 1 covers the file's establishment only, and
// counts its notes, not their items (notes 101 and 103 hold three items of 01/01/5102).
TEST_F(SpedPcTest, Block1CountsTheNotesOfTheFilesEstablishmentOnly) {
  arquivo(0);
  EXPECT_THAT(linhas(lido(), "1900"),
              ElementsAre("|1900|11222333000181|01|||00|59,00|1|01|01|5102|||",
                          "|1900|11222333000181|55|001||00|5,00|1|49|49|5102|||",
                          "|1900|11222333000181|55|001||00|98,00|2|01|01|5102|||",
                          "|1900|11222333000181|55|001||00|20,00|1|01|01|6102|||"));
}

TEST_F(SpedPcTest, ServiceOrdersOfBlockA) {
  ProgressoGravado progresso;
  pc().sProgresso = &progresso;
  bloco0();
  pc().DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1);
  pc().DadosBlocoPC_9();
  const spedtest::ArquivoLido arquivo = lido();
  EXPECT_THAT(linhas(arquivo, "A100"),
              ElementsAre("|A100|1|0|C00024|00|||5001|NFSE-5001-ABCD|12032026|12032026|100,00|1|"
                          "2,00|100,00|1,65|100,00|7,60|0,00|0,00|12,00|"));
  EXPECT_THAT(linhas(arquivo, "A170"),
              ElementsAre("|A170|1|110||28,00|2,00|||01|28,00|1,65|0,46|01|28,00|7,60|2,13|||",
                          "|A170|2|111||72,00|0,00|||01|72,00|1,65|1,19|01|72,00|7,60|5,47|||"));
  // The order of status 101 moves the bar and gives no A100.
  EXPECT_THAT(progresso.chamadas, ElementsAre("maximo 0", "posicao 0", "texto Registros de Saidas",
                                              "maximo 2", "posicao 1", "posicao 2"));

  // With other expenses the ISS is scaled by the base over the total: 80 / 100.
  exec("update pedido set valor_outros = 5, base_iss = 80 where id = 30");
  fiscal::sped::TFiscalSPEDPisCofins outro;
  fiscalfiles::TSPED_PC feeder(database(), outro);
  feeder.DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1);
  EXPECT_EQ(outro.Arquivo().registros("A100").at(0)->valor("VL_ISS"), "9,60");
  // ... and a total of 0 leaves the factor at 1.
  exec("update pedido set valor_total = 0 where id = 30");
  fiscal::sped::TFiscalSPEDPisCofins terceiro;
  fiscalfiles::TSPED_PC outroFeeder(database(), terceiro);
  outroFeeder.DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1);
  EXPECT_EQ(terceiro.Arquivo().registros("A100").at(0)->valor("VL_ISS"), "12,00");

  // Without service orders of any company, A001 says so.
  exec("update pedido set cancelado = 'S' where id in (30, 31, 32)");
  fiscal::sped::TFiscalSPEDPisCofins vazio;
  fiscalfiles::TSPED_PC semServicos(database(), vazio);
  EXPECT_FALSE(semServicos.PossuiNotasServico(0, dia(2026, 3, 1), dia(2026, 3, 31)));
  semServicos.DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1);
  EXPECT_TRUE(vazio.Arquivo().registros("A010").empty());
}

// A service order is a service by its classification's kind, whatever the box of ICMS
// appropriation (the box of the purchases of fixed assets): a shop's service classification
// without it kept its orders out of block A in silence. A service order closed before the closing
// dated it is named in a refusal rather than left out.
TEST_F(SpedPcTest, ServiceOrdersAreOfBlockAByTheirKind) {
  exec("update classificacao set apropriar_icms_ap = 'N' where id = 2");
  bloco0();
  pc().DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1);
  pc().DadosBlocoPC_9();
  EXPECT_THAT(linhas(lido(), "A100"),
              ElementsAre("|A100|1|0|C00024|00|||5001|NFSE-5001-ABCD|12032026|12032026|100,00|1|"
                          "2,00|100,00|1,65|100,00|7,60|0,00|0,00|12,00|"));

  exec("update pedido set data_entrega = null, confirmada = 'S' where id = 30");
  fiscal::sped::TFiscalSPEDPisCofins outro;
  fiscalfiles::TSPED_PC feeder(database(), outro);
  EXPECT_THAT([&] { feeder.DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1); },
              testing::ThrowsMessage<fiscalfiles::EDadoSPED>(
                  testing::HasSubstr("A ordem de serviço do pedido 30, finalizada no período, "
                                     "não tem a data de entrega")));

  // Another company's orders, the undated one among them, are no part of the file.
  exec("update pedido set idempresa = 2 where id in (30, 31, 32)");
  spedPC_.LimpaRegistros();
  bloco0();
  pc().DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1);
  pc().DadosBlocoPC_9();
  const spedtest::ArquivoLido semServicos = lido();
  EXPECT_THAT(linhas(semServicos, "A001"), ElementsAre("|A001|1|"));
  EXPECT_THAT(linhas(semServicos, "A010"), testing::IsEmpty());
}

// A shop's month: a part sold (note 201), a repair (service order 2026123), a part and its labour
// sold together as a note of the part (202) and a service order of the labour (2026124), a part on
// credit (203) and two parts exported (204, CFOP 7102, situation 08). The taxed revenue, 3 x 150,00
// of parts and 2 x 80,00 of labour, is the contribution's; the export is revenue without it, of
// nature 401.
TEST_F(SpedPcTest, AShopsMonthOfPartsRepairsACreditSaleAndAnExport) {
  exec("update pedido set cancelado = 'S'");
  exec("update classificacao set apropriar_icms_ap = 'N' where id = 2");
  exec(
      "insert into contato (id, nome, codcidade, endereco, num_end, bairro_end, uf_end, "
      "cod_pais, ativo) values (30, 'CUSTOMER INC', '9999999', 'MAIN STREET', '1', 'DOWNTOWN', "
      "'EX', '2496', 'S')");
  const struct {
    int id, cliente, numero;
    const char* chave;
    const char* cfop;
    int quantidade;
    const char* cst;
    double aliqPis, aliqCofins;
  } notas[] = {
      {50, 21, 201, "35260311222333000181550010000002011000002012", "6102", 1, "01", 1.65, 7.6},
      {51, 21, 202, "35260311222333000181550010000002021000002028", "6102", 1, "01", 1.65, 7.6},
      {52, 21, 203, "35260311222333000181550010000002031000002033", "6102", 1, "01", 1.65, 7.6},
      {53, 30, 204, "35260311222333000181550010000002041000002049", "7102", 2, "08", 0, 0},
  };
  for (const auto& n : notas) {
    const double total = 150.0 * n.quantidade;
    const double base = n.aliqPis > 0 ? total : 0;
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "data_pedido, data_entrega, status_nfe, cancelado, numero_doc, chave_nfe, valor, "
        "desconto, valor_total, valor_pis, valor_cofins) values (?, ?, 1, 1, 1, "
        "'2026-03-16 10:00', '2026-03-16 10:00', '100', 'N', ?, ?, ?, 0, ?, ?, ?)",
        {n.id, n.cliente, QString::number(n.numero), QString::fromLatin1(n.chave), total, total,
         base * n.aliqPis / 100, base * n.aliqCofins / 100});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "desconto, valor_total, cst, cfop, cst_pis, aliq_pis, base_pis, valor_pis, cst_cofins, "
        "aliq_cofins, base_cofins, valor_cofins, cancelado) values (?, ?, 100, 'TIJOLO', ?, 150, "
        "0, ?, '000', ?, ?, ?, ?, ?, ?, ?, ?, ?, 'N')",
        {n.id, n.id, n.quantidade, total, QString::fromLatin1(n.cfop), QString::fromLatin1(n.cst),
         n.aliqPis, base, base * n.aliqPis / 100, QString::fromLatin1(n.cst), n.aliqCofins, base,
         base * n.aliqCofins / 100});
  }
  exec(
      "insert into contas (id, idcontato, idempresa, idpedido, tipo, serie, data_venc, "
      "valor_conta) values (90, 21, 1, 52, 0, 1, '2026-04-15', 150)");
  for (const int ordem : {54, 55}) {
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "data_pedido, data_entrega, cancelado, numero_doc, numdav, valor, desconto, "
        "valor_total, base_iss, valor_iss, base_pis, valor_pis, base_cofins, valor_cofins) "
        "values (?, 24, 1, 2, 1, '2026-03-16 11:00', '2026-03-16 11:00', 'N', ?, ?, 80, 0, "
        "80, 80, 4, 80, 1.32, 80, 6.08)",
        {ordem, QString::number(2026069 + ordem), QString::number(ordem)});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "desconto, valor_total, cfop, aliq_iss, base_iss, valor_iss, cst_pis, aliq_pis, "
        "base_pis, valor_pis, cst_cofins, aliq_cofins, base_cofins, valor_cofins, cancelado) "
        "values (?, ?, 110, 'MAO DE OBRA CONSERTO', 1, 80, 0, 80, '5933', 5, 80, 4, '01', "
        "1.65, 80, 1.32, '01', 7.6, 80, 6.08, 'N')",
        {ordem, ordem});
  }
  arquivo(2);
  const spedtest::ArquivoLido lidos = lido();
  EXPECT_THAT(linhas(lidos, "A100"),
              ElementsAre("|A100|1|0|C00024|00|||2026123||16032026|16032026|80,00|1|0,00|80,00|"
                          "1,32|80,00|6,08|0,00|0,00|4,00|",
                          "|A100|1|0|C00024|00|||2026124||16032026|16032026|80,00|1|0,00|80,00|"
                          "1,32|80,00|6,08|0,00|0,00|4,00|"));
  // 610,00 at 1,65 % and 7,6 %: 10,065 and 46,36, each rounded once.
  EXPECT_THAT(linhas(lidos, "M210"),
              ElementsAre("|M210|51|610,00|610,00|0,00|0,00|610,00|1,6500|||10,07|0,00|0,00|0,00|"
                          "0,00|10,07|"));
  EXPECT_THAT(linhas(lidos, "M610"),
              ElementsAre("|M610|51|610,00|610,00|0,00|0,00|610,00|7,6000|||46,36|0,00|0,00|0,00|"
                          "0,00|46,36|"));
  for (const char* registro : {"M400", "M800"})
    EXPECT_THAT(linhas(lidos, registro),
                ElementsAre("|" + std::string(registro) + "|08|300,00|||"));
  for (const char* registro : {"M410", "M810"})
    EXPECT_THAT(linhas(lidos, registro),
                ElementsAre("|" + std::string(registro) + "|401|300,00|||"));
  // The labour is registered as a service, though its orders carry a number as the notes do.
  EXPECT_THAT(linhas(lidos, "0200"), ElementsAre("|0200|100|TIJOLO|||UN|00|69041000||||0,00|",
                                                 "|0200|110|MAO DE OBRA CONSERTO||||09|||||5,00|"));
}

// With VerificaSTIPI a note's ST and IPI reach its C100 only when its items show them: note 102
// has ST on the note and none on its items, note 103 carries situation 060 on an item.
TEST_F(SpedPcTest, IndividualNotesCheckStAndIpiOnTheirItemsWhenAsked) {
  exec("update pedido set valor_ipi = 1, valor_total = 25 where id = 1");
  const auto notas = [&](bool verifica) {
    fiscal::sped::TFiscalSPEDPisCofins sped;
    fiscalfiles::TSPED_PC feeder(database(), sped);
    feeder.sEscrituracaoIndividual = true;
    feeder.DadosBlocoPC_C(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1, 2, verifica);
    std::vector<std::string> valores;
    for (const auto* c100 : sped.Arquivo().registros("C100"))
      valores.push_back(c100->valor("NUM_DOC") + " " + c100->valor("VL_DOC") + " " +
                        c100->valor("VL_BC_ICMS_ST") + " " + c100->valor("VL_ICMS_ST") + " " +
                        c100->valor("VL_IPI"));
    return valores;
  };
  // Note 106 has no items: nothing to declare. Note 104's status is a cancellation (its order
  // unflagged): a cancelled document, its key fields alone.
  // The document's value is the note's total, IPI and ST included, less what was kept out.
  EXPECT_THAT(notas(false),
              ElementsAre("101 25,00 0,00 0,00 1,00", "102 64,00 30,00 3,00 2,00",
                          "103 80,00 19,00 0,00 0,00", "104    ", "109 20,00 0,00 0,00 0,00"));
  EXPECT_THAT(notas(true),
              ElementsAre("101 24,00 0,00 0,00 0,00", "102 61,00 0,00 0,00 2,00",
                          "103 80,00 19,00 0,00 0,00", "104    ", "109 20,00 0,00 0,00 0,00"));
}

TEST_F(SpedPcTest, Block0ListsEachParticipantUnitAndItemOnceUnderItsEstablishment) {
  bloco0();
  pc().DadosBlocoPC_9();
  const spedtest::ArquivoLido arquivo = lido();
  // Missing SITESPECIAL: no special situation; an original file has no receipt.
  EXPECT_EQ(spedtest::TextoLinha(arquivo.doRegistro("0000").at(0)),
            "|0000|006|0|||01032026|31032026|COM\xC9RCIO DE A\xC7\xDA"
            "CAR LTDA|11222333000181|SP|3550308||00|0|");
  // Without purchases: customers only (24 through its service order), "ISENTO" and the CPF of
  // 11 digits.
  EXPECT_THAT(linhas(arquivo, "0150"),
              ElementsAre("|0150|C00021|ATACADO SUL|01058|60701190000104||123456789012|4106902||"
                          "RUA DO PORTO|55||CENTRO|",
                          "|0150|C00022|JOS\xC9 DA SILVA|01058||11144477735||3550308||RUA A|1||"
                          "CENTRO|",
                          "|0150|C00024|CONDOMINIO JARDIM|01058|04252011000110|||3550308||AV DOS "
                          "BANDEIRANTES|1200||MOEMA|"));
  // The cancelled coupon's unit (GL) and item (104) are not listed.
  EXPECT_THAT(
      linhas(arquivo, "0190"),
      ElementsAre("|0190|UN|Descricao UN|", "|0190|CX|Descricao CX|", "|0190|SC|Descricao SC|",
                  "|0190|M3|Descricao M3|", "|0190|HR|Descricao HR|", "|0190|M2|Descricao M2|"));
  std::vector<std::string> itens;
  for (const spedtest::LinhaSped& linha : arquivo.doRegistro("0200"))
    itens.push_back(linha.campos.at(0) + " " + linha.campos.at(5));
  EXPECT_THAT(itens, ElementsAre("100 00", "103 00", "101 00", "102 00", "110 09", "111 09"));

  // With purchases a contact that also sells to us is listed twice, as customer and supplier.
  fiscal::sped::TFiscalSPEDPisCofins comCompras;
  fiscalfiles::TSPED_PC feeder(database(), comCompras);
  feeder.sNotasEntrada = true;
  feeder.DadosBlocoPC_0(empresa(), dmSped_->CdsContabil, dia(2026, 3, 1), dia(2026, 3, 31), 5, 2, 0,
                        1, QStringLiteral("RECIBO-1"), QStringLiteral("1"), 0, 1, 1, 2);
  std::vector<std::string> participantes;
  for (const auto* r0150 : comCompras.Arquivo().registros("0150"))
    participantes.push_back(r0150->valor("COD_PART"));
  EXPECT_THAT(participantes, ElementsAre("C00021", "C00022", "C00024", "F00021", "F00023"));
  const auto* abertura = comCompras.Arquivo().registros("0000").at(0);
  EXPECT_EQ(abertura->valor("TIPO_ESCRIT") + abertura->valor("IND_SIT_ESP") +
                abertura->valor("NUM_REC_ANTERIOR"),
            "12RECIBO-1");
  EXPECT_EQ(spedtest::TextoLinha({"0110", comCompras.Arquivo().registros("0110").at(0)->valores()}),
            "|0110|1|2|2||");  // the criterion of the cumulative incidence left out
}

TEST_F(SpedPcTest, Block0StopsBeforeAnyRecordOnASettingOutOfRange) {
  const struct {
    const char* caso;
    int versao, situacao, finalidade, incidencia, apropriacao, contribuicao, regime;
    const char* mensagem;
  } casos[] = {
      {"layout 005", 4, 5, 0, 0, 0, 0, 0, "não implementada: 005 (COD_VERPC 4)"},
      {"a layout to come", 6, 5, 0, 0, 0, 0, 0, "não implementada: 007 (COD_VERPC 6)"},
      {"special situation 6", 5, 6, 0, 0, 0, 0, 0, "SITESPECIAL (situação especial): 6"},
      {"finality 2", 5, 5, 2, 0, 0, 0, 0, "COD_FIN (finalidade do arquivo): 2"},
      {"incidence 3", 5, 5, 0, 3, 0, 0, 0, "INCIDENCIA (incidência tributária): 3"},
      {"appropriation 2", 5, 5, 0, 0, 2, 0, 0, "APROPRIACRED (apropriação de créditos): 2"},
      {"contribution -1", 5, 5, 0, 0, 0, -1, 0, "CONTROLEAPUR (tipo de contribuição): -1"},
      {"regime 3", 5, 5, 0, 0, 0, 0, 3, "ESCRITURAAPUR (regime de apuração): 3"},
      // The presumed profit's regimes, whose incidence is the cumulative one.
      {"the cash regime, non-cumulative", 5, 5, 0, 0, 0, 0, 0,
       "ESCRITURAAPUR (regime de apuração): 0 com INCIDENCIA (incidência tributária) 0"},
      {"the consolidated accrual regime, both incidences", 5, 5, 0, 2, 0, 0, 1,
       "ESCRITURAAPUR (regime de apuração): 1 com INCIDENCIA (incidência tributária) 2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_THAT(
        [&] {
          pc().DadosBlocoPC_0(empresa(), dmSped_->CdsContabil, dia(2026, 3, 1), dia(2026, 3, 31),
                              c.versao, c.situacao, 0, c.finalidade, QString(), QStringLiteral("1"),
                              c.incidencia, c.apropriacao, c.contribuicao, c.regime);
        },
        ThrowsMessage<fiscalfiles::EParametroSPED>(HasSubstr(c.mensagem)));
    EXPECT_TRUE(spedPC_.Arquivo().registros("0000").empty());
  }
}

// Block 9 releases the consolidation dataset, safely when there is none or it went already.
TEST_F(SpedPcTest, Block9WithoutBlockCAndTwice) {
  fiscal::sped::TFiscalSPEDPisCofins sped;
  {
    fiscalfiles::TSPED_PC feeder(database(), sped);
    feeder.DadosBlocoPC_9();
    feeder.DadosBlocoPC_9();
    EXPECT_EQ(feeder.CdsConsolidacao, nullptr);
    EXPECT_TRUE(sped.Arquivo().fechado());
  }
  {
    fiscal::sped::TFiscalSPEDPisCofins outro;
    fiscalfiles::TSPED_PC feeder(database(), outro);
    feeder.DadosBlocoPC_C(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1, 0, false);
    ASSERT_NE(feeder.CdsConsolidacao, nullptr);
    EXPECT_TRUE(feeder.CdsConsolidacao->active());
    feeder.DadosBlocoPC_9();
    EXPECT_EQ(feeder.CdsConsolidacao, nullptr);
    feeder.DadosBlocoPC_9();
  }
  // The feeder goes with its dataset alive.
  fiscal::sped::TFiscalSPEDPisCofins terceiro;
  fiscalfiles::TSPED_PC feeder(database(), terceiro);
  feeder.CriaConsolidacao();
}

}  // namespace
