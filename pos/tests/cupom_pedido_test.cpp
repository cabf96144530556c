// The fiscal coupon of an order in the main data module: opening it (the plain order, the PAF-ECF
// checks, a report left open, the printer's refusal, an order that cannot be stamped), adding a
// product as an item with its discount or surcharge, the product check, the order's totals and
// the order tickets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <string>
#include <vector>

#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/tests/periferia_fixture.h"
#include "pos/tests/ecf_fixture.h"

namespace postest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Fixture for the coupon tests: order 1 and its items are loaded into dm_ with the printer open.
// The tests call dm_ and then compare three records of what happened: the printer's command log
// (registro), the message boxes (dialogs_) and the rows read back with scalar.
class CupomPedido : public EcfTest {
 protected:
  void SetUp() override {
    EcfTest::SetUp();
    // The rows have to exist before Dados_Pedido and Dados_PedidoItens below load order 1 from
    // them.
    for (const char* sql : apptest::kPedidoPeriferia)
      exec(sql);
    // Generated item ids start at 100, clear of the low ids inserted by hand (the totals test uses
    // 4 and 5), so the highest id in the table is the item just added.
    exec("alter sequence pedido_itens_id restart with 100");
    // A global setting, put back to "S" for each test because the save-failure test changes it to
    // "N" to have an item refused for lack of stock.
    app::gEstoqueNegativo = QStringLiteral("S");
    abreImpressora();
    ASSERT_TRUE(dm_->Dados_Pedido(1));
    ASSERT_TRUE(dm_->Dados_PedidoItens(1));
  }
  // IncluirCupomExecute's answer, "EAbort" when it aborted, and the message it left.
  std::string inclui(bool pDAV, bool pPV, QString* mensagem = nullptr) {
    QString texto;
    std::string resposta;
    try {
      resposta = dm_->IncluirCupomExecute(texto, pDAV, pPV) ? "true" : "false";
    } catch (const app::EAbort&) {
      // EAbort alone becomes an answer; another exception leaves the helper and fails the test.
      resposta = "EAbort";
    }
    // Copied after the try block, so the message is handed over on an abort too.
    if (mensagem != nullptr) *mensagem = texto;
    return resposta;
  }
  // The argument is pasted into the select as SQL, so it may be a whole expression such as
  // coalesce(coo, 0). The value comes from the table, not from the dataset in memory, and is
  // trimmed so that a padded column compares equal.
  QString coluna(const char* coluna) {
    return scalar(QStringLiteral("select %1 from pedido where id = 1").arg(QLatin1String(coluna)))
        .trimmed();
  }
};

// With neither pDAV nor pPV set the call only asks for the printer's state: it answers true on a
// free printer and false, with a message, when a coupon is already open. Neither call registers a
// document.
TEST_F(CupomPedido, APlainOrderOpensNoCouponButNeverBesideAnOpenOne) {
  EXPECT_EQ(inclui(false, false), "true");
  EXPECT_THAT(registro(), ElementsAre("Estado"));
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  EXPECT_EQ(coluna("coalesce(coo, 0)"), QStringLiteral("0"));

  ecf().AbreCupom("", "", "");
  // Drops the AbreCupom sent directly by the test, so the log below holds just what
  // IncluirCupomExecute sends.
  ecf().LimpaComandos();
  EXPECT_EQ(inclui(false, false), "false");
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(QStringLiteral("Verifique a existencia de cupom fiscal em aberto!")));
  EXPECT_THAT(registro(), ElementsAre("Estado"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from controledocecf")), QStringLiteral("0"));
}

// A refused PAF-ECF check leaves by EAbort after one message box, before the command that opens
// the coupon is sent.
TEST_F(CupomPedido, RefusedChecksAbortWithTheirMessage) {
  configura(2, "OUTRA", "0,00");
  EXPECT_EQ(inclui(false, true), "EAbort");
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, QStringLiteral("Serial do ECF não confere. Verifique!"));
  EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::none);
  // The same 2 that was given to configura.
  EXPECT_EQ(paf_->sControleECFAtivo, 2);
  EXPECT_THAT(registro(), Not(Contains("AbreCupom|||")));
}

// The first call meets the open report, closes it, registers it as RG and answers false instead of
// aborting. That leaves the printer free, so the same call repeated opens the coupon and adds RV.
TEST_F(CupomPedido, AReportLeftOpenIsClosedAndTheCouponRefusedOnce) {
  // Opened straight on the printer, so the RG document found later can only have been registered
  // by the refused call.
  ecf().AbreRelatorioGerencial(0);
  EXPECT_EQ(inclui(false, true), "false");
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(QStringLiteral("Impressora já esta em estado de venda. Verifique!")));
  EXPECT_EQ(scalar(QStringLiteral("select list(sigla) from controledocecf")), QStringLiteral("RG"));
  EXPECT_EQ(ecf().Estado(), app::estLivre);
  EXPECT_EQ(inclui(false, true), "true");
  EXPECT_EQ(scalar(QStringLiteral("select list(sigla) from controledocecf")),
            QStringLiteral("RG,RV"));
}

// The printer's failure gives two different texts: a general one returned through the message
// parameter and a more specific one in the box. Neither a document nor a COO may be left behind.
TEST_F(CupomPedido, APrinterThatDoesNotOpenTheCouponAborts) {
  ecf().FalharNaProxima("AbreCupom", "Sem papel");
  QString mensagem;
  EXPECT_EQ(inclui(false, true, &mensagem), "EAbort");
  EXPECT_EQ(mensagem, QStringLiteral("Erro ao comunicar com o ECF!"));
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(QStringLiteral("Erro ao abrir cupom fiscal. Verifique o ECF!")));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from controledocecf")), QStringLiteral("0"));
  EXPECT_EQ(coluna("coalesce(coo, 0)"), QStringLiteral("0"));
}

// Here the printer succeeds and the database fails: the coupon is open on paper but its number
// cannot be written to the order. The call has to undo the printer's side with a cancellation and
// answer false, or a coupon would stay open with no order pointing to it.
TEST_F(CupomPedido, AnOrderThatCannotCarryTheCouponHasItCancelled) {
  exec("create exception e_pedido_travado 'Pedido travado'");
  // The trigger refuses just the updates that leave a COO above 0, which is the stamping itself;
  // other updates of the order still pass.
  exec(
      "create trigger tr_pedido_travado for pedido before update as begin "
      "if (new.coo > 0) then exception e_pedido_travado; end");
  EXPECT_EQ(inclui(false, true), "false");
  EXPECT_THAT(dialogs_.texts(), Contains(testing::Property(&QString::toStdString,
                                                           testing::HasSubstr("Pedido travado"))));
  // Calling back() on an empty vector is undefined, so an empty log has to stop the test here.
  ASSERT_FALSE(registro().empty());
  // The cancellation must be the last command; something sent after it could change the state
  // checked below.
  EXPECT_EQ(registro().back(), "CancelaCupom|0");
  EXPECT_EQ(ecf().Estado(), app::estLivre);
  EXPECT_EQ(coluna("coalesce(coo, 0)"), QStringLiteral("0"));
}

// Opens a coupon per case and follows the consumer to three places: the opening command, the
// order's columns and the global gClienteCupom. The unknown consumer, with id 99 and a CPF of
// punctuation only, gives an opening without consumer data, and the order keeps its own client.
TEST_F(CupomPedido, TheOpenedCouponStampsTheOrder) {
  const struct {
    const char* name;
    bool pDAV;
    int idCliente;
    const char* cpf;
    const char* abertura;
    const char* dav;
    const char* cliente;  // the order's consumer afterwards
  } casos[] = {
      {"a pre-sale of a known consumer", false, 1, "111.444.777-35",
       "AbreCupom|111.444.777-35|JOSE DA SILVA|AV PAULISTA,1000-BELA VISTA", "N",
       "1 JOSE DA SILVA 111.444.777-35 AV PAULISTA"},
      {"a DAV of an unknown consumer", true, 99, " .-/ ", "AbreCupom|||", "S",
       "1 ANTES  AV PAULISTA"},
  };
  // Expected COO of the case: 1, then 2. Cancelling the coupon between the cases does not use up a
  // number.
  int coo = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // Puts back the client columns written by the first case, so that JOSE DA SILVA cannot show up
    // in the second as a leftover.
    exec("update pedido set idcliente = 1, cliente = 'ANTES', cnpjcpf = '' where id = 1");
    // The dataset has to be reloaded because the update above went around it.
    ASSERT_TRUE(dm_->Dados_Pedido(1));
    app::gClienteCupom = app::TClienteCupom();
    app::gClienteCupom.ID = c.idCliente;
    app::gClienteCupom.Cliente = QStringLiteral("JOSE DA SILVA");
    app::gClienteCupom.Endereco = QStringLiteral("AV PAULISTA");
    app::gClienteCupom.Numero = QStringLiteral("1000");
    app::gClienteCupom.Bairro = QStringLiteral("BELA VISTA");
    app::gClienteCupom.CPF = QString::fromUtf8(c.cpf);
    ecf().LimpaComandos();
    // Exactly one of the two flags is set: pPV is the opposite of pDAV.
    ASSERT_EQ(inclui(c.pDAV, !c.pDAV), "true");
    coo += 1;
    EXPECT_THAT(registro(), Contains(c.abertura));
    // Both %1 marks take the same number, so COO and CCF are expected to advance together, while
    // GNF stays 0. The second case gives "2 2 0 007 EMISSOR0000000000001".
    EXPECT_EQ(coluna("coo || ' ' || ccf || ' ' || gnf || ' ' || caixa || ' ' || numserieecf"),
              QStringLiteral("%1 %1 0 007 EMISSOR0000000000001").arg(coo));
    EXPECT_EQ(coluna("'' || cast(data_entrega as date)"), QStringLiteral("2024-03-15"));
    EXPECT_EQ(coluna("'' || cast(hora_entrega as time)"), QStringLiteral("10:32:05.0000"));
    EXPECT_EQ(coluna("dav"), QString::fromUtf8(c.dav));
    EXPECT_EQ(coluna("idcliente || ' ' || cliente || ' ' || cnpjcpf || ' ' || end_entrega"),
              QString::fromUtf8(c.cliente));
    // The coupon's document, a second before the printer's clock at its opening.
    EXPECT_EQ(scalar(QStringLiteral("select sigla || ' ' || coo || ' ' || caixa || ' ' || hora "
                                    "from controledocecf where coo = %1")
                         .arg(coo)),
              QStringLiteral("RV %1 007 10:32:04.0000").arg(coo));
    // Close it for the next case.
    ASSERT_TRUE(paf_->CancelaCupomECF());
  }
  // The global was rebuilt for the last case with a CPF of punctuation only, so these eleven ones
  // were put there by the call. The printer got an empty CPF and the order a blank one all the
  // same.
  EXPECT_EQ(app::gClienteCupom.CPF, QStringLiteral("11111111111"));  // kept for the caller
}

// Sells two units per case. With porUnidade the discount and surcharge go into the unit price and
// the item's own columns stay 0: 10 + 3 - 1 = 12, total 24. Without it they are amounts of the
// whole item: 2 x 10 - 1 + 0.5 = 19.50.
TEST_F(CupomPedido, AnItemTakesItsDiscountOrSurchargeAsAmounts) {
  const struct {
    const char* name;
    double preco, acrescimo, desconto;
    // With percentual the two values are percents of one unit's price, not of the total: 10
    // percent of 10 is 1.00 and 5 percent is 0.50, although two units cost 20.
    bool percentual, porUnidade;
    bool aceito;
    // The decimals are cut, not rounded: 10.339 becomes 10.33, twice that is 20.66, and a discount
    // of 0.009 becomes 0.00. Refused cases leave this empty because no item is read back.
    const char* item;  // VALOR DESCONTO ACRESCIMO VALOR_TOTAL of the new item
  } casos[] = {
      {"a discount per unit", 10, 0, 1, false, true, true, "9.00 0.00 0.00 18.00"},
      {"a net surcharge per unit", 10, 3, 1, false, true, true, "12.00 0.00 0.00 24.00"},
      {"amounts on the item", 10, 0.5, 1, false, false, true, "10.00 1.00 0.50 19.50"},
      {"percents of the price", 10, 5, 10, true, false, true, "10.00 1.00 0.50 19.50"},
      {"the price cut to the decimals", 10.339, 0, 0.009, false, false, true,
       "10.33 0.00 0.00 20.66"},
      {"a discount equal to the price", 10, 0, 10, false, false, false, ""},
      {"a discount of 100 percent", 10, 0, 100, true, false, false, ""},
      {"no price and no discount", 0, 0, 0, false, false, false, ""},
  };
  app::DataSetTriplet produto(database(), QStringLiteral("select * from produtos where id = 1"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // The price is changed in the table, so the product's dataset must be reopened before it is
    // passed on.
    database().execute(QStringLiteral("update produtos set preco_venda = ? where id = 1"),
                       {c.preco});
    produto.reopen();
    const QString antes = scalar(QStringLiteral("select count(*) from pedido_itens"));
    // Accepted items stay on the order and the boxes pile up from case to case, so the counts are
    // taken anew before each call.
    const int linhas = dm_->CdsPedidoItens.recordCount();
    const std::size_t caixas = dialogs_.texts().size();
    EXPECT_EQ(
        dm_->InsereItemCupom(2, c.acrescimo, c.desconto, c.percentual, c.porUnidade, produto.Cds),
        c.aceito);
    // The discount must be strictly below the price. A discount of 10 on a price of 10 is refused
    // even though two units cost 20, and a price of 0 with a discount of 0 fails as well, since 0
    // is not less than 0.
    if (!c.aceito) {
      EXPECT_EQ(dialogs_.texts().size(), caixas + 1);
      EXPECT_EQ(dialogs_.texts().back(),
                QStringLiteral("O desconto deve ser menor que o preço total!"));
      EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido_itens")), antes);
      // The refusal may not leave a half-filled row in the dataset in memory either.
      EXPECT_EQ(dm_->CdsPedidoItens.recordCount(), linhas);
      continue;
    }
    EXPECT_EQ(dm_->CdsPedidoItens.recordCount(), linhas + 1);
    // The casts fix two decimals, so the four amounts can be compared as one text.
    EXPECT_EQ(scalar(QStringLiteral(
                  "select cast(valor as numeric(18,2)) || ' ' || cast(desconto as numeric(18,2)) "
                  "|| ' ' || cast(acrescimo as numeric(18,2)) || ' ' || "
                  "cast(valor_total as numeric(18,2)) from pedido_itens "
                  "where id = (select max(id) from pedido_itens)")),
              QString::fromUtf8(c.item));
  }
}

TEST_F(CupomPedido, AnItemThatCannotBeSavedLeavesNothing) {
  app::gEstoqueNegativo = QStringLiteral("N");  // no stock for the product
  // With a price of 10 and no discount the discount check passes, so the refusal comes from saving
  // the item.
  exec("update produtos set preco_venda = 10 where id = 1");
  app::DataSetTriplet produto(database(), QStringLiteral("select * from produtos where id = 1"));
  produto.reopen();
  const int linhas = dm_->CdsPedidoItens.recordCount();
  EXPECT_FALSE(dm_->InsereItemCupom(2, 0, 0, false, false, produto.Cds));
  EXPECT_EQ(dm_->CdsPedidoItens.recordCount(), linhas);
  // Back to browsing: the appended row has been given up and is not still being edited.
  EXPECT_EQ(dm_->CdsPedidoItens.state(), app::TDataSetState::dsBrowse);
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido_itens")), QStringLiteral("3"));
}

// A fuelling sale writes to three tables: the item, the fuelling's status and the order's flag.
// The test first makes the flag fail and expects nothing to remain, then removes the obstacle and
// sells the same fuelling again.
TEST_F(CupomPedido, AFuellingIsPutOnOneItemWithItsStatusAndTheOrdersFlagInOneTransaction) {
  exec(
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, unidade, ean13, tributacao, aliquota_icms, preco_venda, combustivel) "
      "values (3, 'GASOLINA COMUM', 'T', '27101259', 'N', 'N', 'N', 'LT', '7890000000003', 1, 0, "
      "5.1, 'S')");
  // Tank, pump and nozzle are tied together by id; the nozzle's number 01 is the one the fuelling
  // row refers to.
  exec("insert into tanques_abastec (id, tanque_numero, id_produto) values (1, 1, 3)");
  exec("insert into bombas_abastec (id, bomba_numero) values (1, 1)");
  exec(
      "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante) values "
      "(1, 1, 1, '01', 1020)");
  exec(
      "insert into abastecimentos (id, num_bico, encerrante, litros, preco_unit, valor_total, "
      "status_abastec, remanecente, idproduto) values (1, '01', 1020, 20, 5.1, 102, 1, 'N', 3)");
  const app::DefaultPafMoneySettings dinheiro;
  app::TDmProdutos produtos(database(), dialogs_, dinheiro, relogio_);
  dm_->setProdutos(produtos.CdsProdutos);
  app::TDmPosto posto(database(), dialogs_, *dm_, produtos, pasta_.path(), relogio_);
  posto.setFiscalECF(&ecf());
  dm_->setPosto(posto);
  // The open coupon gives the order COO 1, which the fuelling is expected to carry after the sale.
  ASSERT_EQ(inclui(false, true), "true");  // the coupon of the order is open
  app::DataSetTriplet combustivel(database(),
                                  QStringLiteral("select * from produtos where id = 3"));
  combustivel.reopen();
  // The fuelling as held in memory, with the same figures as row 1 of abastecimentos: 20 litres at
  // 5.10 make 102.
  const auto abastecimento = [] {
    app::TAbastecimento a;
    a.ID = 1;
    a.Num_Bico = QStringLiteral("01");
    a.Encerrante = 1020;
    a.Litros = 20;
    a.Preco_Unit = 5.1;
    a.Valor_Total = 102;
    a.ID_Bico = 1;
    a.ID_Bomba = 1;
    a.ID_Tanque = 1;
    return a;
  };
  // Joins the fuelling's status, its coupon number, the order's flag and the number of items tied
  // to the fuelling. An empty flag shows as two blanks in a row, as in "1 0  0".
  const auto situacao = [&] {
    return scalar(QStringLiteral(
                      "select a.status_abastec || ' ' || coalesce(a.coo_cupom, 0) || ' ' || "
                      "coalesce(trim(p.abastecimento), '') || ' ' || (select count(*) from "
                      "pedido_itens i "
                      "where i.id_abastecimento = 1) from abastecimentos a, pedido p "
                      "where a.id = 1 and p.id = 1"))
        .toStdString();
  };

  // The order cannot take its fuelling flag: neither the item nor the fuelling's status stays.
  exec("create exception e_pedido_travado 'Pedido travado'");
  // Just the update that sets the flag is refused. An item or a status saved outside its
  // transaction would therefore show up in situacao.
  exec(
      "create trigger tr_pedido_travado for pedido before update as begin "
      "if (new.abastecimento = 'S') then exception e_pedido_travado; end");
  app::gAbastecimento = abastecimento();
  const int linhas = dm_->CdsPedidoItens.recordCount();
  EXPECT_FALSE(dm_->InsereItemCupom(20, 0, 0, false, false, combustivel.Cds));
  EXPECT_EQ(situacao(), "1 0  0");  // no flag on the order
  EXPECT_EQ(dm_->CdsPedidoItens.recordCount(), linhas);
  EXPECT_EQ(app::gAbastecimento.ID, 1);  // still to be put on an item

  exec("drop trigger tr_pedido_travado");
  // gAbastecimento is not filled again: the retry works because the failed call left it as it was.
  EXPECT_TRUE(dm_->InsereItemCupom(20, 0, 0, false, false, combustivel.Cds));
  // Status 4, COO 1, flag S and one item.
  EXPECT_EQ(situacao(), "4 1 S 1");
  // The initial reading is worked out from the final one: 1020 less 20 litres gives 1000. The
  // closing "111" is nozzle 1, pump 1 and tank 1.
  EXPECT_EQ(scalar(QStringLiteral(
                "select cast(ei as numeric(18,3)) || ' ' || cast(ef as numeric(18,3)) || ' ' || "
                "cast(valor as numeric(18,2)) || ' ' || id_bico || id_bomba || id_tanque "
                "from pedido_itens where id_abastecimento = 1")),
            QStringLiteral("1000.000 1020.000 5.10 111"));
  EXPECT_EQ(scalar(QStringLiteral("select numserieecf || ' ' || cast(data_emissao as date) || "
                                  "' ' || cast(hora_emissao as time) from abastecimentos "
                                  "where id = 1")),
            QStringLiteral("EMISSOR0000000000001 2024-03-15 10:32:05.0000"));
  // A saved item clears the global, so the fuelling is not still waiting when the next product is
  // sold.
  EXPECT_EQ(app::gAbastecimento.ID, 0);
  EXPECT_EQ(app::gAbastecimento.Num_Bico, QString());
}

// Classification or rate comes first, then price, each fault with its own warning box, so one
// product can bring up two boxes. A missing price is reported whether it is 0 or null.
TEST_F(CupomPedido, TheProductIsCheckedBeforeItIsSold) {
  const struct {
    const char* name;
    const char* sql;  // the product's columns
    bool resposta;
    std::vector<QString> caixas;
  } casos[] = {
      {"complete", "tributacao = 2, aliquota_icms = 7, preco_venda = 10", true, {}},
      {"no classification",
       "tributacao = null, preco_venda = 10",
       false,
       {QStringLiteral("Produto sem classificação. Verifique!!!")}},
      {"a rate-taxed product without its rate",
       "tributacao = 4, aliquota_icms = 0, "
       "preco_venda = 10",
       false,
       {QStringLiteral("É necessário cadastrar a aliquota do produto!!!")}},
      {"no classification and no price",
       "tributacao = null, preco_venda = 0",
       false,
       {QStringLiteral("Produto sem classificação. Verifique!!!"),
        QStringLiteral("Produto sem preço de venda. Verifique!!!")}},
      {"no rate and no price",
       "tributacao = 2, aliquota_icms = 0, preco_venda = null",
       false,
       {QStringLiteral("É necessário cadastrar a aliquota do produto!!!"),
        QStringLiteral("Produto sem preço de venda. Verifique!!!")}},
  };
  app::DataSetTriplet produto(database(), QStringLiteral("select * from produtos where id = 1"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // Columns that a case does not name keep their value from the case before. The fourth case
    // still has the rate 0 of the third, yet gets no box about the rate: without a classification
    // the rate is not asked for.
    database().execute(
        QStringLiteral("update produtos set %1 where id = 1").arg(QString::fromUtf8(c.sql)));
    produto.reopen();
    const std::size_t antes = dialogs_.shown().size();
    EXPECT_EQ(dm_->VerificaDadosProduto(produto.Cds), c.resposta);
    std::vector<QString> caixas;
    // The boxes of earlier cases are still in the list, so reading starts at the count taken
    // before the call.
    for (std::size_t i = antes; i < dialogs_.shown().size(); ++i) {
      caixas.push_back(dialogs_.shown()[i].text);
      EXPECT_EQ(dialogs_.shown()[i].icon, app::MessageIcon::warning);
    }
    EXPECT_EQ(caixas, c.caixas);
  }
  app::DataSetTriplet vazio(database(), QStringLiteral("select * from produtos where id = -1"));
  vazio.reopen();
  // With no product row there is nothing to refuse, and the answer is true.
  EXPECT_TRUE(dm_->VerificaDadosProduto(vazio.Cds));
}

// Reads five figures of an order from its items and payments. The live items give 45 + 12.50 =
// 57.50; adding back the discount of 5 gives 62.50. The payments are summed on their own and need
// not match: 64.50.
TEST_F(CupomPedido, TheOrdersTotalsLeaveCancelledItemsOut) {
  // With 20 for one product and 5 for the other, the smallest margin depends on which items are
  // taken into account.
  exec("update produtos set perc_desc = 20 where id = 1");
  exec("update produtos set perc_desc = 5 where id = 2");
  // Keeps the row consistent: 45 after a discount of 5, so 50 before it.
  exec("update pedido_itens set desconto = 5, valor_total = 45 where id = 1");
  // An item of value 0 has no discount margin (it would divide by zero).
  exec(
      "insert into pedido_itens (id, idpedido, idproduto, num_item, quantidade, valor, desconto, "
      "valor_total, cancelado) values (4, 1, 2, 4, 1, 0, 0, 0, 'N')");
  // A total with more decimals than the money's is cut.
  exec(
      "insert into pedido_itens (id, idpedido, idproduto, num_item, quantidade, valor, desconto, "
      "valor_total, cancelado) values (5, 1, 1, 5, 1, 0.0099, 0, 0.0099, 'N')");
  // An order without items or payments: the five figures have to come back as 0, although an SQL
  // sum over no rows is null.
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa) values "
      "(2, 1, 1, 1, 1)");
  const struct {
    const char* name;
    int pedido;
    double total, semDesconto, descontos, menorDiferenca, pagamentos;
  } casos[] = {
      {"order with items", 1, 57.50, 62.50, 5.00, 5.00, 64.50},
      {"order without items", 2, 0, 0, 0, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // The item of 0.0099 would bring the sum to 57.5099. Rounded to cents that is 57.51, so 57.50
    // proves the cut.
    EXPECT_DOUBLE_EQ(dm_->RetornaTotalCupom(c.pedido), c.total);
    EXPECT_DOUBLE_EQ(dm_->RetornaTotalCupomSemDesconto(c.pedido), c.semDesconto);
    EXPECT_DOUBLE_EQ(dm_->RetornaTotalDescItensCupom(c.pedido), c.descontos);
    EXPECT_DOUBLE_EQ(dm_->RetornaAMenorDiferencaDoPercDesconto(c.pedido), c.menorDiferenca);
    EXPECT_DOUBLE_EQ(dm_->RetornaTotalFormaPafCupom(c.pedido), c.pagamentos);
  }
}

// The arguments are how many tickets and the first number to try; taken numbers are skipped until
// the quantity is reached. Three from 5 give 5, 6, 7; two from 6 give 8 and 9; one from 10 gives
// 11; a quantity of 0 adds nothing.
TEST_F(CupomPedido, OrderTicketsAreRegisteredOnNumbersStillFree) {
  // A table of type M holds number 10. Its number counts as taken for tickets too, although the
  // type differs.
  exec("insert into mesas (id, numero_mesa, tipo_controle) values (100, '10', 'M')");
  dm_->RegistraSequenciaComandas(3, 5);
  dm_->RegistraSequenciaComandas(2, 6);  // 6 and 7 are taken
  dm_->RegistraSequenciaComandas(1, 10);
  dm_->RegistraSequenciaComandas(0, 50);
  std::vector<std::string> comandas;
  // Ordered by id, hence by creation: numero_mesa is text, and sorting on it would put "11" before
  // "5".
  QSqlQuery query = database().execute(
      QStringLiteral("select numero_mesa || tipo_controle from mesas where id <> 100 order by id"));
  while (query.next())
    comandas.push_back(query.value(0).toString().toStdString());
  EXPECT_THAT(comandas, ElementsAre("5C", "6C", "7C", "8C", "9C", "11C"));
}

}  // namespace
}  // namespace postest
