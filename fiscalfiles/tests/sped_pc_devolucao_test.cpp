// The EFD-Contribuições of a month in which a customer returns part of a sale, under each
// incidence of PIS and COFINS: the return's entry carries the situation the item rule gives it,
// a credit of the non-cumulative incidence, or a value that leaves the cumulative base.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <set>
#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/pis_cofins_do_item.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/tests/sped_fixture.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// The month of devolucao_contribuicoes.sql with a sale of 4 bricks at 100,00 (note 301, 05/03)
// and the return of one of them (note 302, 25/03, CFOP 1202), each item with the contributions
// the item rule gives it under the incidence of the case.
class SpedPcDevolucaoTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("devolucao_contribuicoes.sql");
    app::gIDEmpresa = 1;
  }

  fiscalfiles::TSPED_PC& pc() { return *dmSped_->oSpedPC; }

  // Order `id`, note `numero` of `data`, customer 21, one item of `quantidade` bricks at 100,00
  // under `cfop`, its contributions by the item rule for a product of situation 01 at the rates
  // `aliquotaPis`, `aliquotaCofins` under `incidencia`.
  void notaComUmItem(int id, const char* numero, const char* data, const char* chave,
                     const char* cfop, int quantidade, double aliquotaPis, double aliquotaCofins,
                     app::IncidenciaPisCofins incidencia) {
    const double valor = 100.0 * quantidade;
    const app::PisCofinsDoItem p =
        app::pisCofinsDoItem(QStringLiteral("01"), QStringLiteral("01"), aliquotaPis,
                             aliquotaCofins, valor, QString::fromUtf8(cfop), {false, incidencia});
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
        "data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, modelo, valor, "
        "desconto, valor_total, base_icms, valor_icms, valor_pis, valor_cofins) values (?, 21, 1, "
        "1, 1, ?, ?, '100', 'N', 'S', ?, ?, '55', ?, 0, ?, 0, 0, ?, ?)",
        {id, QString::fromUtf8(data), QString::fromUtf8(data), QString::fromUtf8(numero),
         QString::fromUtf8(chave), valor, valor, p.valorPis, p.valorCofins});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "desconto, valor_total, cst, cfop, cst_pis, aliq_pis, base_pis, valor_pis, cst_cofins, "
        "aliq_cofins, base_cofins, valor_cofins, cancelado) values (?, ?, 100, 'TIJOLO', ?, 100, "
        "0, ?, '041', ?, ?, ?, ?, ?, ?, ?, ?, ?, 'N')",
        {id, id, quantidade, valor, QString::fromUtf8(cfop), p.cstPis, p.aliquotaPis, p.base,
         p.valorPis, p.cstCofins, p.aliquotaCofins, p.base, p.valorCofins});
  }

  void mesComDevolucao(double aliquotaPis, double aliquotaCofins,
                       app::IncidenciaPisCofins incidencia) {
    notaComUmItem(1, "301", "2026-03-05 10:00", "35260311222333000181550010000003011000003013",
                  "5102", 4, aliquotaPis, aliquotaCofins, incidencia);
    notaComUmItem(2, "302", "2026-03-25 10:00", "35260311222333000181550010000003021000003028",
                  "1202", 1, aliquotaPis, aliquotaCofins, incidencia);
  }

  // The whole file, block C of the notes one by one or consolidated, under `incidencia` (0110's).
  ArquivoLido arquivo(int incidencia, bool individual) {
    pc().sEscrituracaoIndividual = individual;
    pc().DadosBlocoPC_0(dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                        dia(2026, 3, 31), 5, fiscalfiles::kSemSituacaoEspecial, 0, 0, QString(),
                        QStringLiteral("1"), incidencia, 0, 0, 2);
    pc().DadosBlocoPC_A(dmSped_->CdsEmpresa, dia(2026, 3, 1), dia(2026, 3, 31), 1);
    pc().DadosBlocoPC_C(dmSped_->CdsEmpresa, dia(2026, 3, 1), dia(2026, 3, 31), 1, 2, false);
    pc().DadosBlocoPC_D();
    pc().DadosBlocoPC_F(dmSped_->CdsEmpresa, dia(2026, 3, 1), dia(2026, 3, 31), 1, 2);
    pc().DadosBlocoPC_M();
    pc().DadosBlocoPC_1(dmSped_->CdsEmpresa, dia(2026, 3, 1), dia(2026, 3, 31), 2);
    pc().DadosBlocoPC_9();
    ArquivoLido lido = spedtest::LeArquivoSped(
        spedPC_.Conteudo(), spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
    EXPECT_THAT(lido.problemas, IsEmpty());
    return lido;
  }

  static std::vector<std::string> textos(const ArquivoLido& lido, const std::string& registro) {
    std::vector<std::string> linhas;
    for (const LinhaSped& linha : lido.doRegistro(registro))
      linhas.push_back(spedtest::TextoLinha(linha));
    return linhas;
  }
};

// The sale of 400,00 and the return of 100,00 of it, by incidence (0110's, as config.ini holds it)
// and the product's rates:
// - non-cumulative (1,65 %, 7,6 %): the sale owes 400,00 x 1,65 % = 6,60 and x 7,6 % = 30,40; the
//   return comes in under 50 as a credit of returned sales (NAT_BC_CRED 12) of 100,00 x 1,65 % =
//   1,65 and x 7,6 % = 7,60, which the month's contribution takes in: 4,95 and 22,80 to pay;
// - cumulative (0,65 %, 3 %): the return, 98 without credit, leaves the base: 400,00 - 100,00 =
//   300,00, so 300,00 x 0,65 % = 1,95 and x 3 % = 9,00 to pay;
// - both incidences: the rate says which, the cumulative one at 0,65 % and 3 %, the
//   non-cumulative one at 1,65 % and 7,6 % (its credit's base then all of it non-cumulative).
TEST_F(SpedPcDevolucaoTest, TheReturnIsACreditOrLeavesTheBaseByTheIncidence) {
  using app::IncidenciaPisCofins;
  const struct {
    const char* caso;
    IncidenciaPisCofins incidencia;
    double aliquotaPis, aliquotaCofins;
    const char* itemDevolvido;  // the return's C170 from CST_PIS on
    // The consolidated file's C191 and C195 of the return (customer 21, CFOP 1202).
    const char *c191, *c195;
    std::vector<std::string> m105, m200, m210, m505, m610;
  } casos[] = {
      {"non-cumulative",
       IncidenciaPisCofins::naoCumulativa,
       1.65,
       7.6,
       "50|100,00|1,6500|0,000|0,0000|1,65|50|100,00|7,6000|0,000|0,0000|7,60||",
       "|C191|60701190000104|50|1202|100,00|0,00|100,00|1,6500|0,000|0,0000|1,65||",
       "|C195|60701190000104|50|1202|100,00|0,00|100,00|7,6000|0,000|0,0000|7,60||",
       {"|M105|12|50|100,00||100,00|100,00||||"},
       {"|M200|6,60|1,65|0,00|4,95|0,00|0,00|4,95|0,00|0,00|0,00|0,00|4,95|"},
       {"|M210|01|400,00|400,00|0,00|0,00|400,00|1,6500|||6,60|0,00|0,00|0,00|0,00|6,60|"},
       {"|M505|12|50|100,00||100,00|100,00||||"},
       {"|M610|01|400,00|400,00|0,00|0,00|400,00|7,6000|||30,40|0,00|0,00|0,00|0,00|30,40|"}},
      {"cumulative",
       IncidenciaPisCofins::cumulativa,
       0.65,
       3,
       "98|100,00|0,6500|0,000|0,0000|0,00|98|100,00|3,0000|0,000|0,0000|0,00||",
       "|C191|60701190000104|98|1202|100,00|0,00|100,00|0,6500|0,000|0,0000|0,00||",
       "|C195|60701190000104|98|1202|100,00|0,00|100,00|3,0000|0,000|0,0000|0,00||",
       {},
       {"|M200|0,00|0,00|0,00|0,00|0,00|0,00|0,00|1,95|0,00|0,00|1,95|1,95|"},
       {"|M210|51|400,00|300,00|0,00|0,00|300,00|0,6500|||1,95|0,00|0,00|0,00|0,00|1,95|"},
       {},
       {"|M610|51|400,00|300,00|0,00|0,00|300,00|3,0000|||9,00|0,00|0,00|0,00|0,00|9,00|"}},
      {"both, at the cumulative rates",
       IncidenciaPisCofins::ambas,
       0.65,
       3,
       "98|100,00|0,6500|0,000|0,0000|0,00|98|100,00|3,0000|0,000|0,0000|0,00||",
       "|C191|60701190000104|98|1202|100,00|0,00|100,00|0,6500|0,000|0,0000|0,00||",
       "|C195|60701190000104|98|1202|100,00|0,00|100,00|3,0000|0,000|0,0000|0,00||",
       {},
       {"|M200|0,00|0,00|0,00|0,00|0,00|0,00|0,00|1,95|0,00|0,00|1,95|1,95|"},
       {"|M210|51|400,00|300,00|0,00|0,00|300,00|0,6500|||1,95|0,00|0,00|0,00|0,00|1,95|"},
       {},
       {"|M610|51|400,00|300,00|0,00|0,00|300,00|3,0000|||9,00|0,00|0,00|0,00|0,00|9,00|"}},
      {"both, at the non-cumulative rates",
       IncidenciaPisCofins::ambas,
       1.65,
       7.6,
       "50|100,00|1,6500|0,000|0,0000|1,65|50|100,00|7,6000|0,000|0,0000|7,60||",
       "|C191|60701190000104|50|1202|100,00|0,00|100,00|1,6500|0,000|0,0000|1,65||",
       "|C195|60701190000104|50|1202|100,00|0,00|100,00|7,6000|0,000|0,0000|7,60||",
       {"|M105|12|50|100,00|0,00|100,00|100,00||||"},
       {"|M200|6,60|1,65|0,00|4,95|0,00|0,00|4,95|0,00|0,00|0,00|0,00|4,95|"},
       {"|M210|01|400,00|400,00|0,00|0,00|400,00|1,6500|||6,60|0,00|0,00|0,00|0,00|6,60|"},
       {"|M505|12|50|100,00|0,00|100,00|100,00||||"},
       {"|M610|01|400,00|400,00|0,00|0,00|400,00|7,6000|||30,40|0,00|0,00|0,00|0,00|30,40|"}},
  };
  // The file of the notes one by one (--individual) carries the return's C100/C170; the
  // consolidated one its C190 with the customer's C191/C195 of the same values, so block M is the
  // same in both.
  for (const auto& c : casos) {
    for (const bool individual : {true, false}) {
      SCOPED_TRACE(std::string(c.caso) + (individual ? ", notes one by one" : ", consolidated"));
      exec("delete from pedido_itens");
      exec("delete from pedido");
      spedPC_.LimpaRegistros();
      mesComDevolucao(c.aliquotaPis, c.aliquotaCofins, c.incidencia);
      const ArquivoLido lido = arquivo(static_cast<int>(c.incidencia), individual);
      if (individual) {
        const std::vector<std::string> itens = textos(lido, "C170");
        ASSERT_EQ(itens.size(), 2u);
        EXPECT_THAT(itens[1], StartsWith("|C170|001|100||1,00000|UN|100,00|0,00|1|041|1202|"));
        EXPECT_THAT(itens[1], EndsWith(c.itemDevolvido));
      } else {
        EXPECT_THAT(textos(lido, "C170"), IsEmpty());
        EXPECT_EQ(textos(lido, "C190"),
                  std::vector<std::string>{"|C190|55|01032026|31032026|100|69041000||100,00|"});
        EXPECT_EQ(textos(lido, "C191"), std::vector<std::string>{c.c191});
        EXPECT_EQ(textos(lido, "C195"), std::vector<std::string>{c.c195});
      }
      EXPECT_EQ(textos(lido, "M105"), c.m105);
      EXPECT_EQ(textos(lido, "M200"), c.m200);
      EXPECT_EQ(textos(lido, "M210"), c.m210);
      EXPECT_EQ(textos(lido, "M505"), c.m505);
      EXPECT_EQ(textos(lido, "M610"), c.m610);
    }
  }
}

// A cancelled return took nothing back: neither file counts it, whether the order was flagged
// or only the authority's answer cancelled it. The month's credit stays the one return's:
// 100,00 x 1,65 % = 1,65 and x 7,6 % = 7,60.
TEST_F(SpedPcDevolucaoTest, ACancelledReturnIsLeftOutOfEitherFile) {
  for (const bool individual : {true, false}) {
    SCOPED_TRACE(individual ? "notes one by one" : "consolidated");
    exec("delete from pedido_itens");
    exec("delete from pedido");
    spedPC_.LimpaRegistros();
    mesComDevolucao(1.65, 7.6, app::IncidenciaPisCofins::naoCumulativa);
    notaComUmItem(3, "303", "2026-03-26 10:00", "35260311222333000181550010000003031000003033",
                  "1202", 2, 1.65, 7.6, app::IncidenciaPisCofins::naoCumulativa);
    notaComUmItem(4, "304", "2026-03-27 10:00", "35260311222333000181550010000003041000003049",
                  "1202", 3, 1.65, 7.6, app::IncidenciaPisCofins::naoCumulativa);
    exec("update pedido set cancelado = 'S' where id = 3");
    exec("update pedido set status_nfe = '135' where id = 4");
    const ArquivoLido lido = arquivo(0, individual);
    if (!individual) {
      EXPECT_EQ(textos(lido, "C191"),
                std::vector<std::string>{
                    "|C191|60701190000104|50|1202|100,00|0,00|100,00|1,6500|0,000|0,0000|1,65||"});
    }
    EXPECT_EQ(textos(lido, "M105"),
              std::vector<std::string>{"|M105|12|50|100,00||100,00|100,00||||"});
    EXPECT_EQ(textos(lido, "M505"),
              std::vector<std::string>{"|M505|12|50|100,00||100,00|100,00||||"});
  }
}

// A return to the supplier takes back, in the return's month, the credit its purchase gave. The
// purchase (note 7001, CFOP 1101, CST 50 at 1,65 % and 7,6 %): 5.000 kg at 6,40 = 32.000,00 with
// ICMS 20,5 % = 6.560,00 and IPI 5 % = 1.600,00, which the industry recovers, so no part of its
// cost (IN RFB 2.121/2022); its credit base is the value less the ICMS (art. 3 §2 III of Leis
// 10.637/2002 and 10.833/2003, by Lei 14.592/2023): 25.440,00, a credit of 25.440,00 x 1,65 % =
// 419,76 and x 7,6 % = 1.933,44. The return of 500 kg (note 302, 25/03, CFOP 5201, CST 49, no
// revenue) is a tenth of it: 2.544,00 of base, 2.544,00 x 1,65 % = 41,98 and x 7,6 % = 193,34
// taken back as a reversal (code 06 of table 4.3.8) of the credit's type, M110/M510; what the
// type's credit of the month does not hold raises the non-cumulative contribution, M220/M620,
// since VL_CRED_DISP may not be negative. Each file goes through the consistency reader.
TEST_F(SpedPcDevolucaoTest, AReturnToTheSupplierTakesBackThePurchasesCredit) {
  const std::string ajuste =
      "|06|302|ESTORNO DO CREDITO DA COMPRA NF 7001 DEVOLVIDA AO "
      "FORNECEDOR|25032026|";
  const std::string zeros = "0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|";
  const char* const chaveDaCompra = "35260360701190000104550010000070011000070010";
  const struct {
    const char* caso;
    const char* dataDaCompra;
    const char* cfopDaCompra;
    const char* cstDaCompra;
    double baseIcms, icms, frete, basePisCofins;  // the purchase item's
    const char* cfopDaDevolucao;
    const char* chaveReferenciada;
    bool entradas;                    // the file takes the purchases (--entradas)
    bool outraCompra;                 // a purchase of 1.000,00 of the month, CST 50 without ICMS
    int vendidos;                     // bricks sold in the month at 100,00, CST 01
    int aliquotaZero;                 // of which under CST 06
    std::vector<std::string> blocoM;  // its M100, M110, M200, M210, M220 and COFINS's
    std::vector<std::string> avisos;  // what each warning says, in order
  } casos[] = {
      {"the purchase of the month",
       "2026-03-10 09:00",
       "1101",
       "50",
       32000,
       6560,
       0,
       32000,
       "5201",
       chaveDaCompra,
       true,
       false,
       0,
       0,
       {"|M100|101|0|25440,00|1,6500|||419,76|0,00|41,98|0,00|377,78|1|0,00|377,78|",
        "|M110|0|41,98" + ajuste, "|M200|" + zeros,
        "|M500|101|0|25440,00|7,6000|||1933,44|0,00|193,34|0,00|1740,10|1|0,00|1740,10|",
        "|M510|0|193,34" + ajuste, "|M600|" + zeros},
       {}},
      // Freight of 800,00 in the purchase's cost, its ICMS in the item's: base 32.000,00 +
      // 800,00 - 32.800,00 x 20,5 % (6.724,00) = 26.076,00, credit 430,25 and 1.981,78; the
      // tenth returned 2.607,60 x 1,65 % = 43,03 and x 7,6 % = 198,18.
      {"the purchase's freight in its credit",
       "2026-03-10 09:00",
       "1101",
       "50",
       32800,
       6724,
       800,
       32000,
       "5201",
       chaveDaCompra,
       true,
       false,
       0,
       0,
       {"|M100|101|0|26076,00|1,6500|||430,25|0,00|43,03|0,00|387,22|1|0,00|387,22|",
        "|M110|0|43,03" + ajuste, "|M200|" + zeros,
        "|M500|101|0|26076,00|7,6000|||1981,78|0,00|198,18|0,00|1783,60|1|0,00|1783,60|",
        "|M510|0|198,18" + ajuste, "|M600|" + zeros},
       {}},
      // A reseller (1102) recovers no IPI: it is part of the cost and of the base, 33.600,00 -
      // 6.560,00 = 27.040,00, credit 446,16 and 2.055,04; the tenth 2.704,00 x 1,65 % = 44,62
      // and x 7,6 % = 205,50.
      {"the IPI a reseller does not recover",
       "2026-03-10 09:00",
       "1102",
       "50",
       32000,
       6560,
       0,
       33600,
       "5202",
       chaveDaCompra,
       true,
       false,
       0,
       0,
       {"|M100|101|0|27040,00|1,6500|||446,16|0,00|44,62|0,00|401,54|1|0,00|401,54|",
        "|M110|0|44,62" + ajuste, "|M200|" + zeros,
        "|M500|101|0|27040,00|7,6000|||2055,04|0,00|205,50|0,00|1849,54|1|0,00|1849,54|",
        "|M510|0|205,50" + ajuste, "|M600|" + zeros},
       {}},
      // Credited in February, with no credit in March: the whole reversal raises the sale's
      // contribution of 1.000,00 x 1,65 % = 16,50 to 58,48 and of x 7,6 % = 76,00 to 269,34.
      {"a purchase of the month before",
       "2026-02-10 09:00",
       "1101",
       "50",
       32000,
       6560,
       0,
       32000,
       "5201",
       chaveDaCompra,
       true,
       false,
       10,
       0,
       {"|M200|58,48|0,00|0,00|58,48|0,00|0,00|58,48|0,00|0,00|0,00|0,00|58,48|",
        "|M210|01|1000,00|1000,00|0,00|0,00|1000,00|1,6500|||16,50|41,98|0,00|0,00|0,00|58,48|",
        "|M220|1|41,98" + ajuste,
        "|M600|269,34|0,00|0,00|269,34|0,00|0,00|269,34|0,00|0,00|0,00|0,00|269,34|",
        "|M610|01|1000,00|1000,00|0,00|0,00|1000,00|7,6000|||76,00|193,34|0,00|0,00|0,00|269,34|",
        "|M620|1|193,34" + ajuste},
       {}},
      // March's credit of its own purchase, 16,50 and 76,00, goes to 0; the rest, 41,98 - 16,50
      // = 25,48 and 193,34 - 76,00 = 117,34, raises the contribution.
      {"a reversal beyond the month's credit",
       "2026-02-10 09:00",
       "1101",
       "50",
       32000,
       6560,
       0,
       32000,
       "5201",
       chaveDaCompra,
       true,
       true,
       10,
       0,
       {"|M100|101|0|1000,00|1,6500|||16,50|0,00|16,50|0,00|0,00|0|0,00|0,00|",
        "|M110|0|16,50" + ajuste,
        "|M200|41,98|0,00|0,00|41,98|0,00|0,00|41,98|0,00|0,00|0,00|0,00|41,98|",
        "|M210|01|1000,00|1000,00|0,00|0,00|1000,00|1,6500|||16,50|25,48|0,00|0,00|0,00|41,98|",
        "|M220|1|25,48" + ajuste,
        "|M500|101|0|1000,00|7,6000|||76,00|0,00|76,00|0,00|0,00|0|0,00|0,00|",
        "|M510|0|76,00" + ajuste,
        "|M600|193,34|0,00|0,00|193,34|0,00|0,00|193,34|0,00|0,00|0,00|0,00|193,34|",
        "|M610|01|1000,00|1000,00|0,00|0,00|1000,00|7,6000|||76,00|117,34|0,00|0,00|0,00|193,34|",
        "|M620|1|117,34" + ajuste},
       {}},
      {"no credit nor contribution to take it",
       "2026-02-10 09:00",
       "1101",
       "50",
       32000,
       6560,
       0,
       32000,
       "5201",
       chaveDaCompra,
       true,
       false,
       0,
       0,
       {"|M200|" + zeros, "|M600|" + zeros},
       {"O estorno de R$ 41,98 do crédito de PIS da compra 7001, devolvida ao fornecedor pela "
        "nota 302, não foi escriturado",
        "O estorno de R$ 193,34 do crédito de COFINS da compra 7001, devolvida ao fornecedor pela "
        "nota 302, não foi escriturado"}},
      // CST 53: the credit goes to the taxed revenue (600,00) and the revenue at rate zero
      // (400,00) by their shares: 25.440,00 as 15.264,00 (251,86; 1.160,06) and 10.176,00
      // (167,90; 773,38); the tenth returned as 1.526,40 (25,19; 116,01) and 1.017,60 (16,79;
      // 77,34). The contribution, 600,00 x 1,65 % = 9,90 and x 7,6 % = 45,60, takes the first.
      {"a credit apportioned among revenues",
       "2026-03-10 09:00",
       "1101",
       "53",
       32000,
       6560,
       0,
       32000,
       "5201",
       chaveDaCompra,
       true,
       false,
       10,
       4,
       {"|M100|101|0|15264,00|1,6500|||251,86|0,00|25,19|0,00|226,67|1|9,90|216,77|",
        "|M110|0|25,19" + ajuste,
        "|M100|201|0|10176,00|1,6500|||167,90|0,00|16,79|0,00|151,11|1|0,00|151,11|",
        "|M110|0|16,79" + ajuste,
        "|M200|9,90|9,90|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|",
        "|M210|01|600,00|600,00|0,00|0,00|600,00|1,6500|||9,90|0,00|0,00|0,00|0,00|9,90|",
        "|M500|101|0|15264,00|7,6000|||1160,06|0,00|116,01|0,00|1044,05|1|45,60|998,45|",
        "|M510|0|116,01" + ajuste,
        "|M500|201|0|10176,00|7,6000|||773,38|0,00|77,34|0,00|696,04|1|0,00|696,04|",
        "|M510|0|77,34" + ajuste,
        "|M600|45,60|45,60|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|",
        "|M610|01|600,00|600,00|0,00|0,00|600,00|7,6000|||45,60|0,00|0,00|0,00|0,00|45,60|"},
       {}},
      {"a key no purchase has",
       "2026-03-10 09:00",
       "1101",
       "50",
       32000,
       6560,
       0,
       32000,
       "5201",
       "35260360701190000104550010000070021000070025",
       true,
       false,
       0,
       0,
       {"|M100|101|0|25440,00|1,6500|||419,76|0,00|0,00|0,00|419,76|1|0,00|419,76|",
        "|M200|" + zeros,
        "|M500|101|0|25440,00|7,6000|||1933,44|0,00|0,00|0,00|1933,44|1|0,00|1933,44|",
        "|M600|" + zeros},
       {"O crédito de PIS/COFINS da compra do produto 100 (TIJOLO 6 FUROS), devolvido ao "
        "fornecedor pela nota 302, não foi estornado: a chave referenciada "
        "35260360701190000104550010000070021000070025 não é de uma compra desta empresa gravada "
        "no programa."}},
      // A fixed asset's credit, where the law gives one, is the asset's bookkeeping (F120/F130),
      // not the note's: the file has none to take back.
      {"a fixed asset",
       "2026-03-10 09:00",
       "1551",
       "50",
       32000,
       6560,
       0,
       32000,
       "5553",
       chaveDaCompra,
       true,
       false,
       0,
       0,
       {"|M200|" + zeros, "|M600|" + zeros},
       {"O produto 100 (TIJOLO 6 FUROS), devolvido ao fornecedor pela nota 302, entrou no ativo "
        "imobilizado pela compra 7001"}},
      {"a file without the purchases",
       "2026-03-10 09:00",
       "1101",
       "50",
       32000,
       6560,
       0,
       32000,
       "5201",
       chaveDaCompra,
       false,
       false,
       0,
       0,
       {"|M200|" + zeros, "|M600|" + zeros},
       {"A nota 302 devolve ao fornecedor a compra 7001, mas o arquivo foi gerado sem as notas "
        "de entrada"}},
  };
  const std::set<std::string> registros = {"M100", "M110", "M200", "M210", "M220",
                                           "M500", "M510", "M600", "M610", "M620"};
  for (const auto& c : casos) {
    for (const bool individual : {true, false}) {
      SCOPED_TRACE(std::string(c.caso) + (individual ? ", notes one by one" : ", consolidated"));
      for (const char* tabela :
           {"pedido_nfe_referenciada", "pedido_itens", "pedido", "compras_itens", "compras"})
        exec((std::string("delete from ") + tabela).c_str());
      spedPC_.LimpaRegistros();
      const double valor = 32000 + c.frete;
      exec(
          "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, "
          "id_classificacao, valor, desconto, valor_total, cancelado, idempresa, base_icms, "
          "valor_icms, base_icms_st, valor_icms_st, valor_pis, valor_cofins, valor_ipi, "
          "devolucao, valor_frete, valor_outros, valor_seguro, chave_nfe) values (5, '7001', 21, "
          "?, ?, 1, 32000, 0, ?, 'N', 1, ?, ?, 0, 0, 0, 0, 1600, 'N', ?, 0, 0, ?)",
          {QString::fromUtf8(c.dataDaCompra), QString::fromUtf8(c.dataDaCompra), valor + 1600,
           c.baseIcms, c.icms, c.frete, QString::fromUtf8(chaveDaCompra)});
      exec(
          "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
          "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, aliq_ipi, "
          "base_ipi, valor_ipi, cst_pis, aliq_pis, base_pis, valor_pis, cst_cofins, aliq_cofins, "
          "base_cofins, valor_cofins) values (5, 5, 100, 'TIJOLO 6 FUROS', 5000, 6.4, 32000, "
          "'N', '000', ?, 20.5, ?, ?, 5, 32000, 1600, ?, 1.65, ?, 0, ?, 7.6, ?, 0)",
          {QString::fromUtf8(c.cfopDaCompra), c.baseIcms, c.icms, QString::fromUtf8(c.cstDaCompra),
           c.basePisCofins, QString::fromUtf8(c.cstDaCompra), c.basePisCofins});
      if (c.outraCompra) {
        exec(
            "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, "
            "id_classificacao, valor, desconto, valor_total, cancelado, idempresa, base_icms, "
            "valor_icms, base_icms_st, valor_icms_st, valor_pis, valor_cofins, valor_ipi, "
            "devolucao, valor_frete, valor_outros, valor_seguro) values (6, '7002', 21, "
            "'2026-03-12 09:00', '2026-03-12 00:00', 1, 1000, 0, 1000, 'N', 1, 0, 0, 0, 0, 16.5, "
            "76, 0, 'N', 0, 0, 0)");
        exec(
            "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
            "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, cst_pis, "
            "aliq_pis, base_pis, valor_pis, cst_cofins, aliq_cofins, base_cofins, valor_cofins) "
            "values (6, 6, 100, 'TIJOLO 6 FUROS', 100, 10, 1000, 'N', '041', '1101', 0, 0, 0, "
            "'50', 1.65, 1000, 16.5, '50', 7.6, 1000, 76)");
      }
      if (c.vendidos > c.aliquotaZero)
        notaComUmItem(3, "303", "2026-03-15 10:00", "35260311222333000181550010000003031000003033",
                      "5102", c.vendidos - c.aliquotaZero, 1.65, 7.6,
                      app::IncidenciaPisCofins::naoCumulativa);
      if (c.aliquotaZero > 0) {
        notaComUmItem(4, "304", "2026-03-16 10:00", "35260311222333000181550010000003041000003049",
                      "5102", c.aliquotaZero, 1.65, 7.6, app::IncidenciaPisCofins::naoCumulativa);
        exec(
            "update pedido_itens set cst_pis = '06', aliq_pis = 0, base_pis = 0, valor_pis = 0, "
            "cst_cofins = '06', aliq_cofins = 0, base_cofins = 0, valor_cofins = 0 where id = 4");
      }
      exec(
          "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
          "data_pedido, data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, "
          "modelo, valor, desconto, valor_total, base_icms, valor_icms, valor_ipi, valor_pis, "
          "valor_cofins) values (2, 21, 1, 1, 1, '2026-03-25 10:00', '2026-03-25 10:00', '100', "
          "'N', 'S', '302', '35260311222333000181550010000003021000003028', '55', 3200, 0, 3360, "
          "3200, 656, 160, 0, 0)");
      exec(
          "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
          "desconto, valor_total, cst, cfop, base_icms, valor_icms, valor_ipi, cst_pis, "
          "aliq_pis, base_pis, valor_pis, cst_cofins, aliq_cofins, base_cofins, valor_cofins, "
          "cancelado) values (2, 2, 100, 'TIJOLO 6 FUROS', 500, 6.4, 0, 3200, '000', ?, 3200, "
          "656, 160, '49', 0, 0, 0, '49', 0, 0, 0, 'N')",
          {QString::fromUtf8(c.cfopDaDevolucao)});
      exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (2, ?)",
           {QString::fromUtf8(c.chaveReferenciada)});
      pc().sNotasEntrada = c.entradas;
      const ArquivoLido lido =
          arquivo(static_cast<int>(app::IncidenciaPisCofins::naoCumulativa), individual);
      std::vector<std::string> blocoM;
      for (const std::string& linha : lido.textosDoBloco('M'))
        if (registros.count(linha.substr(1, 4)) != 0) blocoM.push_back(linha);
      // The return is no revenue: its CST 49 reaches no M210.
      EXPECT_EQ(blocoM, c.blocoM);
      std::vector<std::string> avisos;
      for (const QString& aviso : pc().Avisos())
        avisos.push_back(aviso.toStdString());
      ASSERT_EQ(avisos.size(), c.avisos.size());
      for (std::size_t i = 0; i < avisos.size(); ++i)
        EXPECT_THAT(avisos[i], HasSubstr(c.avisos[i]));
      EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(spedPC_.Conteudo()), IsEmpty());
    }
  }
}

}  // namespace
