#include "app/routines/stock_movement.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include <functional>
#include <utility>

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

using app::ClientDataSet;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

class StockMovementTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    dm_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, paf_, clock_);
    app::gIDEmpresa = 1;
    app::gControlarEstComp.clear();
    items_.addFieldDef(q("IDPRODUTO"), app::TFieldType::ftInteger);
    items_.addFieldDef(q("QUANTIDADE"), app::TFieldType::ftFloat);
    items_.addFieldDef(q("CANCELADO"), app::TFieldType::ftString, 1);
    items_.createDataSet();
  }
  void TearDown() override {
    dm_.reset();
    DatabaseTest::TearDown();
  }

  struct Product {
    int id;
    const char* descricao;
    const char* controlar;
    const char* combustivel;
    int tipoprod;
  };
  void insertProduct(const Product& p, double estoque) {
    database().execute(
        q("insert into produtos (id, descricao, unidade, ativo, codigo_ncm, edita_desc_ped, "
          "bens_consumo, prod_componente, controlar_estoque, combustivel, tipoprod, estoque, "
          "preco_venda) values (?, ?, 'UN', 'T', '22030000', 'N', 'N', 'N', ?, ?, ?, ?, 1)"),
        {p.id, q(p.descricao), q(p.controlar), q(p.combustivel), p.tipoprod, estoque});
    insertStock(p.id, 1, estoque);
  }
  void insertStock(int product, int company, double quantity) {
    database().execute(q("insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
                         "values (gen_id(estoque_id, 1), ?, ?, ?, 0)"),
                       {company, product, quantity});
  }
  void insertComponent(int composto, int componente, double quantidade) {
    database().execute(q("insert into produto_composto (id, id_produto, quantidade, descricao, "
                         "unidade) values (?, ?, ?, 'COMPONENTE', 'UN')"),
                       {composto, componente, quantidade});
  }
  void addItem(int product, double quantity, const char* cancelado = "N") {
    items_.append();
    items_.fieldByName(q("IDPRODUTO")).setAsInteger(product);
    items_.fieldByName(q("QUANTIDADE")).setAsFloat(quantity);
    items_.fieldByName(q("CANCELADO")).setAsString(q(cancelado));
    items_.post();
  }
  double productStock(int id) {
    return scalar(QStringLiteral("select estoque from produtos where id = %1").arg(id)).toDouble();
  }
  double companyStock(int id, int company = 1) {
    return scalar(QStringLiteral("select quantidade from estoque where idproduto = %1 and "
                                 "idempresa = %2")
                      .arg(id)
                      .arg(company))
        .toDouble();
  }
  std::vector<std::pair<int, double>> movements() {
    std::vector<std::pair<int, double>> rows;
    QSqlQuery query =
        database().execute(q("select idproduto, quantidade from movimento_est order by id"));
    while (query.next())
      rows.emplace_back(query.value(0).toInt(), query.value(1).toDouble());
    return rows;
  }

  app::DefaultPafMoneySettings paf_;
  fiscal::FixedClock clock_{*fiscal::DateTime::fromParts({2026, 3, 14, 10, 30})};
  std::unique_ptr<app::TDmProdutos> dm_;
  ClientDataSet items_;
};

TEST_F(StockMovementTest, ItemsMoveTheStockOfControlledProducts) {
  const struct {
    const char* name;
    Product product;
    const char* cancelado;
    int tipo;
    double expected;
    bool logged;
  } cases[] = {
      {"out", {1, "SIMPLES", "S", "N", 0}, "N", 0, 7, true},
      {"back in", {1, "SIMPLES", "S", "N", 0}, "N", 1, 13, true},
      {"cancelled item", {1, "SIMPLES", "S", "N", 0}, "S", 0, 10, false},
      {"fuel", {1, "DIESEL", "S", "S", 0}, "N", 0, 10, false},
      {"stock not controlled", {1, "SERVICO", "N", "N", 0}, "N", 0, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database().execute(q("delete from produtos"));
    database().execute(q("delete from estoque"));
    database().execute(q("delete from movimento_est"));
    items_.emptyDataSet();
    insertProduct(c.product, 10);
    addItem(1, 3, c.cancelado);
    ASSERT_TRUE(app::Movimenta_Estoque(*dm_, c.tipo, items_));
    EXPECT_EQ(productStock(1), c.expected);
    EXPECT_EQ(companyStock(1), c.expected);
    EXPECT_EQ(movements().size(), c.logged ? 1u : 0u);
    EXPECT_FALSE(dm_->CdsMovimentoEst.active());
  }
}

TEST_F(StockMovementTest, MovedProductIsStampedAndLogged) {
  insertProduct({1, "SIMPLES", "S", "N", 0}, 10);
  insertStock(1, 2, 50);
  addItem(1, 3);
  addItem(1, 2);
  ASSERT_TRUE(app::Movimenta_Estoque(*dm_, 0, items_));
  EXPECT_EQ(productStock(1), 5);
  EXPECT_EQ(companyStock(1), 5);
  EXPECT_EQ(companyStock(1, 2), 50);  // another company's stock stays
  EXPECT_EQ(movements(), (std::vector<std::pair<int, double>>{{1, -3}, {1, -2}}));
  QSqlQuery row =
      database().execute(q("select data_estoque, hora_estoque, sincronizado from produtos"));
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.value(0).toDateTime().date(), QDate(2026, 3, 14));
  EXPECT_EQ(row.value(1).toDateTime().time(), QTime(10, 30));
  EXPECT_EQ(row.value(2).toString().trimmed(), q("N"));
}

TEST_F(StockMovementTest, ComposedProductMovesItsComponents) {
  const struct {
    const char* name;
    const char* controlarEstComp;
    int tipo;
    double composto;
    double componente;
    std::vector<std::pair<int, double>> log;
  } cases[] = {
      {"own stock not controlled", "N", 0, 10, 94, {{1, -6}}},
      {"own stock controlled", "S", 0, 8, 94, {{1, -2}, {1, -6}}},
      {"empty setting moves both", "", 0, 8, 94, {{1, -2}, {1, -6}}},
      {"taken back", "S", 1, 12, 106, {{1, 2}, {1, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database().execute(q("delete from produtos"));
    database().execute(q("delete from estoque"));
    database().execute(q("delete from movimento_est"));
    database().execute(q("delete from produto_composto"));
    items_.emptyDataSet();
    insertProduct({1, "KIT", "S", "N", 1}, 10);
    // The component's own CONTROLAR_ESTOQUE does not matter.
    insertProduct({2, "PECA", "N", "N", 0}, 100);
    insertComponent(1, 2, 3);
    app::gControlarEstComp = q(c.controlarEstComp);
    addItem(1, 2);
    ASSERT_TRUE(app::Movimenta_Estoque(*dm_, c.tipo, items_));
    EXPECT_EQ(productStock(1), c.composto);
    EXPECT_EQ(companyStock(1), c.composto);
    EXPECT_EQ(productStock(2), c.componente);
    EXPECT_EQ(companyStock(2), c.componente);
    EXPECT_EQ(movements(), c.log);
  }
}

TEST_F(StockMovementTest, UnknownKindMovesNothing) {
  insertProduct({1, "SIMPLES", "S", "N", 0}, 10);
  addItem(1, 3);
  EXPECT_FALSE(app::Movimenta_Estoque(*dm_, 2, items_));
  EXPECT_EQ(productStock(1), 10);
  EXPECT_TRUE(movements().empty());
}

TEST_F(StockMovementTest, AFailureMovesNoneOfTheItems) {
  for (int id = 1; id <= 5; ++id) {
    insertProduct({id, "PRODUTO", "S", "N", 0}, 10);
    addItem(id, 1);
  }
  // The third product is refused when saved, after two have moved.
  dm_->CdsProdutos.beforePost = [this](ClientDataSet& cds) {
    if (cds.fieldByName(q("ID")).asInteger() == 3) {
      app::RecusaRegistro(dialogs_, q("Recusado"));
    }
  };
  EXPECT_FALSE(app::Movimenta_Estoque(*dm_, 0, items_));
  for (int id = 1; id <= 5; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(productStock(id), 10);
    EXPECT_EQ(companyStock(id), 10);
  }
  EXPECT_TRUE(movements().empty());
  EXPECT_FALSE(dm_->CdsMovimentoEst.active());
  EXPECT_FALSE(database().inTransaction());
}

// A clock that runs `during` the first time a movement reads it.
class ClockWithHook final : public fiscal::Clock {
 public:
  explicit ClockWithHook(fiscal::DateTime instant) : instant_(instant) {}
  fiscal::DateTime now() const override {
    if (auto hook = std::exchange(during, nullptr)) hook();
    return instant_;
  }
  mutable std::function<void()> during;

 private:
  fiscal::DateTime instant_;
};

TEST_F(StockMovementTest, AMovementOnAnotherConnectionMeanwhileIsNotOverwritten) {
  insertProduct({1, "SIMPLES", "S", "N", 0}, 10);
  addItem(1, 3);
  app::Database other(q("outra estação"));
  other.open(settings());
  app::TDmProdutos otherProducts(other, dialogs_, paf_, clock_);
  ClientDataSet otherItems;
  otherItems.addFieldDef(q("IDPRODUTO"), app::TFieldType::ftInteger);
  otherItems.addFieldDef(q("QUANTIDADE"), app::TFieldType::ftFloat);
  otherItems.addFieldDef(q("CANCELADO"), app::TFieldType::ftString, 1);
  otherItems.createDataSet();
  otherItems.append();
  otherItems.fieldByName(q("IDPRODUTO")).setAsInteger(1);
  otherItems.fieldByName(q("QUANTIDADE")).setAsFloat(2);
  otherItems.fieldByName(q("CANCELADO")).setAsString(q("N"));
  otherItems.post();

  // While this movement is under way, the other workstation sells two of the same product.
  ClockWithHook clock(clock_.now());
  clock.during = [&] { EXPECT_TRUE(app::Movimenta_Estoque(otherProducts, 0, otherItems)); };
  app::TDmProdutos products(database(), dialogs_, paf_, clock);
  EXPECT_TRUE(app::Movimenta_Estoque(products, 0, items_));
  EXPECT_EQ(companyStock(1), 5);
  EXPECT_EQ(productStock(1), 5);
  EXPECT_EQ(movements(), (std::vector<std::pair<int, double>>{{1, -2}, {1, -3}}));
}

TEST_F(StockMovementTest, ComposedReportListsComponentsWithEveryCompanysStock) {
  insertProduct({1, "KIT", "S", "N", 1}, 0);
  insertProduct({2, "PEÇA", "S", "N", 0}, 0);
  insertProduct({3, "PARAFUSO", "S", "N", 0}, 0);
  database().execute(q("update estoque set quantidade = 4.5 where idproduto = 2"));
  insertStock(2, 2, 1234.25);
  insertComponent(1, 2, 3);
  insertComponent(1, 3, 0.5);
  testsupport::TempDir dir;
  const auto file = dir / "composto.txt";
  testsupport::writeFile(file, "old contents that must go\n");
  ASSERT_TRUE(app::GeraRelatorioEstoqueComposto(database(), file));
  const std::string text = testsupport::readFile(file);
  // Components come in the database's order; compare as a set of lines after the header.
  EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), "|001|1|KIT|UN|\r\n");
  for (const char* line :
       {"|---|002|2|COMPONENTE|UN|3,000|4,500|\r\n", "|---|002|2|COMPONENTE|UN|3,000|1234,250|\r\n",
        "|---|002|3|COMPONENTE|UN|0,500|0,000|\r\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(text.find(line), std::string::npos);
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST_F(StockMovementTest, ComposedReportFailsOnAnUnwritableFile) {
  EXPECT_FALSE(app::GeraRelatorioEstoqueComposto(database(), "/nonexistent/dir/composto.txt"));
}

TEST_F(StockMovementTest, ComponentRowNeedsAProduct) {
  insertProduct({1, "KIT", "S", "N", 1}, 0);
  insertProduct({2, "PEÇA", "S", "N", 0}, 0);
  dm_->Dados_Produto(1);
  dm_->Dados_ProdComposto(1);
  ClientDataSet& cds = dm_->CdsProdutoComposto;
  cds.beforePost = [this](ClientDataSet& ds) { app::CdsProdutoCompostoBeforePost(ds, dialogs_); };
  const struct {
    const char* name;
    QVariant produto;
    bool saved;
  } cases[] = {{"no product", QVariant(), false},
               {"zero", 0, false},
               {"negative", -2, false},
               {"product", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cds.append();
    cds.fieldByName(q("ID")).setAsInteger(1);
    cds.fieldByName(q("ID_PRODUTO")).setValue(c.produto);
    EXPECT_EQ(app::GravaClientDataSet(cds, dialogs_), c.saved);
    if (!c.saved) {
      EXPECT_EQ(dialogs_.texts().back(), q("É necessário informar o produto. verifique!!!"));
      EXPECT_EQ(dialogs_.shown().back().icon, app::MessageIcon::warning);
      cds.cancel();
    }
  }
  EXPECT_EQ(dialogs_.texts().size(), 3u);
  EXPECT_EQ(scalar(q("select descricao from produto_composto where id = 1 and id_produto = 2")),
            q("PEÇA"));
}

TEST_F(StockMovementTest, ProductCopiedForAColourAndSize) {
  insertProduct({1, "CAMISA", "S", "N", 0}, 10);
  database().execute(
      q("update produtos set ean13 = '7891234567895', preco_compra = 12.5, "
        "sincronizado = 'S' where id = 1"));
  // A key the generator gives to a row that exists already: the database's error.
  EXPECT_THROW(app::ClonarProdutoCodTamanho(database(), 1, 3, 4), app::EDatabaseError);
  database().execute(q("alter sequence produtos_id restart with 100"));
  const int copy = app::ClonarProdutoCodTamanho(database(), 1, 3, 4);
  ASSERT_EQ(copy, 101);
  QSqlQuery row = database().execute(
      q("select descricao, id_cor, id_tamanho, idprodprincipal, ean13, estoque, preco_compra, "
        "sincronizado from produtos where id = ?"),
      {copy});
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.value(0).toString(), q("CAMISA"));
  EXPECT_EQ(row.value(1).toInt(), 3);
  EXPECT_EQ(row.value(2).toInt(), 4);
  EXPECT_EQ(row.value(3).toInt(), 1);
  EXPECT_TRUE(row.value(4).isNull());
  EXPECT_EQ(row.value(5).toDouble(), 0);
  EXPECT_DOUBLE_EQ(row.value(6).toDouble(), 12.5);
  EXPECT_EQ(row.value(7).toString().trimmed(), q("N"));
  // The next copy takes the next key; a missing product gives none.
  EXPECT_EQ(app::ClonarProdutoCodTamanho(database(), 1, 5, 6), copy + 1);
  EXPECT_EQ(app::ClonarProdutoCodTamanho(database(), 999, 5, 6), 0);
  EXPECT_EQ(scalar(q("select count(*) from produtos")), q("3"));
}

}  // namespace
}  // namespace apptest
