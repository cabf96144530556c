// Pharmacy-benefit sales in the main data module and the PAF-ECF object: whether an
// authorisation was used, the order made from an authorisation with its reimbursement, and the
// receipt on a bound voucher, on a managerial report, and on the raw text printer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/devices/char_printer.h"
#include "app/devices/pbm_vidalink.h"
#include "app/modules/dm_auxiliar.h"
#include "pos/tests/ecf_fixture.h"

namespace postest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Covers a medicine sale from the authorisation to the paper, in two fixtures. PbmVendaTest fills
// the request held by the auxiliary module, has the data module turn it into rows of pedido and
// pedido_itens, and reads those rows back with SQL. PbmComprovanteTest needs no authorisation: it
// hands a finished text to the PAF-ECF object and checks the printer's command log, or the bytes
// of a file used as a raw printer. Error messages are collected in dialogs_, so an empty list
// there is part of the expected result.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The five numbers are easy to swap: quantity first, then sale price, amount receivable, subsidy
// and reimbursement. The last four become Money here, while the quantity stays a double.
app::TMedicamentos medicamento(const char* ean, double quantidade, double venda, double aReceber,
                               double subsidio, double reembolso) {
  app::TMedicamentos m;
  m.Ean = q(ean);
  m.Qtd_Autorizada = quantidade;
  m.Preco_Venda = fiscal::Money::fromDouble(venda);
  m.Preco_AReceber = fiscal::Money::fromDouble(aReceber);
  m.Valor_Subsidio = fiscal::Money::fromDouble(subsidio);
  m.Valor_Reembolso = fiscal::Money::fromDouble(reembolso);
  return m;
}

class PbmVendaTest : public EcfTest {
 protected:
  void SetUp() override {
    EcfTest::SetUp();
    // The numbering mode is a global shared with other tests, so its old value is kept here for
    // TearDown to put back.
    numeracao_ = app::gNumPedSeq;
    app::gNumPedSeq = q("S");
    app::gEstoqueNegativo = q("S");
    // The config row names client, seller and classification 1 as defaults, which is how an order
    // with no client typed ends up with MARIA DA SILVA. The list prices, 15 and 30, differ from
    // the authorised prices used below, so an order that took its price from produtos would show
    // it.
    for (const char* sql : {
             "insert into contato (id, nome, cnpj_cpf, ativo) values (1, 'MARIA DA SILVA', "
             "'111.444.777-35', 'T')",
             "insert into classificacao (id, descricao, tipo, tipo_movimento, modelo, "
             "apropriar_icms_ap) values (1, 'VENDA', 0, 1, '2D', 'N')",
             "update config set cliente_padrao = 1, vendedor_padrao = 1, classifica_padrao = 1, "
             "formapag_padrao = 1",
             "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, "
             "bens_consumo, prod_componente, unidade, ean13, tributacao, aliquota_icms, "
             "preco_venda) values (1, 'DIPIRONA 500MG', 'T', '30049099', 'N', 'N', 'N', 'CX', "
             "'7891234567895', 1, 0, 15)",
             "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, "
             "bens_consumo, prod_componente, unidade, ean13, tributacao, aliquota_icms, "
             "preco_venda) values (2, 'LOSARTANA 50MG', 'T', '30049099', 'N', 'N', 'N', 'CX', "
             "'7896004703398', 1, 0, 30)",
         }) {
      exec(sql);
    }
    // Dados_Config runs last, once the defaults are in the table and the auxiliary module is
    // attached.
    auxiliar_ = std::make_unique<app::TDmAuxiliar>(database(), dialogs_, pasta_.path());
    dm_->setAuxiliar(*auxiliar_);
    dm_->Dados_Config(1);
  }
  void TearDown() override {
    // The data module was given a reference to the auxiliary one, so it goes first. Left to the
    // destructors the order would be reversed, since members of this class die before those of the
    // base.
    dm_.reset();
    auxiliar_.reset();
    app::gNumPedSeq = numeracao_;
    EcfTest::TearDown();
  }
  // Returned by reference, so that what a test fills in is the very request the auxiliary module
  // holds.
  app::TSolicitacao& solicitacao() { return auxiliar_->PBMVidaLink1->Solicitacao; }
  std::string valor(const QString& sql) { return scalar(sql).trimmed().toStdString(); }

  QString numeracao_;
  std::unique_ptr<app::TDmAuxiliar> auxiliar_;
};

TEST_F(PbmVendaTest, AnAuthorisationIsUsedWhenAnOrderCarriesItAsTyped) {
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
      "nautoriza_vidalink) values (9, 1, 1, 1, 1, '000000098765')");
  // The number is compared as text: the leading zeros count, so 98765 is not the same
  // authorisation. In the last check the quotes belong to the value sought; if they ended the SQL
  // string, the condition would hold for the stored order and the answer would be true.
  EXPECT_TRUE(dm_->VerificaAutorizacao(q("000000098765")));
  EXPECT_FALSE(dm_->VerificaAutorizacao(q("98765")));
  EXPECT_FALSE(dm_->VerificaAutorizacao(q("0' or '1'='1")));
}

TEST_F(PbmVendaTest, AnAuthorisationBecomesAnOrderOfItsMedicines) {
  solicitacao().Autorizacao = q("000000098765");
  // 12.34 x 3 is 37.02 (a binary product just below it must not be cut to 37.01).
  solicitacao().Add() = medicamento("7891234567895", 3, 12.34, 2, 1.5, 4);
  solicitacao().Add() = medicamento("7896004703398", 1, 25.5, 0, 0, 10);
  const int id = dm_->RegistraCupomAutorizaaco();
  // The queries below are built on this id, so the test stops here if no order was made.
  ASSERT_GT(id, 0);
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  // 37.02 + 25.50 = 62.52, with no discount between valor and valor_total.
  EXPECT_EQ(valor(QStringLiteral("select cast(valor as numeric(18,2)) || ' ' || "
                                 "cast(valor_total as numeric(18,2)) || ' ' || "
                                 "nautoriza_vidalink || ' ' || idcliente || ' ' || cliente "
                                 "from pedido where id = %1")
                      .arg(id)),
            "62.52 62.52 000000098765 1 MARIA DA SILVA");
  // The valor_subsidio column holds the receivable and the subsidy together: 2 + 1.5 = 3.50 for
  // the first medicine. The inner select sorts by num_item because list() joins the rows as they
  // come.
  EXPECT_EQ(valor(QStringLiteral("select list(idproduto || ':' || cast(quantidade as "
                                 "numeric(18,0)) || ':' || cast(valor as numeric(18,2)) || ':' || "
                                 "cast(valor_total as numeric(18,2)) || ':' || "
                                 "cast(valor_reenbolso as numeric(18,2)) || ':' || "
                                 "cast(valor_subsidio as numeric(18,2)) || ':' || cancelado, ' ') "
                                 "from (select * from pedido_itens where idpedido = %1 order by "
                                 "num_item)")
                      .arg(id)),
            "1:3:12.34:37.02:4.00:3.50:N 2:1:25.50:25.50:10.00:0.00:N");
  // (4 + 3.5) x 3 + (10 + 0) x 1.
  EXPECT_DOUBLE_EQ(dm_->RetornaReembolsoVidaLink(id), 32.5);
  // An order that does not exist gives zero, not an error.
  EXPECT_EQ(dm_->RetornaReembolsoVidaLink(id + 1), 0);
  // The order just made now counts as the use of its authorisation.
  EXPECT_TRUE(dm_->VerificaAutorizacao(q("000000098765")));
}

TEST_F(PbmVendaTest, AMedicineThatIsNoProductLeavesNoOrder) {
  solicitacao().Autorizacao = q("000000098765");
  // The first medicine is a registered product and the second is not, so the zero counts below
  // show that an order is all or nothing: the good item is not kept either.
  solicitacao().Add() = medicamento("7891234567895", 1, 10, 0, 0, 0);
  solicitacao().Add() = medicamento("7890000000000", 1, 10, 0, 0, 0);
  EXPECT_EQ(dm_->RegistraCupomAutorizaaco(), 0);
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q("Produto não cadastrado: EAN 7890000000000")));
  EXPECT_EQ(valor(q("select count(*) from pedido")), "0");
  EXPECT_EQ(valor(q("select count(*) from pedido_itens")), "0");
}

class PbmComprovanteTest : public EcfTest {
 protected:
  void SetUp() override {
    EcfTest::SetUp();
    abreImpressora();
  }
  // A coupon of 10.00 paid by card; its COO.
  std::string cupomPago() {
    // The printer's own sequence: open, sell, subtotal, pay, close. The card payment matters
    // because the voucher is later opened for the same coupon, payment name and amount.
    ecf().AbreCupom("", "", "");
    ecf().VendeItem("1", "ITEM", "FF", 1, 10, 0, "UN", "$", "D", 0);
    ecf().SubtotalizaCupom(0, "");
    ecf().EfetuaPagamento("Cartao", 10, "", true, 0);
    ecf().FechaCupom("", 0);
    std::string coo = ecf().NumCupom();
    // Clears the log, so that registro() starts with the first command of the call under test.
    ecf().LimpaComandos();
    return coo;
  }
};

TEST_F(PbmComprovanteTest, TheReceiptGoesOnAVoucherBoundToTheCoupon) {
  const std::string coo = cupomPago();
  paf_->EmiteGerencialVidaLink(q("LINHA 1\r\nLINHA 2"), QString::fromStdString(coo), q("Cartao"),
                               10);
  EXPECT_THAT(registro(), Contains("AbreCupomVinculado|" + coo + "|Cartao|10.00"));
  // The log writes line breaks as visible \r\n, hence the doubled backslashes. The text was passed
  // without a final break and gains one.
  EXPECT_THAT(registro(), Contains("LinhaRelatorioGerencial|LINHA 1\\r\\nLINHA 2\\r\\n"));
  EXPECT_THAT(registro(), Contains("FechaRelatorio"));
  // The report has been closed and the printer can take a new coupon.
  EXPECT_EQ(ecf().Estado(), app::estLivre);
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

TEST_F(PbmComprovanteTest, AVoucherThatDoesNotOpenGivesAManagerialReport) {
  cupomPago();
  // The coupon's real COO is ignored on purpose: 999 belongs to no coupon, so the printer refuses
  // the voucher.
  paf_->EmiteGerencialVidaLink(q("LINHA 1"), q("999"), q("Cartao"), 10);
  ASSERT_GE(registro().size(), 2u);
  EXPECT_EQ(registro()[0], "AbreCupomVinculado|999|Cartao|10.00");  // refused: no such coupon
  EXPECT_THAT(registro(), Contains("AbreRelatorioGerencial|0"));
  EXPECT_THAT(registro(), Contains("LinhaRelatorioGerencial|LINHA 1\\r\\n"));
  // The fallback also records its document: a single row, marked RG.
  EXPECT_EQ(scalar(q("select list(sigla) from controledocecf")), q("RG"));
  EXPECT_THAT(dialogs_.texts(), IsEmpty());

  // Neither opens: the failure is told and nothing is printed.
  ecf().LimpaComandos();
  // With 999 the voucher is refused again, and this makes the report fail too. The log was cleared
  // just before, so the lines printed by the first half cannot satisfy or spoil the last check.
  ecf().FalharNaProxima("AbreRelatorioGerencial", "Sem papel");
  paf_->EmiteGerencialVidaLink(q("LINHA 1"), q("999"), q("Cartao"), 10);
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q("Erro ao comunicar com a impressora!!!")));
  EXPECT_THAT(registro(), ::testing::Not(Contains(::testing::StartsWith("LinhaRelatorio"))));
}

TEST_F(PbmComprovanteTest, TheRawPrinterGetsTheTitleAndTheText) {
  app::RawFileSink arquivo(pasta_ / "comprovante.prn");
  paf_->ConectarImpressoraTexto(arquivo);
  paf_->EmiteGerencialVidaLinkNFCe(q("a\r\nb\r\nc"), q("1"), q("Cartao"), 10);
  const std::string bytes = testsupport::readFile(pasta_ / "comprovante.prn");
  // The title sits in a row of 14 + 9 + 21 = 44 characters, after the ESC @ reset. The text
  // follows with a closing line break, and a form feed ends the job.
  EXPECT_EQ(bytes, "\x1b@" + std::string(14, ' ') + "CUPOM PBM" + std::string(21, ' ') +
                       "a\r\nb\r\nc\r\n\x0c");
  // Nothing goes to the fiscal printer on this path.
  EXPECT_THAT(registro(), IsEmpty());

  // A device that cannot take the job is passed over.
  app::RawFileSink invalido("/nao/existe/comprovante.prn");
  paf_->ConectarImpressoraTexto(invalido);
  paf_->EmiteGerencialVidaLinkNFCe(q("a"), q("1"), q("Cartao"), 10);
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

}  // namespace
}  // namespace postest
