/*
 * Runs the shop's register module against a test database and checks what its datasets hold, what
 * reaches the tables and what the user is told. Rows go in by plain SQL, a Dados_ call opens the
 * dataset on them, and the test then appends, edits or saves through that dataset as a form would.
 * Results are read back from the dataset or with a scalar query that bypasses it. The fixture's
 * clock stands on 15 March 2024, which the default dates and the closed month rely on. Price
 * questions go to a scripted prompt, so a save that asks for a price never waits for a user.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/tests/dm_torvane_fixture.h"
#include "fiscal/base/core/exceptions.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using app::ClientDataSet;
using fiscal::DateTime;

// Decodes the literal as UTF-8, so accented messages and descriptions compare equal to what the
// module returns.
QString s(const char* text) {
  return QString::fromUtf8(text);
}

// Answers the price dialog with a scripted text and keeps what it was shown.
class PrecoRoteirizado final : public app::AtualizaPrecoPrompt {
 public:
  QString precoUtilizado(const app::AtualizacaoPreco& dados) override {
    // The data is copied before the answer goes back, so a test can still read what was shown
    // after the save has finished.
    vistos.push_back(dados);
    return resposta;
  }
  QString resposta;
  std::vector<app::AtualizacaoPreco> vistos;
};

// The situation codes a product and an order item choose from, as a new database has them and
// the registers read them: every PIS/COFINS situation of table 4.3.3 of the EFD-Contribuições,
// the three-digit ICMS situation of each origin (0 to 8) before each of the 15 situations of
// table B in force, and the Simples Nacional's CSOSN, each with its description.
TEST_F(DmTorvaneTest, ANewDatabaseHasEverySituationCode) {
  app::TDmTorvane& dm = create();
  app::DefaultPafMoneySettings dinheiro;
  app::TDmProdutos produtos(database(), dialogs_, dinheiro, clock_);
  // Reads a whole table into a sorted list, so the order of the query does not matter. Duplicates
  // are kept: a code registered twice makes the list longer than the expected one and fails the
  // comparison. A blank description fails too, naming the code just read.
  const auto codigos = [](ClientDataSet& tabela, const char* coluna) {
    std::vector<std::string> lidos;
    for (tabela.first(); !tabela.eof(); tabela.next()) {
      lidos.push_back(tabela.fieldByName(s(coluna)).asString().trimmed().toStdString());
      EXPECT_FALSE(tabela.fieldByName(s("DESCRICAO")).asString().trimmed().isEmpty())
          << lidos.back();
    }
    std::sort(lidos.begin(), lidos.end());
    return lidos;
  };
  // Finds one row by its code and returns its description. A code that is missing is reported, but
  // the read goes on from whatever row the dataset stands on.
  const auto descricao = [](ClientDataSet& tabela, const char* coluna, const char* codigo) {
    EXPECT_TRUE(tabela.locate(s(coluna), {s(codigo)})) << codigo;
    return tabela.fieldByName(s("DESCRICAO")).asString().trimmed().toStdString();
  };

  ASSERT_TRUE(produtos.Dados_CST_Pis_Cofins());
  EXPECT_EQ(
      codigos(produtos.CdsCSTPisCofins, "COD_CST_PIS_COFINS"),
      (std::vector<std::string>{"01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50",
                                "51", "52", "53", "54", "55", "56", "60", "61", "62", "63", "64",
                                "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"}));
  EXPECT_EQ(descricao(produtos.CdsCSTPisCofins, "COD_CST_PIS_COFINS", "70"),
            "Operação de Aquisição sem Direito a Crédito");

  ASSERT_TRUE(dm.Dados_CST());
  std::vector<std::string> icms;
  // Builds the 9 x 15 = 135 expected codes, origin digit first: origin 0 with situation 00 gives
  // "000", origin 8 with situation 90 gives "890".
  for (const char origem : std::string("012345678")) {
    for (const char* situacao :
         {"00", "02", "10", "15", "20", "30", "40", "41", "50", "51", "53", "60", "61", "70", "90"})
      icms.push_back(origem + std::string(situacao));
  }
  std::sort(icms.begin(), icms.end());
  EXPECT_EQ(codigos(dm.CdsCST, "CODIGO"), icms);
  // Code "060" is origin 0 with situation 60, and "810" below is origin 8 with situation 10. The
  // description must name the origin as well, since the same situation occurs under nine codes.
  EXPECT_EQ(descricao(dm.CdsCST, "CODIGO", "060"),
            "ICMS cobrado anteriormente por substituição tributária (origem 0)");
  EXPECT_EQ(descricao(dm.CdsCST, "CODIGO", "810"),
            "Tributada e com cobrança do ICMS por substituição tributária (origem 8)");

  ASSERT_TRUE(dm.Dados_CSOSN());
  EXPECT_EQ(codigos(dm.CdsCSOSN, "CODIGO"),
            (std::vector<std::string>{"101", "102", "103", "201", "202", "203", "300", "400", "500",
                                      "900"}));
  EXPECT_EQ(descricao(dm.CdsCSOSN, "CODIGO", "500"),
            "ICMS cobrado anteriormente por substituição tributária (substituído) ou por "
            "antecipação");
}

// Product 1 bought at 10.00 with a margin of 30 %, expenses of 5 + 3 + 2 % and a Simples rate of
// 4 %, sold at 12.00 and supplied by contact 20; the products dataset stands on it.
class DmTorvaneRegistrosTest : public DmTorvaneTest {
 protected:
  // The base SetUp comes first because exec needs its database. The product and its supplier row
  // must exist before produtos_ is opened, and dm_ must be created before it can be given the
  // products dataset and the price prompt.
  void SetUp() override {
    DmTorvaneTest::SetUp();
    exec(
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, preco_compra, preco_venda, margem_lucro, frete, outras_desp, "
        "custo_oper, aliq_ssimples, ean13) values (1, 'PARAFUSO', 'T', '73181500', 'S', 'N', "
        "'N', 10, 12, 30, 5, 3, 2, 4, '7891234567895')");
    exec(
        "insert into produto_fornecedor (id, idproduto, idfornecedor, valor_compra) "
        "values (1, 1, 20, 9)");
    // A separate dataset filtered on one product, standing in for the products form that the
    // module works beside.
    produtos_ = std::make_unique<app::DataSetTriplet>(
        database(), s("select * from produtos where produtos.id = :pID"));
    produtos_->Qry.params().setValue(s("pID"), 1);
    produtos_->reopen();
    create();
    dm_->setProdutos(produtos_->Cds);
    dm_->setAtualizaPreco(preco_);
  }
  // dm_ was given the dataset inside produtos_, so it is destroyed before produtos_, and both go
  // before the base class takes down the database.
  void TearDown() override {
    dm_.reset();
    produtos_.reset();
    DmTorvaneTest::TearDown();
  }
  app::Field& campo(ClientDataSet& cds, const char* name) { return cds.fieldByName(s(name)); }
  // Collects the keys in dataset order without sorting, so the expected lists also check the order
  // of the query. The dataset is left at its end.
  std::vector<int> ids(ClientDataSet& cds, const char* key = "ID") {
    std::vector<int> found;
    for (cds.first(); !cds.eof(); cds.next())
      found.push_back(campo(cds, key).asInteger());
    return found;
  }

  std::unique_ptr<app::DataSetTriplet> produtos_;
  // A plain member, so it outlives dm_, which TearDown has already reset by the time the fixture's
  // members are destroyed.
  PrecoRoteirizado preco_;
};

// Appends one row to each register and checks the key and the defaults filled in before the user
// types anything. The rows are cancelled or left unposted, so only the append itself is under
// test.
TEST_F(DmTorvaneRegistrosTest, NewRowsTakeTheirKeysAndDefaults) {
  exec("insert into ord_servico (id, id_contato, idempresa) values (30, 1, 1)");
  // These two ids are set before the append because a new purchase copies them: 7 becomes its
  // ID_CLASSIFICACAO and 8 its ID_FORMAPAG.
  dm_->sIDClassCompra = 7;
  dm_->sIDFPCompra = 8;
  const DateTime hoje = *DateTime::fromDate(2024, 3, 15);
  // HORA holds a time without a day, so the expected value is built from the time part of the
  // clock alone.
  const DateTime agora = DateTime::fromDayNumber(clock_.now().timePart().dayNumber());
  using Expected = std::vector<std::pair<const char*, QVariant>>;
  struct Case {
    const char* name;
    std::function<void()> reopen;
    ClientDataSet* cds;
    Expected values;
  };
  // Each case reopens its own dataset, and the values list only the fixed defaults. An empty list,
  // as for the banks, checks the key alone. Defaults that depend on the clock are checked after
  // the loop.
  const Case cases[] = {
      {"agenda",
       [&] { dm_->Dados_Agenda(0, hoje, hoje, {}); },
       &dm_->CdsAgenda,
       {{"IDFUNC", 0}, {"CONCLUIDO", s("N")}}},
      {"banco", [&] { dm_->Dados_Banco(); }, &dm_->CdsBancos, {}},
      {"classificação",
       [&] { dm_->Dados_PedidoClassificacao(-1, 0, false); },
       &dm_->CdsPedidoClass,
       {{"TIPO_MOVIMENTO", 0}}},
      {"forma de pagamento",
       [&] { dm_->Dados_FormaPagto(); },
       &dm_->CdsFormaPag,
       {{"ATIVO", s("T")}}},
      {"comissão",
       [&] { dm_->Dados_TabelaComissao(1); },
       &dm_->CdsTabelaComissao,
       {{"IDPRODUTO", 1}}},
      {"compra",
       [&] { dm_->Dados_Compras(0); },
       &dm_->CdsCompras,
       {{"IDEMPRESA", 1},
        {"VALOR_TOTAL", 0.0},
        {"CONFIRMADA", s("N")},
        {"CANCELADO", s("N")},
        {"ID_CLASSIFICACAO", 7},
        {"ID_FORMAPAG", 8}}},
      {"ordem de serviço",
       [&] { dm_->Dados_OS(0); },
       &dm_->CdsOS,
       {{"IDEMPRESA", 1}, {"VALOR_PAGO", 0.0}, {"STATUS", 0}}},
      {"horas da OS",
       [&] {
         // The order is opened before its hours, so the new hours row has order 30 to belong to.
         dm_->Dados_OS(30);
         dm_->Dados_OSHoras(30);
       },
       &dm_->CdsOSHoras,
       {{"ID_OS", 30}}},
      {"centro de custo",
       [&] { dm_->Dados_CentroCusto(0); },
       &dm_->CdsCentroCusto,
       {{"ATIVO", s("T")}}},
      {"plano de contas",
       [&] { dm_->Dados_PlanoConta(0); },
       &dm_->CdsPlanoConta,
       {{"ATIVO", s("T")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.reopen();
    c.cds->append();
    // Each table is drawn from for the first time here, so the key is 1. Service order 30 was
    // inserted with its own id, which does not move the generator.
    EXPECT_EQ(campo(*c.cds, "ID").asInteger(), 1) << "the table's generator";
    for (const auto& [name, value] : c.values)
      EXPECT_EQ(campo(*c.cds, name).value(), value)
          << name << ": " << campo(*c.cds, name).asString().toStdString();
    // Drops the row but does not give the key back: a generator keeps its new value, so a later
    // append to the same table gets a higher one.
    c.cds->cancel();
  }
  dm_->Dados_Agenda(0, hoje, hoje, {});
  dm_->CdsAgenda.append();
  EXPECT_EQ(campo(dm_->CdsAgenda, "DATA").asDateTime(), hoje);
  EXPECT_EQ(campo(dm_->CdsAgenda, "HORA").asDateTime(), agora);
  dm_->Dados_OSHoras(30);
  dm_->CdsOSHoras.append();
  EXPECT_EQ(campo(dm_->CdsOSHoras, "DATA_TRAB").asDateTime(), hoje);
  // The items are opened for no purchase, and the purchase is then appended but not posted. The
  // new item must take IDCOMPRA from that pending row. The key is read rather than written as a
  // number because the loop above has already used one from this generator.
  dm_->Dados_ComprasItens(0);
  dm_->Dados_Compras(0);
  dm_->CdsCompras.append();
  const int compra = campo(dm_->CdsCompras, "ID").asInteger();
  dm_->CdsComprasItens.append();
  EXPECT_EQ(campo(dm_->CdsComprasItens, "IDCOMPRA").asInteger(), compra);
  EXPECT_EQ(campo(dm_->CdsComprasItens, "MVA").asFloat(), 0);
  EXPECT_EQ(campo(dm_->CdsComprasItens, "CANCELADO").asString(), s("N"));
  EXPECT_TRUE(dialogs_.texts().empty());
}

// The closing row covers month 03 of 2024, the month of the fixture's clock, so merely appending a
// purchase must be refused.
TEST_F(DmTorvaneRegistrosTest, NoPurchaseInAClosedStockMonth) {
  exec(
      "insert into fechamento_est (id, mes, ano, id_produto, idempresa) "
      "values (1, '03', '2024', 1, 1)");
  dm_->Dados_Compras(0);
  EXPECT_THROW(dm_->CdsCompras.append(), app::EAbort);
  // The refusal must also leave insert mode, or the form would be left with a half-made purchase.
  EXPECT_EQ(dm_->CdsCompras.state(), app::TDataSetState::dsBrowse);
  EXPECT_EQ(
      dialogs_.texts(),
      std::vector<QString>{s("Não é permitido movimentação de pedidos para o mes fechado!!!")});
  // An increment of 0 reads the generator without moving it, and 0 means that no key was ever
  // drawn. The month therefore has to be checked before the key is taken.
  EXPECT_EQ(scalar(s("select gen_id(compras_id, 0) from rdb$database")), s("0"))
      << "no key is taken for a refused purchase";
}

TEST_F(DmTorvaneRegistrosTest, ClassificationQueries) {
  const char* rows[] = {
      "insert into classificacao (id, descricao, tipo_movimento, exibe_lista, apropriar_icms_ap) "
      "values (1, 'VENDA', 1, 'N', 'N')",
      "insert into classificacao (id, descricao, tipo_movimento, exibe_lista, apropriar_icms_ap) "
      "values (2, 'COMPRA', 0, 'N', 'N')",
      "insert into classificacao (id, descricao, tipo_movimento, exibe_lista, apropriar_icms_ap) "
      "values (3, 'AJUSTE', 1, 'S', 'N')",
  };
  for (const char* row : rows)
    exec(row);
  // The expected order follows the descriptions: AJUSTE (3), COMPRA (2), VENDA (1). A row with
  // exibe_lista 'S' joins either kind, so kind 0 gives COMPRA plus AJUSTE, although AJUSTE is of
  // kind 1. An id other than 0 picks that row alone, and a negative kind drops the filter.
  const struct {
    const char* name;
    int tipo, id;
    bool lista;
    std::vector<int> expected;  // in description order
  } cases[] = {
      {"by id", 0, 2, false, {2}},
      {"kind 0 and the listed ones", 0, 0, false, {3, 2}},
      {"kind 0 with the list flag", 0, 0, true, {3, 2}},
      {"kind 1", 1, 0, false, {3, 1}},
      {"-1: every row", -1, 0, false, {3, 2, 1}},
      {"negative with the list flag: every row", -5, 0, true, {3, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(dm_->Dados_PedidoClassificacao(c.tipo, c.id, c.lista));
    EXPECT_EQ(ids(dm_->CdsPedidoClass), c.expected);
  }
}

// Orders and purchases an earlier version let carry a classification not yet registered keep
// their meaning: a new classification takes the next code none of them carries.
TEST_F(DmTorvaneRegistrosTest, ANewClassificationTakesNoCodeOrdersAlreadyCarry) {
  // No classification is registered here. Codes 1 and 2 are carried only by orders and code 3 only
  // by a purchase, so reaching 4 takes a look at both tables.
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa) "
      "values (1, 1, 1, 1, 1)");
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa) "
      "values (2, 1, 1, 2, 1)");
  exec("insert into compras (id, idfornecedor, id_classificacao, idempresa) values (1, 1, 3, 1)");
  dm_->Dados_PedidoClassificacao(-1, 0, false);
  dm_->CdsPedidoClass.append();
  EXPECT_EQ(campo(dm_->CdsPedidoClass, "ID").asInteger(), 4);
  dm_->CdsPedidoClass.cancel();
  dm_->CdsPedidoClass.append();
  // The cancelled append has used up code 4, so the next one gets 5.
  EXPECT_EQ(campo(dm_->CdsPedidoClass, "ID").asInteger(), 5);
  dm_->CdsPedidoClass.cancel();
}

TEST_F(DmTorvaneRegistrosTest, ServiceOrdersDiaryAndPurchaseKeys) {
  const auto os = [&](int id, const char* data, int status) {
    exec(
        "insert into ord_servico (id, id_contato, idempresa, data_os, status) values (?, 1, 1, ?, "
        "?)",
        {id, s(data), status});
  };
  // Orders 1 and 3 lie on the first and last day of the range, which must both be included. Order
  // 4 falls one day after it, and order 2 differs only in status.
  os(1, "2024-03-01", 5);
  os(2, "2024-03-10", 2);
  os(3, "2024-03-31", 5);
  os(4, "2024-04-01", 5);
  const DateTime inicio = *DateTime::fromDate(2024, 3, 1);
  const DateTime fim = *DateTime::fromDate(2024, 3, 31);
  EXPECT_TRUE(dm_->Dados_OS(inicio, fim, 5));
  EXPECT_EQ(ids(dm_->CdsOS), (std::vector<int>{1, 3}));
  // Status 6 means any status: no order carries it, yet the three orders of March come back.
  // Status 4 is an ordinary filter that matches nothing, so the call returns false.
  EXPECT_TRUE(dm_->Dados_OS(inicio, fim, 6));
  EXPECT_EQ(ids(dm_->CdsOS), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(dm_->Dados_OS(inicio, fim, 4));

  exec("insert into agenda (id, data, idfunc, concluido) values (1, '2024-03-15', 3, 'S')");
  exec("insert into agenda (id, data, idfunc, concluido) values (2, '2024-03-15', 4, 'S')");
  exec("insert into agenda (id, data, idfunc, concluido) values (3, '2024-03-15', 3, 'N')");
  const DateTime dia = *DateTime::fromDate(2024, 3, 15);
  // The text "sim" selects the entries marked 'S' and "não" those marked 'N'. Employee 0 stands
  // for everyone, while 3 keeps only that employee's entries.
  EXPECT_TRUE(dm_->Dados_Agenda(0, dia, dia, s("sim")));
  EXPECT_EQ(ids(dm_->CdsAgenda), (std::vector<int>{1, 2}));
  EXPECT_TRUE(dm_->Dados_Agenda(3, dia, dia, s("não")));
  EXPECT_EQ(ids(dm_->CdsAgenda), (std::vector<int>{3}));
  // With no text given the call returns false, although the day has three entries.
  EXPECT_FALSE(dm_->Dados_Agenda(0, dia, dia, {}));

  const QString chave = s("35240311222333000181550010000000011000000011");
  EXPECT_FALSE(dm_->VerificaExisteNFeChave(chave));
  exec(
      "insert into compras (id, idfornecedor, id_classificacao, idempresa, nota, chave_nfe) "
      "values (1, 20, 1, 1, '11', ?)",
      {chave});
  EXPECT_TRUE(dm_->VerificaExisteNFeChave(chave));
  EXPECT_FALSE(dm_->VerificaExisteNFeChave(s("NFe") + chave)) << "exact key only";
  // One digit short of the 44 of a full key, so a match on the beginning of the key would show up
  // here.
  EXPECT_FALSE(dm_->VerificaExisteNFeChave(chave.left(43)));
  // Quotes in the key must be compared as plain text, so this finds no purchase even though one is
  // stored.
  EXPECT_FALSE(dm_->VerificaExisteNFeChave(s("' or ''='")));

  EXPECT_EQ(dm_->RetornaUltimaVenda(), 0);
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa) "
      "values (12, 1, 1, 1, 1)");
  // Order 12 was inserted with its own id, so the answer has to come from the stored orders and
  // not from the generator. With no orders it is 0.
  EXPECT_EQ(dm_->RetornaUltimaVenda(), 12);

  // Without a rate row for the product and state the codes come back empty. In Qt a null string
  // equals an empty one, so either passes.
  EXPECT_EQ(dm_->RetornaCSTCFOPItemCompra(s("SP"), 1).CST, QString());
  exec(
      "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base) "
      "values (1, 1, 'SP', '020', '1102', 18, 33.33)");
  const app::TCSTCFOPCompra codigos = dm_->RetornaCSTCFOPItemCompra(s("SP"), 1);
  EXPECT_EQ(codigos.CST, s("020"));
  EXPECT_EQ(codigos.CFOP, s("1102"));
  EXPECT_DOUBLE_EQ(codigos.Aliquota, 18);
  EXPECT_DOUBLE_EQ(codigos.REDUCAOBASE, 33.33);
  // The rate row belongs to SP only, so another state must not borrow its codes.
  EXPECT_EQ(dm_->RetornaCSTCFOPItemCompra(s("MG"), 1).CFOP, QString());
}

TEST_F(DmTorvaneRegistrosTest, HoursWorkedAndTheClosedServiceOrder) {
  exec("insert into ord_servico (id, id_contato, idempresa, status) values (30, 1, 1, 0)");
  dm_->Dados_OS(30);
  dm_->Dados_OSHoras(30);
  // A time is a fraction of a day: 2:30 is 150 minutes, 150 / 1440 = 0.104.
  const auto hora = [](int h, int m) { return DateTime::fromDayNumber((h * 60 + m) / 1440.0); };
  // In the second case the end is earlier than the start, so it is taken as the next day: 2 hours
  // up to midnight plus 1 after it give 3. The first text ends in a space because the texts are
  // later joined with nothing between them.
  const struct {
    const char* name;
    DateTime inicio, fim, gasto;
    const char* realizado;
  } cases[] = {
      {"within the morning", hora(8, 0), hora(10, 30), hora(2, 30), "Troca de peça. "},
      {"across midnight", hora(22, 0), hora(1, 0), hora(3, 0), "Plantão."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dm_->CdsOSHoras.append();
    campo(dm_->CdsOSHoras, "ID_FUNCIONARIO").setAsInteger(1);
    campo(dm_->CdsOSHoras, "HORA_INICIO").setAsDateTime(c.inicio);
    campo(dm_->CdsOSHoras, "HORA_FIM").setAsDateTime(c.fim);
    campo(dm_->CdsOSHoras, "REALIZADO").setAsString(s(c.realizado));
    // The time spent is never typed in. It has to be worked out from the start and end times
    // during the save.
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsOSHoras, dialogs_));
    EXPECT_EQ(campo(dm_->CdsOSHoras, "TEMPO_GASTO").asDateTime(), c.gasto);
  }
  dm_->CdsOS.edit();
  // Status 5 closes the order. Saving it then fills in the total, 2:30 + 3:00 = 5:30, and joins
  // the work texts in the order they were entered.
  campo(dm_->CdsOS, "STATUS").setAsInteger(5);
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsOS, dialogs_));
  EXPECT_EQ(campo(dm_->CdsOS, "TEMPO_GASTO").asDateTime(), hora(5, 30));
  EXPECT_EQ(campo(dm_->CdsOS, "REALIZADO").asString(), s("Troca de peça. Plantão."));
  // Reopening replaces the rows in memory, so the total read next comes from the database.
  dm_->Dados_OS(30);
  EXPECT_EQ(campo(dm_->CdsOS, "TEMPO_GASTO").asDateTime(), hora(5, 30)) << "stored";
}

// Saving a purchase item asks for the new sale price and then updates the product and its supplier
// row. The first item is accepted and the second refused, which shows that nothing is changed
// before the answer proves valid.
TEST_F(DmTorvaneRegistrosTest, APurchaseItemUpdatesThePricesAndTheSupplier) {
  exec(
      "insert into compras (id, idfornecedor, id_classificacao, idempresa, data_emissao) "
      "values (1, 20, 1, 1, '2024-03-10')");
  dm_->Dados_Compras(1);
  dm_->Dados_ComprasItens(1);
  // Enters 100 units of product 1 at the given unit price and returns whether the save succeeded.
  // After a failure the row is still being inserted, and the caller has to cancel it.
  const auto lancaItem = [&](double valor) {
    dm_->CdsComprasItens.append();
    campo(dm_->CdsComprasItens, "IDPRODUTO").setAsInteger(1);
    campo(dm_->CdsComprasItens, "QUANTIDADE").setAsFloat(100);
    campo(dm_->CdsComprasItens, "VALOR").setAsFloat(valor);
    return app::GravaClientDataSet(dm_->CdsComprasItens, dialogs_);
  };
  preco_.resposta = s("15,90");
  ASSERT_TRUE(lancaItem(11));
  ASSERT_EQ(preco_.vistos.size(), 1u);
  // This refers to an element of vistos, which may move when another prompt is recorded, so
  // everything is read through it before the next item is entered.
  const app::AtualizacaoPreco& visto = preco_.vistos.front();
  EXPECT_EQ(visto.descricao, s("Código do Produto: 1\rPARAFUSO"));
  EXPECT_EQ(visto.ean13, s("7891234567895"));
  // The dialog shows the purchase price still registered, 10.00, not the 11.00 of the item being
  // saved. The margin is shown as an amount: 30 % of 10.00 is 3.00.
  EXPECT_EQ(visto.precoCompra, s("10,00"));
  EXPECT_EQ(visto.precoAntigo, s("12,00"));
  EXPECT_EQ(visto.margem, s("3,00"));
  // (3.00 + 10.00) x 1.10 = 14.30, plus 4 % of it (0.572): 14.872.
  EXPECT_EQ(visto.precoNovo, s("14,87"));
  // The price typed in the dialog, 15.90, is stored, not the suggested 14.87. The purchase price
  // and the supplier's price (9 before) both become the item's 11.
  EXPECT_EQ(scalar(s("select preco_venda from produtos where id = 1")).toDouble(), 15.9);
  EXPECT_EQ(scalar(s("select preco_compra from produtos where id = 1")).toDouble(), 11);
  EXPECT_EQ(scalar(s("select valor_compra from produto_fornecedor where id = 1")).toDouble(), 11);
  // The supplier's last purchase takes the issue date of the note, 10 March, not the clock's 15
  // March. The cast drops any time of day.
  EXPECT_EQ(scalar(s("select cast(data_ultcompra as date) from produto_fornecedor where id = 1")),
            s("2024-03-10"));

  preco_.resposta = s("quinze");
  EXPECT_FALSE(lancaItem(12)) << "a price that is not a number keeps the item out";
  EXPECT_EQ(dm_->CdsComprasItens.state(), app::TDataSetState::dsInsert);
  // The purchase price is still the 11 of the first item, so the refused item at 12 has left no
  // trace on the product.
  EXPECT_EQ(scalar(s("select preco_compra from produtos where id = 1")).toDouble(), 11);
  dm_->CdsComprasItens.cancel();
  EXPECT_EQ(scalar(s("select count(*) from compras_itens")), s("1"));
}

// An import's item takes the declaration its note's stored XML names; an item of a purchase at
// home or of a note whose XML is not stored takes none (the start reads it once it is stored).
TEST_F(DmTorvaneRegistrosTest, AnImportItemTakesItsDeclarationFromItsNotesStoredXml) {
  const QString chave = s("35260311222333000181550020000003011000003010");
  exec(
      "insert into compras (id, idfornecedor, id_classificacao, idempresa, data_emissao, "
      "chave_nfe) values (1, 20, 1, 1, '2024-03-10', ?)",
      {chave});
  // The stored XML is keyed with "NFe" before the 44 digits, while the purchase holds the digits
  // alone, so finding one from the other has to allow for the prefix.
  exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
       {s("NFe") + chave, QString::fromStdString(testsupport::readFile(
                              testsupport::testDataDir() / "sped" / "importacao_301.xml"))});
  exec(
      "insert into compras (id, idfornecedor, id_classificacao, idempresa, data_emissao, "
      "chave_nfe) values (2, 20, 1, 1, '2024-03-10', "
      "'35260311222333000181550020000003021000003025')");
  // A CFOP beginning with 3 marks goods from abroad. The first two cases share purchase 1 and its
  // stored XML, so only the CFOP decides between them; the third is an import whose purchase has
  // no XML.
  const struct {
    const char* caso;
    int compra;
    const char* cfop;
    const char* declaracao;  // "nulo": still to read
  } casos[] = {
      {"importação com o XML guardado", 1, "3101", "2605123456"},
      {"compra no país", 1, "1101", "nulo"},
      {"importação sem o XML guardado", 2, "3101", "nulo"},
  };
  // Should a save ask for a price, it needs an answer that is a number, because any other text
  // would keep the item out.
  preco_.resposta = s("15,90");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    dm_->Dados_Compras(c.compra);
    dm_->Dados_ComprasItens(c.compra);
    dm_->CdsComprasItens.append();
    campo(dm_->CdsComprasItens, "IDPRODUTO").setAsInteger(1);
    campo(dm_->CdsComprasItens, "QUANTIDADE").setAsFloat(1);
    campo(dm_->CdsComprasItens, "VALOR").setAsFloat(10);
    campo(dm_->CdsComprasItens, "CFOP").setAsString(s(c.cfop));
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsComprasItens, dialogs_));
    // The coalesce turns null into "nulo", so an empty text in numero_di would not pass for a
    // declaration still to be read.
    EXPECT_EQ(scalar(s("select coalesce(numero_di, 'nulo') from compras_itens where id = %1")
                         .arg(campo(dm_->CdsComprasItens, "ID").asInteger())),
              s(c.declaracao));
  }
}

TEST_F(DmTorvaneRegistrosTest, MandatoryFieldsOfThePurchase) {
  dm_->Dados_Compras(0);
  // Both ids have to be set before the append, because the new purchase takes its classification
  // and payment form from them at that moment.
  dm_->sIDClassCompra = 1;
  dm_->sIDFPCompra = 2;
  dm_->CdsCompras.append();
  campo(dm_->CdsCompras, "TIPODOC").setAsInteger(0);
  campo(dm_->CdsCompras, "IDFORNECEDOR").setAsInteger(20);
  EXPECT_TRUE(dm_->VerificaCamposCompra());
  // A supplier id of 0 counts as not filled in, whereas the 0 in TIPODOC is a valid choice and
  // passed the check above. The refusal tells the user first and then aborts.
  campo(dm_->CdsCompras, "IDFORNECEDOR").setAsInteger(0);
  EXPECT_THROW(dm_->VerificaCamposCompra(), app::EAbort);
  EXPECT_EQ(dialogs_.texts().back(),
            s("Os campos indicados com * são de preenchimento obrigatórios."));
}

}  // namespace
}  // namespace apptest
