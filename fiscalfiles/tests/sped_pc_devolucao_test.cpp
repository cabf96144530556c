// The EFD-Contribuições of a month in which a customer returns part of a sale, under each
// incidence of PIS and COFINS: the return's entry carries the situation the item rule gives it,
// a credit of the non-cumulative incidence, or a value that leaves the cumulative base.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/pis_cofins_do_item.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/tests/sped_fixture.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::EndsWith;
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

  // Blocks 0, C (notes one by one, or consolidated), M and 9 under `incidencia` (0110's).
  ArquivoLido arquivo(int incidencia, bool individual) {
    pc().sEscrituracaoIndividual = individual;
    pc().DadosBlocoPC_0(dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                        dia(2026, 3, 31), 5, fiscalfiles::kSemSituacaoEspecial, 0, 0, QString(),
                        QStringLiteral("1"), incidencia, 0, 0, 2);
    pc().DadosBlocoPC_C(dmSped_->CdsEmpresa, dia(2026, 3, 1), dia(2026, 3, 31), 1, 2, false);
    pc().DadosBlocoPC_M();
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

// A return to the supplier takes back the credit its purchase gave. The purchase (note 7001,
// 10/03, CFOP 1101, CST 50): 5.000 kg at 6,40 = 32.000,00, ICMS 20,5 % = 6.560,00, IPI 5 %
// recoverable; its credit base is the value less the ICMS (art. 3 par. 2 III of Leis 10.637/2002
// and 10.833/2003, by Lei 14.592/2023): 25.440,00, so 25.440,00 x 1,65 % = 419,76 and x 7,6 % =
// 1.933,44. The return of 500 kg (note 302, 25/03, CFOP 5201, CST 49, no revenue) carries
// 3.200,00 with ICMS 656,00: its share of the base 2.544,00 comes back as a reversal (code 06 of
// table 4.3.8) of 2.544,00 x 1,65 % = 41,98 and x 7,6 % = 193,34, which leaves 377,78 and
// 1.740,10 of credit. A return of a purchase the month's credits do not hold takes nothing back.
TEST_F(SpedPcDevolucaoTest, AReturnToTheSupplierTakesBackThePurchasesCredit) {
  const auto mes = [&](const char* chaveReferenciada) {
    exec("delete from pedido_nfe_referenciada");
    exec("delete from pedido_itens");
    exec("delete from pedido");
    exec("delete from compras_itens");
    exec("delete from compras");
    spedPC_.LimpaRegistros();
    exec(
        "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, "
        "id_classificacao, valor, desconto, valor_total, cancelado, idempresa, base_icms, "
        "valor_icms, base_icms_st, valor_icms_st, valor_pis, valor_cofins, valor_ipi, devolucao, "
        "valor_frete, valor_outros, valor_seguro, chave_nfe) values (5, '7001', 21, "
        "'2026-03-10 09:00', '2026-03-10 00:00', 1, 32000, 0, 33600, 'N', 1, 32000, 6560, 0, 0, "
        "0, 0, 1600, 'N', 0, 0, 0, '35260360701190000104550010000070011000070010')");
    exec(
        "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, aliq_ipi, base_ipi, "
        "valor_ipi, cst_pis, aliq_pis, base_pis, valor_pis, cst_cofins, aliq_cofins, base_cofins, "
        "valor_cofins) values (5, 5, 100, 'TIJOLO 6 FUROS', 5000, 6.4, 32000, 'N', '000', '1101', "
        "20.5, 32000, 6560, 5, 32000, 1600, '50', 1.65, 32000, 419.76, '50', 7.6, 32000, "
        "1933.44)");
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "data_pedido, data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, "
        "modelo, valor, desconto, valor_total, base_icms, valor_icms, valor_ipi, valor_pis, "
        "valor_cofins) values (2, 21, 1, 1, 1, '2026-03-25 10:00', '2026-03-25 10:00', '100', "
        "'N', 'S', '302', '35260311222333000181550010000003021000003028', '55', 3200, 0, 3360, "
        "3200, 656, 160, 0, 0)");
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "desconto, valor_total, cst, cfop, base_icms, valor_icms, valor_ipi, cst_pis, aliq_pis, "
        "base_pis, valor_pis, cst_cofins, aliq_cofins, base_cofins, valor_cofins, cancelado) "
        "values (2, 2, 100, 'TIJOLO 6 FUROS', 500, 6.4, 0, 3200, '000', '5201', 3200, 656, 160, "
        "'49', 0, 0, 0, '49', 0, 0, 0, 'N')");
    exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (2, ?)",
         {QString::fromUtf8(chaveReferenciada)});
  };
  const struct {
    const char* caso;
    const char* chave;  // the purchase the return references
    std::vector<std::string> m100, m110, m500, m510;
  } casos[] = {
      {"the month's purchase",
       "35260360701190000104550010000070011000070010",
       {"|M100|101|0|25440,00|1,6500|||419,76|0,00|41,98|0,00|377,78|1|0,00|377,78|"},
       {"|M110|0|41,98|06|302|ESTORNO DO CREDITO DA COMPRA DEVOLVIDA AO FORNECEDOR|25032026|"},
       {"|M500|101|0|25440,00|7,6000|||1933,44|0,00|193,34|0,00|1740,10|1|0,00|1740,10|"},
       {"|M510|0|193,34|06|302|ESTORNO DO CREDITO DA COMPRA DEVOLVIDA AO FORNECEDOR|25032026|"}},
      {"a key no purchase has",
       "35260360701190000104550010000070021000070025",
       {"|M100|101|0|25440,00|1,6500|||419,76|0,00|0,00|0,00|419,76|1|0,00|419,76|"},
       {},
       {"|M500|101|0|25440,00|7,6000|||1933,44|0,00|0,00|0,00|1933,44|1|0,00|1933,44|"},
       {}},
  };
  pc().sNotasEntrada = true;
  for (const auto& c : casos) {
    for (const bool individual : {true, false}) {
      SCOPED_TRACE(std::string(c.caso) + (individual ? ", notes one by one" : ", consolidated"));
      mes(c.chave);
      const ArquivoLido lido =
          arquivo(static_cast<int>(app::IncidenciaPisCofins::naoCumulativa), individual);
      EXPECT_EQ(textos(lido, "M100"), c.m100);
      EXPECT_EQ(textos(lido, "M110"), c.m110);
      EXPECT_EQ(textos(lido, "M500"), c.m500);
      EXPECT_EQ(textos(lido, "M510"), c.m510);
      // No revenue: the return is left out of the contribution.
      EXPECT_THAT(textos(lido, "M210"), IsEmpty());
    }
  }
}

}  // namespace
