/*
 * Exercises the stock, order, commission, cash, service order and fuel station routines against a
 * Firebird database. The tests insert rows with fixed ids, call the routine, then compare its
 * answer or read the changed column back as text through scalar(). The same ids recur from test to
 * test, so each test counts on starting without the rows of the others. Several routines also take
 * input from, or leave results in, globals of the app namespace, which is why the fixture sets the
 * company and commission globals before each test. The fuel tests build on the same fixture and
 * add their own tables and a small station layout.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library_queries.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

using fiscal::DateTime;
using fiscal::Money;

// Dereferences the parse result without a check, so the text must be a valid amount. Working from
// text keeps values such as 100.0001 out of binary floating point on the way in.
Money money(const char* text) {
  return *Money::parse(text);
}

// Needs a date that exists in the calendar, because the result is dereferenced unchecked.
DateTime date(int year, unsigned month, unsigned day) {
  return *DateTime::fromDate(year, month, day);
}

// Adds the time as a fraction of a day: 15:30 is 930 minutes, and 930 / 1440 is about 0.6458. The
// 60.0 makes the division a floating-point one; with integers alone it would give 0 and lose the
// time.
DateTime at(int year, unsigned month, unsigned day, int hour, int minute) {
  return date(year, month, day).plusDays((hour * 60.0 + minute) / (24 * 60));
}

// Gives the tests short row builders and known globals. The builders fill just the columns the
// routines under test depend on and fix the rest, for example company 1 and customer 1 for orders.
class LibraryQueriesTest : public DatabaseTest {
 protected:
  // The base set-up comes first. The globals outlive a test, and some tests change them: one
  // leaves the company at 2 and another changes the commission kind, so without these lines the
  // outcome would depend on the order of the tests.
  void SetUp() override {
    DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    app::gTipoComissao = 0;
    app::gComissaoIntegral.fill(true);
  }

  void run(const QString& sql, const std::vector<QVariant>& parameters = {}) {
    database().execute(sql, parameters);
  }

  // Tables of the fuel station, tables and register 61 that these routines read, created with
  // the columns they use when the schema does not carry them yet.
  void ensureTable(const QString& name, const QString& columns) {
    // Firebird stores unquoted names in upper case, so the name must be passed in upper case to be
    // found here. In lower case the count would be 0 even for an existing table, and the create
    // would then fail. The count is compared as text because scalar() answers with a string.
    if (scalar(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = '%1'")
                   .arg(name)) == QStringLiteral("0")) {
      run(QStringLiteral("create table %1 (%2)").arg(name, columns));
    }
  }

  // The defaults give a product with no purchase price, type 0 and no commission, so a test passes
  // just the figures it is about.
  void product(int id, double estoque, double precoCompra = 0, int tipo = 0,
               double percComissao = 0) {
    run(QStringLiteral("insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, "
                       "bens_consumo, prod_componente, estoque, preco_compra, tipoprod, perc_com) "
                       "values (?, ?, 'T', '00000000', 'N', 'N', 'N', ?, ?, ?, ?)"),
        {id, QStringLiteral("PRODUTO %1").arg(id), estoque, precoCompra, tipo, percComissao});
  }

  // The total is written as given and is not tied to the items. Tests use this to tell a routine
  // that reads the order's own total from one that sums its items.
  void order(int id, const QString& numero, int vendedor, DateTime data, double total) {
    run(QStringLiteral("insert into pedido (id, pedido_num, idcliente, id_vendedor, "
                       "id_classificacao, idempresa, data_pedido, valor_total) "
                       "values (?, ?, 1, ?, 1, 1, ?, ?)"),
        {id, numero, vendedor, app::toQDateTime(data), total});
  }

  // Takes both the price and the line total, which may disagree on purpose. An item with cancelado
  // "S" is expected to stay out of sums and commissions.
  void item(int id, int pedido, int produto, double valor, double total, const QString& cancelado) {
    run(QStringLiteral("insert into pedido_itens (id, idpedido, idproduto, valor, valor_total, "
                       "cancelado) values (?, ?, ?, ?, ?, ?)"),
        {id, pedido, produto, valor, total, cancelado});
  }
};

TEST_F(LibraryQueriesTest, ProductAnswers) {
  product(1, 7.5, 2.5, 1, 3.25);
  product(2, 0, 4);
  product(10, 0);
  run(QStringLiteral(
      "insert into produto_composto (id, id_produto, quantidade) values (10, 1, 2)"));
  run(QStringLiteral(
      "insert into produto_composto (id, id_produto, quantidade) values (10, 2, 3)"));
  // A component whose product is gone costs nothing.
  run(QStringLiteral(
      "insert into produto_composto (id, id_produto, quantidade) values (10, 9, 5)"));

  // Quantity times purchase price per component: 2 x 2.5 + 3 x 4 = 17, with nothing added for the
  // absent product 9.
  EXPECT_DOUBLE_EQ(app::CustoProdutoComposto(10), 2 * 2.5 + 3 * 4);
  // Product 1 has a purchase price of its own but no components, so its composed cost is 0 and not
  // 2.5.
  EXPECT_DOUBLE_EQ(app::CustoProdutoComposto(1), 0);
  EXPECT_EQ(app::RetornaTipoProduto(1), 1);
  EXPECT_EQ(app::RetornaTipoProduto(99), 0);
  EXPECT_EQ(app::RetornaDescricaoProduto(2), QStringLiteral("PRODUTO 2"));
  // A null QString equals an empty one in Qt, so this accepts either for a missing product.
  EXPECT_EQ(app::RetornaDescricaoProduto(99), QString());
  EXPECT_DOUBLE_EQ(app::PercentualComissaoProduto(1), 3.25);

  // The limit is inclusive: 7.5 out of 7.5 is enough, 7.6 is not. A product that does not exist
  // counts as stock 0, so it fails for 1 but still passes for 0.
  const struct {
    int product;
    double quantity;
    bool enough;
  } stock[] = {{1, 7.5, true}, {1, 7.6, false}, {1, 0, true}, {99, 1, false}, {99, 0, true}};
  for (const auto& c : stock) {
    SCOPED_TRACE(testing::Message() << c.product << " " << c.quantity);
    EXPECT_EQ(app::EstoqueSuficiente(c.product, c.quantity), c.enough);
  }

  // The second argument picks the column: 0 writes the purchase price, 1 the sale price, and 2
  // raises a database error instead of being ignored. Reading both columns back after both calls
  // shows that the second did not disturb the first.
  app::AtualizaPrecoProduto(2, 0, money("5.1234"));
  app::AtualizaPrecoProduto(2, 1, money("9.99"));
  EXPECT_EQ(scalar(QStringLiteral("select preco_compra from produtos where id = 2")),
            QStringLiteral("5.1234"));
  EXPECT_EQ(scalar(QStringLiteral("select preco_venda from produtos where id = 2")),
            QStringLiteral("9.99"));
  EXPECT_THROW(app::AtualizaPrecoProduto(2, 2, money("1")), app::EDatabaseError);

  // Starts at 1 on an empty table. The next number comes from numero and not from id: the row has
  // id 1 and number 41, and the answer is 42.
  EXPECT_EQ(app::ProximoNumeroTamanho(), 1);
  run(QStringLiteral("insert into produto_tamanho (id, numero) values (1, 41)"));
  EXPECT_EQ(app::ProximoNumeroTamanho(), 42);

  app::InsereProdutoAliquota(1, QStringLiteral("SP"), QStringLiteral("000"), QStringLiteral("5102"),
                             18, 0, QStringLiteral("102"));
  // Joins five columns into one text to check them at once: 1, SP, 000, 5102 and 102. The leading
  // zeros of the CST survive because it is kept as text.
  EXPECT_EQ(scalar(QStringLiteral("select idproduto || uf || cst || cfop || csosn "
                                  "from produto_aliquota")),
            QStringLiteral("1SP0005102102"));
  EXPECT_EQ(scalar(QStringLiteral("select aliquota from produto_aliquota")), QStringLiteral("18"));

  run(
      QStringLiteral("insert into produto_fornecedor (id, idproduto, idfornecedor) "
                     "values (1, 1, 4)"));
  app::AtualizaCompraFornecedor(1, 4, date(2026, 2, 27), money("3.5"));
  EXPECT_EQ(scalar(QStringLiteral("select valor_compra from produto_fornecedor")),
            QStringLiteral("3.5"));
  // The cast drops the time part, so the comparison is on the calendar day alone.
  EXPECT_EQ(scalar(QStringLiteral("select cast(data_ultcompra as date) from produto_fornecedor")),
            QStringLiteral("2026-02-27"));
}

TEST_F(LibraryQueriesTest, StockOfTheCompany) {
  product(1, 7.9);
  product(2, 3);
  // Every product: the product's own stock in whole units.
  EXPECT_TRUE(app::CriaEstoqueEmpresa(0, 1, 0));
  // The fraction is cut off, not rounded: 7.9 becomes 7.
  EXPECT_DOUBLE_EQ(app::EstoqueEmpresa(1), 7);
  EXPECT_DOUBLE_EQ(app::EstoqueEmpresa(2), 3);
  // A second run inserts nothing.
  EXPECT_TRUE(app::CriaEstoqueEmpresa(0, 1, 5));
  // The given quantity of 5 differs from the first run, yet there are still two rows, one per
  // product, since both already exist for company 1.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from estoque")), QStringLiteral("2"));
  // One product in another company with a given quantity.
  EXPECT_TRUE(app::CriaEstoqueEmpresa(2, 2, 12.5));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from estoque")), QStringLiteral("3"));

  // No company is passed: the write goes to the one in gIDEmpresa, still 1 here. The row of
  // company 2 for the same product must keep its 12.5, which is checked after the switch below.
  EXPECT_TRUE(app::GravaEstoqueEmpresa(2, 4.25));
  EXPECT_DOUBLE_EQ(app::EstoqueEmpresa(2), 4.25);
  app::gIDEmpresa = 2;
  EXPECT_DOUBLE_EQ(app::EstoqueEmpresa(2), 12.5);
  EXPECT_DOUBLE_EQ(app::EstoqueEmpresa(1), 0);  // no row in this company
}

// A month counts as closed when month, year and company all match a row. The month is stored as
// two-digit text, '03', so a lookup with '3' would miss it. Each failing case changes one of the
// three parts and leaves the others matching.
TEST_F(LibraryQueriesTest, ClosedStockMonthOfTheCurrentCompany) {
  run(
      QStringLiteral("insert into fechamento_est (id, mes, ano, id_produto, idempresa) "
                     "values (1, '03', '2026', 1, 1)"));
  const struct {
    const char* name;
    DateTime day;
    int company;
    bool closed;
  } cases[] = {
      {"closed month", date(2026, 3, 31), 1, true},
      {"next month", date(2026, 4, 1), 1, false},
      {"other year", date(2025, 3, 1), 1, false},
      {"other company", date(2026, 3, 15), 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The company reaches MesFechado through the global, as the call takes nothing but the day.
    app::gIDEmpresa = c.company;
    EXPECT_EQ(app::MesFechado(c.day), c.closed);
  }
}

TEST_F(LibraryQueriesTest, OrderAndAccountAnswers) {
  // The order's own total is 100 while its live items add up to 30.5 + 19.5 = 50. The expected 50
  // therefore proves that the items are summed and that the cancelled 1000 is left out.
  order(1, QStringLiteral("000123"), 1, date(2026, 3, 1), 100);
  item(1, 1, 1, 10, 30.5, QStringLiteral("N"));
  item(2, 1, 1, 10, 19.5, QStringLiteral("N"));
  item(3, 1, 1, 10, 1000, QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(app::RetornaTotalPedido(1), 50);
  EXPECT_DOUBLE_EQ(app::RetornaTotalPedido(2), 0);

  EXPECT_TRUE(app::ExisteNumeroPedido(QStringLiteral("000123")));
  // Order numbers are compared as text, so the missing zeros make this a different number.
  EXPECT_FALSE(app::ExisteNumeroPedido(QStringLiteral("123")));
  // The whole text must be treated as one value. If it became part of the SQL, its condition would
  // match order 1 and the answer would be true.
  EXPECT_FALSE(app::ExisteNumeroPedido(QStringLiteral("' or 1=1--")));

  // Inserts an account tied to an order, a service order or both. An invalid QVariant as the
  // settlement date is stored as null, meaning not settled.
  const auto account = [this](int id, int pedido, int os, int status, QVariant quitada) {
    run(QStringLiteral("insert into contas (id, idcontato, idpedido, idos, status, data_quit, "
                       "idempresa) values (?, 1, ?, ?, ?, ?, 1)"),
        {id, pedido, os, status, quitada});
  };
  account(1, 1, 0, 0, QVariant());
  EXPECT_FALSE(app::ContasPedidoMovimentadas(1));
  EXPECT_FALSE(app::ContasPedidoQuitadas(1));
  account(2, 1, 0, 1, QVariant());  // moved, not dated
  EXPECT_TRUE(app::ContasPedidoMovimentadas(1));
  EXPECT_FALSE(app::ContasPedidoQuitadas(1));
  // One settled account is enough for the order to count as settled: accounts 1 and 2 still have
  // no date.
  account(3, 1, 0, 2, app::toQDateTime(date(2026, 3, 5)));
  EXPECT_TRUE(app::ContasPedidoQuitadas(1));
  account(4, 2, 7, 0, QVariant());

  // The first argument says what the second identifies: 0 an order, 1 a service order. Any other
  // kind tested here, 2, raises an error and must delete nothing, hence the count of 4 right after
  // it.
  EXPECT_THROW(app::ExcluiContas(2, 1), app::EDatabaseError);
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from contas")), QStringLiteral("4"));
  // Service order 7 owns account 4 alone, so three remain; order 1 owns those three, and the next
  // call removes them all.
  EXPECT_TRUE(app::ExcluiContas(1, 7));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from contas")), QStringLiteral("3"));
  EXPECT_TRUE(app::ExcluiContas(0, 1));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from contas")), QStringLiteral("0"));

  const auto payment = [this](int id, int tipo, const char* vincular) {
    run(QStringLiteral("insert into pedido_formapag (id, idpedido, id_formapag_cupom, "
                       "tipo_documento, vincular) values (?, 1, 1, ?, ?)"),
        {id, tipo, QString::fromLatin1(vincular)});
  };
  payment(1, 1, "S");
  payment(2, 2, "S");
  payment(3, 2, "N");
  payment(4, 3, "S");
  // Three of the four payments are marked "S", yet the answer is 2, so the document type takes
  // part in the choice as well.
  EXPECT_EQ(app::ContaPagamentosVinculados(1), 2);

  run(
      QStringLiteral("insert into pedido_composicao_item (id, id_pedido, id_itempedido) "
                     "values (1, 1, 1)"));
  run(
      QStringLiteral("insert into pedido_composicao_item (id, id_pedido, id_itempedido) "
                     "values (2, 1, 2)"));
  // Both rows belong to order 1. Deleting by order alone would remove both, so the surviving id 2
  // shows that the item is matched too.
  app::ExcluiComposicaoItem(1, 1);
  EXPECT_EQ(scalar(QStringLiteral("select list(id) from pedido_composicao_item")),
            QStringLiteral("2"));
}

// Each row covers values up to and including its faixa_fim, and the lowest range that still holds
// the value gives the rate. So 100 takes 5, 100.0001 moves on to the 200 row and takes 3, and 250
// takes the 0 of the 300 row. With no rows for the product the rate is 0.
TEST_F(LibraryQueriesTest, CommissionTableRate) {
  EXPECT_DOUBLE_EQ(app::PercentualTabelaComissao(1, money("10")), 0);
  run(
      QStringLiteral("insert into tabela_comissao (id, idproduto, faixa_fim, comissao) "
                     "values (1, 1, 100, 5)"));
  run(
      QStringLiteral("insert into tabela_comissao (id, idproduto, faixa_fim, comissao) "
                     "values (2, 1, 200, 3)"));
  run(
      QStringLiteral("insert into tabela_comissao (id, idproduto, faixa_fim, comissao) "
                     "values (3, 1, 300, 0)"));
  const struct {
    const char* value;
    double rate;
  } cases[] = {{"50", 5}, {"100", 5}, {"100.0001", 3}, {"250", 0}, {"1000", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_DOUBLE_EQ(app::PercentualTabelaComissao(1, money(c.value)), c.rate);
  }
  // A value above every range falls back to the last row. While that row held 0, the result for
  // 1000 could not be told from finding nothing, so the rate is raised to 2 to make the fallback
  // visible.
  run(QStringLiteral("update tabela_comissao set comissao = 2 where id = 3"));
  EXPECT_DOUBLE_EQ(app::PercentualTabelaComissao(1, money("1000")), 2);  // the last row
}

// One order is priced under each commission kind, with figures chosen so that every kind gives a
// different amount. The order total, 123.45, also differs from the 160 of its live items, which
// shows which base each kind uses.
TEST_F(LibraryQueriesTest, OrderCommissionByConfiguredKind) {
  run(
      QStringLiteral("insert into funcionario (id, nome, ativo, perc_comissao) "
                     "values (5, 'VENDEDOR', 'T', 10)"));
  product(1, 0, 0, 0, 4);
  product(2, 0, 0, 0, 10);
  run(
      QStringLiteral("insert into tabela_comissao (id, idproduto, faixa_fim, comissao) "
                     "values (1, 2, 50, 1)"));
  run(
      QStringLiteral("insert into tabela_comissao (id, idproduto, faixa_fim, comissao) "
                     "values (2, 2, 500, 2)"));
  // The afternoon time matters: rounding the day number instead of cutting it would turn Sunday
  // into Monday and read another day's flag.
  order(1, QStringLiteral("1"), 5, at(2026, 3, 1, 15, 30), 123.45);  // a Sunday
  item(1, 1, 1, 20, 100, QStringLiteral("N"));
  item(2, 1, 2, 60, 60, QStringLiteral("N"));
  item(3, 1, 2, 60, 900, QStringLiteral("S"));

  // Kind 0 takes the seller's 10% of the order total: 12.345, or half of it, 6.1725, when the day
  // is not a full one. Kind 1 adds 4 and 6 from the two live items. Kind 2 finds 60 above the 50
  // range, so item 2 gets 2%, which is 1.2. The cancelled 900 would show in kinds 1 and 2 if it
  // were counted.
  const struct {
    const char* name;
    int kind;
    bool fullOnSunday;
    const char* commission;
  } cases[] = {
      {"salesperson, full day", 0, true, "12.345"},
      {"salesperson, half on Sunday", 0, false, "6.1725"},
      {"product rates", 1, true, "10"},      // 100 x 4% + 60 x 10%
      {"commission table", 2, true, "1.2"},  // item 1 has no table; item 2 at 2%
      {"unknown kind keeps rate 0", 3, true, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::gTipoComissao = c.kind;
    app::gComissaoIntegral.fill(true);
    // Index 6 is Sunday, the weekday of the order. The other days stay full, so reading a wrong
    // index would miss the halving.
    app::gComissaoIntegral[6] = c.fullOnSunday;
    EXPECT_EQ(app::CalculaComissaoPedido(1), money(c.commission));
  }
  EXPECT_EQ(app::CalculaComissaoPedido(99), Money());
}

TEST_F(LibraryQueriesTest, DayCashTotals) {
  // TotaisCaixaDia reports through these two globals. They start at 9 so that a day without
  // movements has to overwrite them with 0 rather than leave old totals in place.
  app::gTotalDebitoCaixa = 9;
  app::gTotalCreditoCaixa = 9;
  app::TotaisCaixaDia(date(2026, 3, 2));
  EXPECT_DOUBLE_EQ(app::gTotalDebitoCaixa, 0);
  EXPECT_DOUBLE_EQ(app::gTotalCreditoCaixa, 0);

  const auto movement = [this](int id, DateTime day, const char* dc, double valor) {
    run(QStringLiteral("insert into caixa_mov (id, id_caixa, idfunc, data_mov, dc, valor) "
                       "values (?, 1, 1, ?, ?, ?)"),
        {id, app::toQDateTime(day), QString::fromLatin1(dc), valor});
  };
  // Credits of the day are 100 + 50.25 = 150.25 and the debit is 30, even one second before
  // midnight. Movement 4 falls exactly at the start of the next day, so an end bound that included
  // midnight would add its 1000.
  movement(1, date(2026, 3, 2), "C", 100);
  // Settlements stamp their time of day: they still belong to that day.
  movement(2, *DateTime::fromParts({2026, 3, 2, 14, 35, 0, 0}), "C", 50.25);
  movement(3, *DateTime::fromParts({2026, 3, 2, 23, 59, 59, 0}), "D", 30);
  movement(4, date(2026, 3, 3), "D", 1000);
  app::TotaisCaixaDia(date(2026, 3, 2));
  EXPECT_DOUBLE_EQ(app::gTotalCreditoCaixa, 150.25);
  EXPECT_DOUBLE_EQ(app::gTotalDebitoCaixa, 30);
}

TEST_F(LibraryQueriesTest, ServiceOrderHoursAndWork) {
  EXPECT_DOUBLE_EQ(app::HorasOS(1), 0);
  EXPECT_EQ(app::ServicosRealizadosOS(1), QString());
  // The time spent is kept in a timestamp column as an offset from day number 0, where 1 is a
  // whole day.
  const auto hours = [this](int id, int os, DateTime spent, const QString& done) {
    run(QStringLiteral("insert into os_horas (id, id_os, id_funcionario, tempo_gasto, realizado) "
                       "values (?, ?, 1, ?, ?)"),
        {id, os, app::toQDateTime(spent), done});
  };
  // The first text ends with a space of its own, and the expected result holds just that one
  // between the two texts.
  hours(1, 1, DateTime::fromDayNumber(0.125), QStringLiteral("Troca de óleo. "));
  hours(2, 1, DateTime::fromDayNumber(0.0625), QStringLiteral("Alinhamento."));
  hours(3, 2, DateTime::fromDayNumber(0.5), QStringLiteral("Outro"));
  // The sum is in days, not hours: 0.125 is 3 hours and 0.0625 is 1.5, which makes 0.1875, or 4.5
  // hours. The tolerance leaves room for the trip through the timestamp column.
  EXPECT_NEAR(app::HorasOS(1), 0.1875, 1e-9);
  EXPECT_EQ(app::ServicosRealizadosOS(1), QStringLiteral("Troca de óleo. Alinhamento."));
}

TEST_F(LibraryQueriesTest, TablesAndRegister61) {
  ensureTable(QStringLiteral("MESAS_ABERTAS"),
              QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, ID_MESA INTEGER NOT NULL, "
                             "STATUS INTEGER NOT NULL, NUMERO_MESA VARCHAR(20)"));
  ensureTable(QStringLiteral("REGISTRO61"),
              QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, DATA_EMISSAO TIMESTAMP, "
                             "NUM_ORDEM VARCHAR(10), IDPRODUTO INTEGER NOT NULL, "
                             "IDEMPRESA INTEGER NOT NULL"));
  run(
      QStringLiteral("insert into mesas_abertas (id, id_mesa, status, numero_mesa) "
                     "values (1, 1, 0, '12')"));
  EXPECT_EQ(app::NumeroMesa(1), QStringLiteral("12"));
  EXPECT_EQ(app::NumeroMesa(2), QString());
  app::AtualizaStatusMesa(1, 3);
  EXPECT_EQ(scalar(QStringLiteral("select status from mesas_abertas where id = 1")),
            QStringLiteral("3"));

  // Notes 4 and 5 each miss on one point, company 2 and the following day. Their numbers, 000001
  // and 000099, would become the first or the last if either filter were dropped.
  const auto note = [this](int id, DateTime day, const char* number, int company) {
    run(QStringLiteral("insert into registro61 (id, data_emissao, num_ordem, idproduto, "
                       "idempresa) values (?, ?, ?, 1, ?)"),
        {id, app::toQDateTime(day), QString::fromLatin1(number), company});
  };
  note(1, date(2026, 3, 2), "000020", 1);
  note(2, date(2026, 3, 2), "000011", 1);
  note(3, date(2026, 3, 2), "000015", 1);
  note(4, date(2026, 3, 2), "000001", 2);
  note(5, date(2026, 3, 3), "000099", 1);
  // Numbers without zeros in front, one of them late in the day: by value, the whole day.
  note(6, date(2026, 3, 5), "9", 1);
  note(7, *DateTime::fromParts({2026, 3, 5, 18, 30, 0, 0}), "10", 1);
  note(8, date(2026, 3, 5), "88", 1);
  // On 5 March a comparison as text would put "10" first and "9" last, whereas by value the range
  // is 9 to 88. The answers keep the stored form, so 000011 comes back with its zeros.
  const struct {
    const char* caso;
    DateTime dia;
    const char* primeiro;
    const char* ultimo;
  } casos[] = {
      {"zero-filled numbers", date(2026, 3, 2), "000011", "000020"},
      {"numbers by their value", date(2026, 3, 5), "9", "88"},
      {"a day without notes", date(2026, 3, 4), "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Both outputs start with a marker, so a day without notes must clear them and not merely
    // leave them untouched.
    QString first = QStringLiteral("x");
    QString last = QStringLiteral("y");
    app::FaixaNumOrdemRegistro61(c.dia, first, last);
    EXPECT_EQ(first, QString::fromLatin1(c.primeiro));
    EXPECT_EQ(last, QString::fromLatin1(c.ultimo));
  }
}

// Adds a small fuel station to the shared fixture: one tank, one pump and two nozzles, all serving
// product 7. Routines can then be followed from a nozzle code through the tank to the product and
// its stock.
class FuelQueriesTest : public LibraryQueriesTest {
 protected:
  void SetUp() override {
    // The parent set-up must run first: it prepares the database used below and sets company 1,
    // the company of the stock row.
    LibraryQueriesTest::SetUp();
    ensureTable(QStringLiteral("TANQUES_ABASTEC"),
                QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, TANQUE_NUMERO INTEGER, "
                               "ID_PRODUTO INTEGER"));
    ensureTable(QStringLiteral("BOMBAS_ABASTEC"),
                QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, BOMBA_NUMERO INTEGER"));
    ensureTable(QStringLiteral("BICOS_ABASTEC"),
                QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, ID_TANQUE INTEGER, "
                               "ID_BOMBA INTEGER, BICO_CONCENTRADOR VARCHAR(2) NOT NULL"));
    ensureTable(QStringLiteral("ABASTECIMENTOS"),
                QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, NUM_BICO VARCHAR(2), "
                               "LITROS DECIMAL(15,3), STATUS_ABASTEC INTEGER, IDPRODUTO INTEGER, "
                               "DATA_ABAST TIMESTAMP, HORA_ABASTEC TIMESTAMP, "
                               "REMANECENTE CHAR(1) NOT NULL, AUTOMATICO CHAR(1)"));
    ensureTable(QStringLiteral("PLACAS_ABASTEC"),
                QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, ID_TANQUE INTEGER NOT NULL, "
                               "ID_BOMBA INTEGER NOT NULL, ID_BICO INTEGER NOT NULL, "
                               "DATA TIMESTAMP, VESPEB DOUBLE PRECISION"));
    // Tank 1 holds product 7 through pump 3 and nozzles "01" and "02".
    run(
        QStringLiteral("insert into tanques_abastec (id, tanque_numero, id_produto) "
                       "values (1, 11, 7)"));
    // Ids and visible numbers differ on purpose, pump 3 being number 33 and tank 1 number 11, so
    // that a query mixing them up gives a wrong answer.
    run(QStringLiteral("insert into bombas_abastec (id, bomba_numero) values (3, 33)"));
    run(
        QStringLiteral("insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) "
                       "values (1, 1, 3, '01')"));
    run(
        QStringLiteral("insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) "
                       "values (2, 1, 3, '02')"));
    run(
        QStringLiteral("insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
                       "values (1, 1, 7, 1500.5, 0)"));
  }

  // Stores the day and the full moment in separate columns, as the litre queries filter by day and
  // by time of day. The automatic flag follows the id, "S" for even and "N" for odd, so the caller
  // chooses it through the id.
  void fuelling(int id, const char* bico, double liters, int status, DateTime when) {
    run(QStringLiteral("insert into abastecimentos (id, num_bico, litros, status_abastec, "
                       "idproduto, data_abast, hora_abastec, remanecente, automatico) "
                       "values (?, ?, ?, ?, 7, ?, ?, 'N', ?)"),
        {id, QString::fromLatin1(bico), liters, status, app::toQDateTime(when.datePart()),
         app::toQDateTime(when), id % 2 == 0 ? QStringLiteral("S") : QStringLiteral("N")});
  }
};

TEST_F(FuelQueriesTest, NozzlePumpAndTankAnswers) {
  // Goes from nozzle "02" to tank 1, then to product 7 and its stock in company 1. An unknown
  // nozzle gives 0.
  EXPECT_DOUBLE_EQ(app::EstoqueBico(QStringLiteral("02")), 1500.5);
  EXPECT_DOUBLE_EQ(app::EstoqueBico(QStringLiteral("09")), 0);
  // Both nozzles serve product 7, so the check is on the two-character length of a code and does
  // not depend on which one is returned.
  EXPECT_EQ(app::BicoDoProduto(7).size(), 2);
  EXPECT_EQ(app::BicoDoProduto(8), QString());
  EXPECT_EQ(app::QuantidadeBicos(), 2);
  EXPECT_TRUE(app::ExisteBico(QStringLiteral("01")));
  // Nozzle codes are matched as text with their leading zero, while the pump and tank checks below
  // take the visible number: 33 and 11 exist, their ids 3 and 1 do not.
  EXPECT_FALSE(app::ExisteBico(QStringLiteral("1")));
  EXPECT_TRUE(app::ExisteBomba(33));
  EXPECT_FALSE(app::ExisteBomba(3));
  EXPECT_TRUE(app::ExisteTanque(11));
  EXPECT_FALSE(app::ExisteTanque(1));

  EXPECT_DOUBLE_EQ(app::SomaVespebBico(1, date(2026, 3, 2)), 0);
  run(QStringLiteral("insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, vespeb) "
                     "values (1, 1, 3, 1, ?, 0.25)"),
      {app::toQDateTime(date(2026, 3, 2))});
  run(QStringLiteral("insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, vespeb) "
                     "values (2, 1, 3, 1, ?, 0.5)"),
      {app::toQDateTime(date(2026, 3, 2))});
  EXPECT_DOUBLE_EQ(app::SomaVespebBico(1, date(2026, 3, 2)), 0.75);
}

TEST_F(FuelQueriesTest, LitresByDayAndTimeOfDay) {
  // Each amount is double the one before, so any total can be made from just one set of rows. A
  // wrong sum therefore shows which fuelling was added or missed.
  fuelling(1, "01", 10, 3, at(2026, 3, 2, 8, 0));
  fuelling(2, "01", 20, 3, at(2026, 3, 2, 14, 0));
  fuelling(3, "01", 40, 3, at(2026, 3, 3, 9, 0));
  fuelling(4, "01", 80, 4, at(2026, 3, 2, 9, 0));   // other status
  fuelling(5, "02", 160, 3, at(2026, 3, 2, 9, 0));  // other nozzle
  const QString nozzle = QStringLiteral("01");
  // Flag "N" keeps to the given day and "S" also takes later days. Mode 0 is at or before the
  // time, mode 1 at or after it, both inclusive. The last case gives 20 + 40 = 60: the 8:00
  // fuelling is too early, and the next day's 9:00 sits on the limit.
  const struct {
    const char* name;
    const char* flag;
    int mode;  // -1: no time condition
    int hour;
    double liters;
  } cases[] = {
      {"the day", "N", -1, 0, 30},
      {"the day and later", "S", -1, 0, 70},
      {"the day, at or before 14:00", "N", 0, 14, 30},
      {"the day, at or before 13:59", "N", 0, 13, 10},
      {"the day, at or after 14:00", "N", 1, 14, 20},
      {"from the day, at or after 9:00", "S", 1, 9, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString flag = QString::fromLatin1(c.flag);
    // The limit is passed on 30 December 1899 while the fuellings are from 2026, so the match has
    // to be on the time of day alone. Compared as full moments, no fuelling would be at or before
    // it. Hour 13 is turned into 13:59, one minute short of the 14:00 fuelling.
    const double liters =
        c.mode < 0
            ? app::LitrosAbastecidos(nozzle, 7, 3, date(2026, 3, 2), flag)
            : app::LitrosAbastecidosHora(
                  nozzle, 7, 3, date(2026, 3, 2), flag,
                  c.hour == 13 ? at(1899, 12, 30, 13, 59) : at(1899, 12, 30, c.hour, 0), c.mode);
    EXPECT_DOUBLE_EQ(liters, c.liters);
  }
}

TEST_F(FuelQueriesTest, OrderTotalizersPerItemOrPerNozzle) {
  // Ids 1 and 3 are both odd, so both fuellings are not automatic and can fall into the same group
  // when totals are taken per nozzle.
  fuelling(1, "01", 10, 3, at(2026, 3, 2, 8, 0));
  fuelling(3, "01", 10, 3, at(2026, 3, 2, 9, 0));
  // Ties an item to a fuelling and gives its opening and closing totalizer readings, ei and ef.
  // Tank, pump and nozzle are stored by id, not by visible number.
  const auto fuelItem = [this](int id, int pedido, int abastecimento, double ei, double ef) {
    run(QStringLiteral("insert into pedido_itens (id, idpedido, idproduto, id_tanque, id_bomba, "
                       "id_bico, id_abastecimento, ei, ef) values (?, ?, 7, 1, 3, 1, ?, ?, ?)"),
        {id, pedido, abastecimento, ei, ef});
  };
  fuelItem(1, 1, 1, 100, 110);
  fuelItem(2, 1, 3, 110, 120);
  fuelItem(3, 2, 1, 500, 510);

  // The global set must be created before it is dereferenced and loaded. With false, the load
  // gives one row per item of order 1; the item of order 2 shares fuelling 1 but must not appear.
  app::CriaCamposEncerrante();
  app::CarregaEncerrantesPedido(*app::gCamposEncerrante, 1, false);
  auto& list = *app::gCamposEncerrante;
  ASSERT_EQ(list.recordCount(), 2);
  // Sorting by the opening reading fixes which row is first, the one from 100 to 110, whatever
  // order the query returned.
  list.setIndexFieldNames(QStringLiteral("EI"));
  list.first();
  EXPECT_EQ(list.fieldByName(QStringLiteral("TANQUE")).asInteger(), 11);
  EXPECT_EQ(list.fieldByName(QStringLiteral("BOMBA")).asInteger(), 33);
  EXPECT_EQ(list.fieldByName(QStringLiteral("BICO")).asString(), QStringLiteral("01"));
  EXPECT_DOUBLE_EQ(list.fieldByName(QStringLiteral("EF")).asFloat(), 110);
  EXPECT_EQ(list.fieldByName(QStringLiteral("AUTO")).asString(), QStringLiteral("N"));

  // Created again before the second load, so the two earlier rows do not add to the count. From
  // here on the set is reached through the global pointer, not through the reference taken above.
  app::CriaCamposEncerrante();
  app::CarregaEncerrantesPedido(*app::gCamposEncerrante, 1, true);
  ASSERT_EQ(app::gCamposEncerrante->recordCount(), 1);  // both fuellings are "N"
  app::gCamposEncerrante->first();
  // The two items merge into one span for the nozzle, from the lowest opening reading, 100, to the
  // highest closing one, 120.
  EXPECT_DOUBLE_EQ(app::gCamposEncerrante->fieldByName(QStringLiteral("EI")).asFloat(), 100);
  EXPECT_DOUBLE_EQ(app::gCamposEncerrante->fieldByName(QStringLiteral("EF")).asFloat(), 120);

  app::CriaCamposBomba();
  EXPECT_TRUE(app::gCamposBomba->active());
  EXPECT_EQ(app::gCamposBomba->fieldCount(), 3);
  // Both sets are held by globals, so they are released here instead of staying alive into later
  // tests.
  app::gCamposEncerrante.reset();
  app::gCamposBomba.reset();
}

}  // namespace
}  // namespace apptest
