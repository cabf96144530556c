/*
 * Runs the product data module against the database that the DatabaseTest fixture supplies, with
 * fixed money settings, a fixed clock and recorded dialogs in place of the real ones. Most tests
 * prepare rows with plain SQL, drive the module's datasets through opening, append or edit and
 * post, then compare both the dataset and what the database holds. The current company, the profit
 * margin and the price calculation kind are process-wide globals, so the fixture sets them before
 * it builds the module and tests change them afterwards. Datasets have to be opened before a
 * record is appended, and a refused record is cancelled before the next one starts. The last tests
 * add a second database file as the source of a product import.
 */
#include "app/modules/dm_produtos.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include "app/modules/dm_conexao.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

using app::ClientDataSet;
using app::TDataSetState;

// Decodes as UTF-8 because many literals here carry accents, such as 'Descrição' or 'ÓLEO'; read
// as Latin-1 they would no longer match the stored text or the dialog messages.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The number of decimals stays a public, writable member because the price test changes it between
// posts while the same module is alive. The module therefore has to ask for it at each calculation
// and not keep the value it saw when it was built.
class FixedPaf final : public app::PafMoneySettings {
 public:
  int decimais = 2;
  int gDecimais() const override { return decimais; }
  QString gMascaraDec() const override { return QStringLiteral("###,###,###,##0.00"); }
};

// Notes the path before answering, so an empty list of opened paths means no file was requested,
// which differs from a request that failed. The items are returned even when the table is set
// unreadable, so only the result of AbrirTabela can tell the import to stop.
class FakeTaxTable final : public app::TaxTableReader {
 public:
  bool readable = true;
  std::vector<QString> opened;
  std::vector<app::IBPTaxItem> items;
  bool AbrirTabela(const QString& fileName) override {
    opened.push_back(fileName);
    return readable;
  }
  const std::vector<app::IBPTaxItem>& Itens() const override { return items; }
};

// The module is declared after the settings and the clock it is built from. Members are destroyed
// in reverse order, so it goes before them even if TearDown does not run.
class DmProdutosTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // The base comes first because the module is built on its database. The globals outlive each
    // test, so they are set again here; otherwise a company number left by one test, such as 4,
    // would filter the rows of the next.
    DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    app::gMargemLucro = 0;
    app::gTipoCalcPerc = 0;
    dm_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, paf_, clock_);
  }
  void TearDown() override {
    // The module is released while the database it works on is still there; only then does the
    // base take its part down.
    dm_.reset();
    DatabaseTest::TearDown();
  }

  // A product row written directly, as another workstation would have left it.
  void insertProduct(int id, const QString& descricao, const QString& ean = {},
                     const QString& combustivel = QStringLiteral("N")) {
    // The statement goes past the dataset, so none of its defaults, EAN filling or digest is
    // applied, and the caller chooses the id. An empty EAN is stored as NULL, not as an empty
    // text.
    database().execute(
        q("insert into produtos (id, descricao, ean13, ativo, codigo_ncm, edita_desc_ped, "
          "bens_consumo, prod_componente, combustivel, estoque) "
          "values (?, ?, ?, 'T', '22030000', 'N', 'N', 'N', ?, 0)"),
        {id, descricao, ean.isEmpty() ? QVariant() : QVariant(ean), combustivel});
  }
  // The helper takes product then company, while the table lists company first, so the values are
  // swapped when bound. The day's stock starts at 0, which lets a test see whether it was changed.
  void insertStock(int product, int company, double quantity) {
    database().execute(q("insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
                         "values (gen_id(estoque_id, 1), ?, ?, ?, 0)"),
                       {company, product, quantity});
  }
  // A new product through the dataset, ready to post.
  ClientDataSet& newProduct(const QString& descricao) {
    // Key 0 is used to open the set without a product, since append needs an open dataset. The
    // reference returned is to the module's own dataset, so a later call puts a new record behind
    // a reference obtained earlier.
    dm_->Dados_Produto(0);
    ClientDataSet& cds = dm_->CdsProdutos;
    cds.append();
    cds.fieldByName(q("DESCRICAO")).setAsString(descricao);
    // Description and NCM are both filled in because the post refuses a product that lacks either
    // one.
    cds.fieldByName(q("CODIGO_NCM")).setAsString(q("22030000"));
    return cds;
  }

  FixedPaf paf_;
  // Saturday or not, the moment is always 14 March 2026, 15:09:26, so dates and times of stock
  // movements can be compared exactly.
  fiscal::FixedClock clock_{*fiscal::DateTime::fromParts({2026, 3, 14, 15, 9, 26})};
  std::unique_ptr<app::TDmProdutos> dm_;
};

TEST_F(DmProdutosTest, NewProductTakesItsKeyAndDefaults) {
  // Set before the append, because the margin of a new product is expected to be copied from this
  // global at that moment; it comes back as "35" in the table below.
  app::gMargemLucro = 35;
  ClientDataSet& cds = newProduct(q("CERVEJA"));
  const int id = cds.fieldByName(q("ID")).asInteger();
  EXPECT_GT(id, 0);
  // Expected values are written as text, numbers included, so one loop can compare fields of
  // different types through asString.
  const struct {
    const char* field;
    const char* value;
  } cases[] = {
      {"ATIVO", "T"},
      {"CONTROLAR_ESTOQUE", "S"},
      {"PERC_DESC", "0"},
      {"PERC_COM", "0"},
      {"PRECO_COMPRA", "0"},
      {"PRECO_VENDA", "0"},
      {"ESTOQUE", "0"},
      {"ALIQUOTA_ICMS", "0"},
      {"ALIQUOTA_IPI", "0"},
      {"TIPOPROD", "0"},
      {"TIPO_PRODUTO", "0"},
      {"QUANT_CAIXA", "1"},
      {"MARGEM_LUCRO", "35"},
      {"IPPT", "T"},
      {"IAT", "T"},
      {"EDITA_DESC_PED", "N"},
      {"EXCECAO_NCM", "0"},
      {"BENS_CONSUMO", "N"},
      {"PROD_COMPONENTE", "N"},
      {"FRACIONADO", "N"},
      {"PESAVEL", "N"},
      {"COMBUSTIVEL", "N"},
      {"A_GRANEL", "N"},
      {"ITEM_A_COMPOR", "N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const app::Field& field = cds.fieldByName(q(c.field));
    // Null is tested apart from the text, since a default must be a real value in the record and
    // not just something that reads like one.
    EXPECT_FALSE(field.isNull());
    EXPECT_EQ(field.asString(), q(c.value));
  }
  ASSERT_TRUE(app::GravaClientDataSet(cds, dialogs_));
  // The next product takes the generator's next value.
  newProduct(q("OUTRA"));
  // The key is taken at append, not at post: this second product has not been saved and already
  // holds the next number. It is read through the same reference because both products pass
  // through one dataset.
  EXPECT_EQ(cds.fieldByName(q("ID")).asInteger(), id + 1);
}

// A product refused for a value it needs names it as its register does, never by its column.
TEST_F(DmProdutosTest, AMissingValueIsNamedAsTheRegisterNamesIt) {
  const struct {
    const char* campo;
    const char* mensagem;
  } casos[] = {
      {"CODIGO_NCM", "O campo 'Cód. NCM' deve ter um valor"},
      {"DESCRICAO", "O campo 'Descrição' deve ter um valor"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    ClientDataSet& cds = newProduct(q("CERVEJA"));
    // Both required fields were filled by newProduct, so clearing one leaves exactly one reason
    // for the refusal.
    cds.fieldByName(q(c.campo)).clear();
    EXPECT_FALSE(app::GravaClientDataSet(cds, dialogs_));
    ASSERT_FALSE(dialogs_.texts().empty());
    // Messages pile up over the cases, so the one that belongs to this case is the last.
    EXPECT_EQ(dialogs_.texts().back(), QString::fromUtf8(c.mensagem));
    // The refused record is still being inserted; it is dropped before the next case opens the
    // dataset again.
    cds.cancel();
  }
}

TEST_F(DmProdutosTest, DetailRecordsTakeTheirKeysAndTheCurrentMasterRows) {
  insertProduct(40, q("PRODUTO"));
  // Company 3 differs from the 1 set in SetUp, so an IDEMPRESA of 3 below shows that the current
  // value of the global was used.
  app::gIDEmpresa = 3;
  ASSERT_TRUE(dm_->Dados_Produto(40));
  database().execute(
      q("insert into grupo (id, descricao, ativo, ativo_venda) "
        "values (7, 'BEBIDAS', 'T', 'T')"));
  ASSERT_TRUE(dm_->Dados_Grupo());
  // A new size is expected to continue from the highest number stored: 41 here gives the 42
  // expected below.
  database().execute(q("insert into produto_tamanho (id, numero) values (1, 41)"));

  // Each case opens its dataset, appends a record and lists the fields that must already be filled
  // at that point, before anything is posted.
  struct Case {
    const char* name;
    ClientDataSet* cds;
    std::function<void()> open;
    std::vector<std::pair<const char*, QVariant>> expected;
  };
  // The expected 40 and 7 come from the product and group made current above. Order matters for
  // the subgroup: it takes its IDGRUPO from the current group, and the group case before it
  // reopens that set and cancels its new row.
  const std::vector<Case> cases = {
      {"aliquota",
       &dm_->CdsProduto_Aliquota,
       [&] { dm_->Dados_Produto_Aliquota(40, {}); },
       {{"IDPRODUTO", 40}, {"ALIQUOTA", 0.0}, {"REDUCAO_BASE", 0.0}}},
      {"estoque", &dm_->CdsEstoque, [&] { dm_->Dados_Estoque(40, 3); }, {{"IDEMPRESA", 3}}},
      {"movimento", &dm_->CdsMovimentoEst, [&] { dm_->Dados_MovimentoEst(0); }, {{"IDEMPRESA", 3}}},
      {"fechamento",
       &dm_->CdsFechamentoEst,
       [&] { dm_->Dados_FechamentoEst(0); },
       {{"IDEMPRESA", 3}}},
      {"fornecedor",
       &dm_->CdsProdutoFornecedor,
       [&] { dm_->Dados_ProdFornecedor(40); },
       {{"IDPRODUTO", 40}}},
      {"composto", &dm_->CdsProdutoComposto, [&] { dm_->Dados_ProdComposto(40); }, {{"ID", 40}}},
      {"grupo",
       &dm_->CdsGrupo,
       [&] { dm_->Dados_Grupo(); },
       {{"ATIVO", q("T")}, {"ATIVO_VENDA", q("T")}}},
      {"subgrupo",
       &dm_->CdsSubGrupo,
       [&] { dm_->Dados_SubGrupo(7); },
       {{"IDGRUPO", 7}, {"ATIVO", q("T")}}},
      {"ncm", &dm_->CdsNCM, [&] { dm_->Dados_NCM(); }, {{"EXCECAO", 0}}},
      {"tamanho", &dm_->CdsProdutoTamanho, [&] { dm_->Dados_ProdTamanho(); }, {{"NUMERO", 42}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    c.cds->append();
    for (const auto& [field, value] : c.expected) {
      SCOPED_TRACE(field);
      // The expected value is converted to the field's own type first, so an int such as 40 or a
      // double such as 0.0 is compared like with like, whatever type the column has.
      EXPECT_EQ(c.cds->fieldByName(q(field)).value(),
                c.cds->fieldByName(q(field)).converted(value));
    }
    // Nothing is saved: the defaults are what is tested, and a stored row would be there for the
    // cases that follow.
    c.cds->cancel();
  }
  // Keys from the generators named after the tables.
  const struct {
    // These records are checked against the generator itself, because their keys depend on how
    // often it has already been used and cannot be written as constants.
    ClientDataSet* cds;
    std::function<void()> open;
    const char* generator;
  } keyed[] = {
      {&dm_->CdsProdutoCor, [&] { dm_->Dados_ProdCor(); }, "PRODUTO_CORES_ID"},
      {&dm_->CdsEmpenho,
       [&] {
         // The product parameter is set before reopening, as the query runs with the values it has
         // at that time.
         dm_->Empenho.Qry.params().setValue(q("pID"), 40);
         dm_->Empenho.reopen();
       },
       "EMPENHO_ID"},
      {&dm_->CdsMovimentoEst, [&] { dm_->Dados_MovimentoEst(0); }, "MOVIMENTO_EST_ID"},
  };
  for (const auto& c : keyed) {
    SCOPED_TRACE(c.generator);
    c.open();
    c.cds->append();
    // gen_id with a step of 0 reads the generator without moving it. Right after the append its
    // value must equal the new ID, which proves that the key came from this generator. Both sides
    // are compared as text because scalar gives text.
    EXPECT_EQ(QString::number(c.cds->fieldByName(q("ID")).asInteger()),
              scalar(QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(q(c.generator))));
    c.cds->cancel();
  }
}

TEST_F(DmProdutosTest, MovementDatedByTheClock) {
  // No movement has key 0, so the call answers false, yet it leaves the set open and the append
  // that follows depends on that.
  ASSERT_FALSE(dm_->Dados_MovimentoEst(0));
  dm_->CdsMovimentoEst.append();
  const auto data = dm_->CdsMovimentoEst.fieldByName(q("DATA")).asDateTime().parts();
  const auto hora = dm_->CdsMovimentoEst.fieldByName(q("HORA")).asDateTime().parts();
  // The date field holds the day alone, with its time parts at zero, and the time field holds the
  // time alone, placed on 30 December 1899, the day zero of Delphi dates.
  EXPECT_EQ(data, (fiscal::DateTimeParts{2026, 3, 14}));
  EXPECT_EQ(hora, (fiscal::DateTimeParts{1899, 12, 30, 15, 9, 26}));
}

TEST_F(DmProdutosTest, ZeroSalePriceIsDerivedFromCostAndMarginAndCut) {
  // Kind 0 adds the margin to the cost: 10 × 1.25 = 12.50. Kind 1 treats it as a share of the
  // price: 10 / (1 - 0.25) = 13.3333, cut to 13.33 or, with three decimals, 13.333. Cutting shows
  // in 1 × 1.6666, which gives 1.66 where rounding would give 1.67. A margin of 100% would make
  // the divisor zero, so the price stays 0, as it does for a kind without a rule.
  const struct {
    const char* name;
    int tipoCalcPerc;
    int decimais;
    double custo;
    double margem;
    double precoVenda;
    const char* expected;
  } cases[] = {
      {"markup on cost", 0, 2, 10, 25, 0, "12.5000"},
      {"margin on price", 1, 2, 10, 25, 0, "13.3300"},
      {"margin on price, three decimals", 1, 3, 10, 25, 0, "13.3330"},
      {"cut, not rounded", 0, 2, 1, 66.66, 0, "1.6600"},  // 1.6666
      {"price given is kept", 0, 2, 10, 25, 7.77, "7.7700"},
      {"margin of 100% on price gives none", 1, 2, 10, 100, 0, "0.0000"},
      {"calculation kind without a rule", 2, 2, 10, 25, 0, "0.0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::gTipoCalcPerc = c.tipoCalcPerc;
    paf_.decimais = c.decimais;
    ClientDataSet& cds = newProduct(q("PRODUTO"));
    cds.fieldByName(q("PRECO_COMPRA")).setAsFloat(c.custo);
    cds.fieldByName(q("MARGEM_LUCRO")).setAsFloat(c.margem);
    // A price of 0 is the signal to derive one at post; any other value, such as 7.77, must pass
    // through unchanged.
    cds.fieldByName(q("PRECO_VENDA")).setAsFloat(c.precoVenda);
    ASSERT_TRUE(app::GravaClientDataSet(cds, dialogs_));
    const std::string expected = c.expected;
    // The price is checked twice, in the dataset and in the stored row, so a value derived only on
    // one side would fail. Four decimals are printed whatever the precision used for cutting,
    // hence "13.3300".
    EXPECT_EQ(cds.fieldByName(q("PRECO_VENDA")).asMoney().toXml(4), expected);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select preco_venda from produtos where id = %1")
                                .arg(cds.fieldByName(q("ID")).asInteger()))
                         .toDouble(),
                     std::stod(expected));
  }
}

TEST_F(DmProdutosTest, EmptyEanBecomesTheZeroFilledKey) {
  const struct {
    const char* name;
    const char* ean;
    const char* expected;  // "%1" is the key
  } cases[] = {
      {"empty", "", "%1"},
      {"blank", "   ", "%1"},
      {"given", "7891234567895", "7891234567895"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientDataSet& cds = newProduct(q("PRODUTO"));
    cds.fieldByName(q("EAN13")).setAsString(q(c.ean));
    ASSERT_TRUE(app::GravaClientDataSet(cds, dialogs_));
    const int id = cds.fieldByName(q("ID")).asInteger();
    // The key is known only once the record exists, so the expected EAN is built from it: key 57
    // padded on the left to 13 digits is 0000000000057. Three blanks count as empty.
    const QString expected = std::string(c.expected) == "%1"
                                 ? QString::number(id).rightJustified(13, u'0')
                                 : q(c.expected);
    EXPECT_EQ(cds.fieldByName(q("EAN13")).asString(), expected);
  }
  // Key 57 gives eleven zeros and 57.
  database().execute(q("alter sequence produtos_id restart with 56"));
  // Looking the row up by id = 57 also checks the key: with any other number the query would find
  // no row and the comparison would fail.
  ClientDataSet& cds = newProduct(q("PRODUTO 57"));
  ASSERT_TRUE(app::GravaClientDataSet(cds, dialogs_));
  EXPECT_EQ(scalar(q("select ean13 from produtos where id = 57")), q("0000000000057"));
}

// The CEST is stored as its seven digits whichever form was typed; a text that is no CEST is
// refused by the field's name and nothing is stored.
TEST_F(DmProdutosTest, TheCestIsStoredAsItsSevenDigitsOrRefused) {
  // An empty text and nullptr mean different things here: the first is a valid CEST left blank and
  // is saved, the second marks a text that must be refused. Points are accepted only in the 2-3-2
  // grouping, so 01.001.00 passes and 010.010.0 does not, although both hold seven digits.
  const struct {
    const char* name;
    const char* typed;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"digits", "0100100", "0100100"},
      {"printed form", "01.001.00", "0100100"},
      {"blanks around", " 28.038.00 ", "2803800"},
      {"empty", "", ""},
      {"six digits", "010010", nullptr},
      {"letters", "01A0100", nullptr},
      {"points out of place", "010.010.0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientDataSet& cds = newProduct(q("PRODUTO"));
    cds.fieldByName(q("COD_CEST")).setAsString(q(c.typed));
    // The key is read before the post, because it is also needed to show that a refused product
    // has no row.
    const int id = cds.fieldByName(q("ID")).asInteger();
    const bool saved = app::GravaClientDataSet(cds, dialogs_);
    if (c.stored == nullptr) {
      EXPECT_FALSE(saved);
      ASSERT_FALSE(dialogs_.texts().empty());
      // The message quotes the text as typed but without the blanks around it.
      EXPECT_EQ(dialogs_.texts().back(),
                q("O CEST \"%1\" não é um código válido: o campo \"CEST\" leva os 7 dígitos do "
                  "código, só os números (0100100) ou com os pontos (01.001.00). Corrija-o ou "
                  "deixe-o vazio.")
                    .arg(q(c.typed).trimmed()));
      EXPECT_EQ(scalar(q("select count(*) from produtos where id = %1").arg(id)), q("0"));
      // Takes the dataset out of the insert left by the refusal, so the next case can open it
      // afresh.
      cds.cancel();
      continue;
    }
    ASSERT_TRUE(saved);
    // coalesce turns NULL into an empty text, so the blank case passes whether the column was left
    // null or stored empty.
    EXPECT_EQ(scalar(q("select coalesce(cod_cest, '') from produtos where id = %1").arg(id)),
              q(c.stored));
  }
}

TEST_F(DmProdutosTest, EveryPostMarksTheProductUnsyncedAndStoresItsDigest) {
  insertProduct(5, q("ANTES"));
  // The row begins as synchronized and with a digest that cannot be right, so both fields have to
  // change for the test to pass.
  database().execute(q("update produtos set sincronizado = 'S', md5registro = 'X' where id = 5"));
  ASSERT_TRUE(dm_->Dados_Produto(5));
  ClientDataSet& cds = dm_->CdsProdutos;
  cds.edit();
  cds.fieldByName(q("DESCRICAO")).setAsString(q("DEPOIS"));
  ASSERT_TRUE(app::GravaClientDataSet(cds, dialogs_));
  EXPECT_EQ(cds.fieldByName(q("SINCRONIZADO")).asString(), q("N"));
  // The digest is computed again below on a record that already contains it. The two can agree
  // only if the calculation leaves MD5REGISTRO out; otherwise storing the result would change the
  // next one.
  const QString first = cds.fieldByName(q("MD5REGISTRO")).asString();
  // The digest is of the record as stored, SINCRONIZADO "N" included.
  EXPECT_EQ(first, QString::fromStdString(app::CalculaMD5Registro(cds)));
  // An MD5 has 16 bytes, written as 32 hexadecimal digits.
  EXPECT_EQ(first.size(), 32);
  // Reading the product back checks that the digest survives the database: if a value returned in
  // a different form, the calculation on the reloaded record would give another result.
  ASSERT_TRUE(dm_->Dados_Produto(5));
  EXPECT_EQ(cds.fieldByName(q("MD5REGISTRO")).asString(), first);
  EXPECT_EQ(cds.fieldByName(q("SINCRONIZADO")).asString(), q("N"));
  EXPECT_EQ(QString::fromStdString(app::CalculaMD5Registro(cds)), first);

  cds.edit();
  cds.fieldByName(q("DESCRICAO")).setAsString(q("OUTRA"));
  ASSERT_TRUE(app::GravaClientDataSet(cds, dialogs_));
  // A changed description has to give another digest, which rules out one that is stored once and
  // then kept.
  EXPECT_NE(cds.fieldByName(q("MD5REGISTRO")).asString(), first);
}

TEST_F(DmProdutosTest, ScrollingProductsFollowsTheStockOfTheCurrentCompany) {
  insertProduct(1, q("A"));
  insertProduct(2, q("B"));
  // Product 2 has stock in both companies, 20 and 99, so a lookup that ignored the company could
  // return the wrong one. Product 1 has stock only in company 1.
  insertStock(1, 1, 10);
  insertStock(2, 1, 20);
  insertStock(2, 2, 99);
  app::gIDEmpresa = 1;
  ASSERT_TRUE(dm_->Dados_Produto());
  // Ordering by ID makes first() land on product 1 and next() on product 2.
  dm_->CdsProdutos.setIndexFieldNames(q("ID"));
  dm_->CdsProdutos.first();
  EXPECT_EQ(dm_->CdsEstoque.fieldByName(q("QUANTIDADE")).asFloat(), 10);
  dm_->CdsProdutos.next();
  EXPECT_EQ(dm_->CdsEstoque.fieldByName(q("IDPRODUTO")).asInteger(), 2);
  EXPECT_EQ(dm_->CdsEstoque.fieldByName(q("QUANTIDADE")).asFloat(), 20);
  // The new company takes effect on the moves that follow. Product 1 has no stock row there, so
  // the stock set must become empty and not keep the row of the product shown before.
  app::gIDEmpresa = 2;
  dm_->CdsProdutos.first();
  EXPECT_TRUE(dm_->CdsEstoque.isEmpty());
  dm_->CdsProdutos.next();
  EXPECT_EQ(dm_->CdsEstoque.fieldByName(q("QUANTIDADE")).asFloat(), 99);
}

TEST_F(DmProdutosTest, ScrollingGroupsFollowsTheirSubgroups) {
  database().execute(
      q("insert into grupo (id, descricao, ativo, ativo_venda) "
        "values (1, 'A', 'T', 'T')"));
  database().execute(
      q("insert into grupo (id, descricao, ativo, ativo_venda) "
        "values (2, 'B', 'T', 'T')"));
  database().execute(
      q("insert into subgrupo (id, idgrupo, descricao, ativo) "
        "values (10, 2, 'B1', 'T')"));
  // Opening the groups also brings up the subgroups of the first one. Group A has none, so the set
  // is empty until the move to group B.
  ASSERT_TRUE(dm_->Dados_Grupo());
  EXPECT_TRUE(dm_->CdsSubGrupo.isEmpty());
  dm_->CdsGrupo.next();
  ASSERT_EQ(dm_->CdsSubGrupo.recordCount(), 1);
  EXPECT_EQ(dm_->CdsSubGrupo.fieldByName(q("ID")).asInteger(), 10);
}

TEST_F(DmProdutosTest, LookupsFindTheirRows) {
  // Only this product is marked as fuel, which is why the fuel lookup below must return one row.
  insertProduct(1, q("GASOLINA"), q("789"), q("S"));
  insertProduct(2, q("ÓLEO"), q("111"));
  database().execute(q("insert into produto_aliquota (id, idproduto, uf) values (1, 2, 'SP')"));
  database().execute(q("insert into produto_aliquota (id, idproduto, uf) values (2, 2, 'MG')"));
  // The rows separate a prefix search from looser ones: 22030000 and 22031000 begin with 2203,
  // 22040000 shares only 220, and 12203000 contains 2203 but not at its start.
  for (const char* row : {"'1234567', '22030000'", "'1234568', '22031000'", "'7654321', '22040000'",
                          "'1111111', '12203000'"}) {
    database().execute(QStringLiteral("insert into tab_cest (cest, ncm) values (%1)").arg(q(row)));
  }
  // Given a text, Dados_Produto searches by EAN; given a number, by key.
  EXPECT_TRUE(dm_->Dados_Produto(q("111")));
  EXPECT_EQ(dm_->CdsProdutos.fieldByName(q("ID")).asInteger(), 2);
  // The whole text, quote included, has to be compared as one EAN. Were it joined into the
  // statement, its condition would hold for all rows and the call would answer true.
  EXPECT_FALSE(dm_->Dados_Produto(q("' or 1=1 --")));
  EXPECT_TRUE(dm_->Dados_ProdutoPosto());
  EXPECT_EQ(dm_->CdsProdutos.recordCount(), 1);
  EXPECT_EQ(dm_->CdsProdutos.fieldByName(q("DESCRICAO")).asString(), q("GASOLINA"));

  // An empty state means no filter, so both tax rows of product 2 come back; a named state narrows
  // the set to its own row, and RJ has none.
  EXPECT_TRUE(dm_->Dados_Produto_Aliquota(2, {}));
  EXPECT_EQ(dm_->CdsProduto_Aliquota.recordCount(), 2);
  EXPECT_TRUE(dm_->Dados_Produto_Aliquota(2, q("MG")));
  EXPECT_EQ(dm_->CdsProduto_Aliquota.recordCount(), 1);
  EXPECT_FALSE(dm_->Dados_Produto_Aliquota(2, q("RJ")));

  // A four-digit prefix finds every CEST row whose NCM starts with it.
  EXPECT_TRUE(dm_->Dados_Cest(q("2203")));
  EXPECT_EQ(dm_->CdsCest.recordCount(), 2);
  EXPECT_FALSE(dm_->Dados_Cest(q("9999")));
}

TEST_F(DmProdutosTest, ProductsOfConfirmedOrdersInThePeriod) {
  insertProduct(1, q("A"));
  insertProduct(2, q("B"));
  insertProduct(3, q("C"));
  // Order 1: company 1, confirmed, in the period, two items of product 1 and one of 2.
  const struct {
    int id;
    int empresa;
    const char* confirmada;
    const char* entrega;
  } orders[] = {{1, 1, "S", "2026-03-10"},
                {2, 1, "N", "2026-03-10"},
                {3, 2, "S", "2026-03-10"},
                {4, 1, "S", "2026-04-01"},
                {5, 1, "S", "2026-03-31 15:00"}};  // the last day, at a time of day
  for (const auto& o : orders) {
    database().execute(q("insert into pedido (id, idcliente, id_vendedor, id_classificacao, "
                         "idempresa, confirmada, data_entrega) values (?, 1, 1, 1, ?, ?, ?)"),
                       {o.id, o.empresa, q(o.confirmada), q(o.entrega)});
  }
  // Each entry is item, order, product. The orders that must be left out, 2 (not confirmed), 3
  // (another company) and 4 (April), hold only product 3, so a 3 in the result means that one of
  // the filters let an order through.
  const int items[][3] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 2}, {4, 2, 3},
                          {5, 3, 3}, {6, 4, 3}, {7, 5, 2}};
  for (const auto& item : items) {
    database().execute(q("insert into pedido_itens (id, idpedido, idproduto) values (?, ?, ?)"),
                       {item[0], item[1], item[2]});
  }
  // Takes day then month, the reverse of fromDate, so that the calls read as dates are written in
  // Portuguese.
  const auto day = [](unsigned d, unsigned m) { return *fiscal::DateTime::fromDate(2026, m, d); };
  // The period includes its last day in full. Order 5 is delivered on 31 March at 15:00 and would
  // be lost if the upper limit were midnight at the start of that day.
  ASSERT_TRUE(dm_->Dados_Produto2(day(1, 3), day(31, 3), true));
  dm_->CdsProdutos2.setIndexFieldNames(q("ID"));
  std::vector<int> ids;
  for (dm_->CdsProdutos2.first(); !dm_->CdsProdutos2.eof(); dm_->CdsProdutos2.next()) {
    ids.push_back(dm_->CdsProdutos2.fieldByName(q("ID")).asInteger());
  }
  // One row comes back per order item, without merging repeats: order 1 gives 1, 1 and 2, and
  // order 5 gives another 2.
  EXPECT_EQ(ids, (std::vector<int>{1, 1, 2, 2}));
  // With the last argument true, a period without orders finds nothing. With false, the dates and
  // orders are not applied and all three products are listed.
  EXPECT_FALSE(dm_->Dados_Produto2(day(1, 5), day(31, 5), true));
  ASSERT_TRUE(dm_->Dados_Produto2(day(1, 5), day(31, 5), false));
  EXPECT_EQ(dm_->CdsProdutos2.recordCount(), 3);
}

TEST_F(DmProdutosTest, StockMovementsAreSignedByTheirKind) {
  app::gIDEmpresa = 4;
  // Kind 0 takes stock out, so its quantity is stored negative; kinds 1 and 2 keep the sign given.
  // The caller passes a positive quantity in each case.
  const struct {
    int tipo;
    double quantidade;
    double expected;
  } cases[] = {{0, 3, -3}, {1, 3, 3}, {2, 1.5, 1.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tipo);
    // The movement set is opened first, because Grava_TabMovEst is to add its record to it.
    dm_->Dados_MovimentoEst(0);
    ASSERT_TRUE(dm_->Grava_TabMovEst(c.tipo, 8, c.quantidade));
    const int id = dm_->CdsMovimentoEst.fieldByName(q("ID")).asInteger();
    // The row is read with separate SQL, so the sign, the company and the date are checked as
    // stored and not just as held by the dataset.
    QSqlQuery row = database().execute(
        q("select idproduto, quantidade, idempresa, data from movimento_est where id = ?"), {id});
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toInt(), 8);
    EXPECT_EQ(row.value(1).toDouble(), c.expected);
    EXPECT_EQ(row.value(2).toInt(), 4);
    EXPECT_EQ(row.value(3).toDate(), QDate(2026, 3, 14));
  }
}

TEST_F(DmProdutosTest, StockOfTheDayCopiesTheCompanysQuantity) {
  insertStock(3, 1, 12.5);
  insertStock(3, 2, 7);
  app::gIDEmpresa = 1;
  // Only the row of the current company may change: company 1 gets its 12.5 copied, while company
  // 2 keeps the 0 it was inserted with despite having 7 in stock.
  dm_->Grava_EstoqueDia(3);
  EXPECT_EQ(
      scalar(q("select estoque_dia from estoque where idproduto = 3 and idempresa = 1")).toDouble(),
      12.5);
  EXPECT_EQ(
      scalar(q("select estoque_dia from estoque where idproduto = 3 and idempresa = 2")).toDouble(),
      0);
  // The copy must also date the row; the test asks only that a date is there, not which one.
  EXPECT_FALSE(scalar(q("select data_estoque from estoque where idproduto = 3 and idempresa = 1"))
                   .isEmpty());
}

TEST_F(DmProdutosTest, MonthlyClosings) {
  insertProduct(1, q("A"));
  insertProduct(2, q("B"));
  // The opening closing takes its quantities from this column of the product, not from the stock
  // table, which has no rows in this test.
  database().execute(q("update produtos set estoque = 4.5 where id = 1"));
  app::gIDEmpresa = 1;

  // Without an initial closing the month cannot be checked.
  EXPECT_FALSE(dm_->VerificaFechamentoInicial());
  // The two checks fail in different ways. The first just answers false; the second warns the user
  // and then aborts, because a month cannot be compared with anything before an initial closing
  // exists.
  EXPECT_THROW(dm_->VerificaFechamentoAnterior(q("02"), q("2026")), app::EAbort);
  ASSERT_EQ(dialogs_.texts(),
            std::vector<QString>{q("É necessário efetuar a gravação do fechamento inicial!!!")});
  EXPECT_EQ(dialogs_.shown().back().icon, app::MessageIcon::warning);

  ASSERT_TRUE(dm_->GravaFechamentoInicial(q("01"), q("2026")));
  // One closing row is expected for each product, hence 2, including product B with a stock of 0.
  EXPECT_EQ(scalar(q("select count(*) from fechamento_est where mes = '01' and ano = '2026' "
                     "and idempresa = 1")),
            q("2"));
  EXPECT_EQ(scalar(q("select quantidade from fechamento_est where id_produto = 1")).toDouble(),
            4.5);
  EXPECT_TRUE(dm_->VerificaFechamentoInicial());
  EXPECT_TRUE(dm_->VerificaFechamentoAnterior(q("01"), q("2026")));
  // Now that an initial closing exists, a month without one is an ordinary false and no longer an
  // exception.
  EXPECT_FALSE(dm_->VerificaFechamentoAnterior(q("02"), q("2026")));

  // A closing for a single product is enough for the month to count as closed; product 1 has none
  // for February.
  ASSERT_TRUE(dm_->GravaFechamentoProd(2, q("02"), q("2026"), 9));
  EXPECT_TRUE(dm_->VerificaFechamentoAnterior(q("02"), q("2026")));
  // Another company has no closing at all.
  app::gIDEmpresa = 2;
  EXPECT_FALSE(dm_->VerificaFechamentoInicial());
  // Still the one warning from the start: the checks that answered false since then showed
  // nothing.
  EXPECT_EQ(dialogs_.texts().size(), 1u);
}

TEST_F(DmProdutosTest, FailedProductClosingIsToldAndNotRaised) {
  // Without its sequence the closing cannot get a key, which forces a database error inside the
  // call. The caller must see only false and a warning that names the product.
  database().execute(q("drop sequence fechamento_est_id"));
  EXPECT_FALSE(dm_->GravaFechamentoProd(12, q("02"), q("2026"), 1));
  ASSERT_EQ(dialogs_.texts(), std::vector<QString>{q("Erro ao gravar fechamento do produto: 12")});
  EXPECT_EQ(dialogs_.shown().back().icon, app::MessageIcon::warning);
}

TEST_F(DmProdutosTest, NcmTableImportGivesTheSchemasCodesTheirRates) {
  // The table already holds its codes, without rates. The count is kept because the import should
  // fill in existing codes and add just those it does not find.
  const int codigos = scalar(q("select count(*) from ncm")).toInt();
  ASSERT_GT(codigos, 10000) << "the schema's NCM table";
  FakeTaxTable table;
  app::IBPTaxItem item;
  item.NCM = q("22030000");
  item.Tabela = 0;
  // Longer than the column takes: 600 characters must be cut to 512, not refused by the database.
  item.Descricao = QString(600, u'x');
  item.NacionalFederal = 13.45;
  item.ImportadosFederal = 15.2;
  item.Estadual = 18;
  item.Municipal = 0;
  table.items.push_back(item);
  // The same variable is filled again, so this second item keeps the rates of the first and
  // differs in its exception and description. The text "01" is later looked up as the number 1.
  item.NCM = q("22030000");
  item.Excecao = q("01");
  item.Descricao = q("Cerveja de malte");
  table.items.push_back(item);

  // Cancelled dialog: nothing read.
  EXPECT_TRUE(dm_->ImportaDadosTabelaNCM(table, "/opt/emissor"));
  // With no file name queued the dialog counts as cancelled. That is not a failure, so the import
  // answers true, and the list of opened tables stays empty.
  ASSERT_EQ(dialogs_.fileDialogs().size(), 1u);
  const app::OpenFileOptions& options = dialogs_.fileDialogs()[0];
  EXPECT_EQ(options.defaultExt, q(".csv"));
  EXPECT_EQ(options.filter, q("Tabela IBPTax|*.csv"));
  EXPECT_EQ(options.title, q("Abrir tabela IBPTax"));
  // The dialog starts in the "tabela" folder below the path passed to the import.
  EXPECT_EQ(options.initialDir, q("/opt/emissor/tabela/"));
  EXPECT_TRUE(table.opened.empty());

  // The queued name answers the next file dialog, so this second call goes on to read the table.
  dialogs_.queueFileName(q("/tmp/tabela.csv"));
  EXPECT_TRUE(dm_->ImportaDadosTabelaNCM(table, "/opt/emissor"));
  EXPECT_EQ(table.opened, std::vector<QString>{q("/tmp/tabela.csv")});
  // The first item has no exception text, which is stored as exception 0; code and exception
  // together identify a row.
  ASSERT_TRUE(dm_->Dados_NCM(q("22030000"), 0));
  EXPECT_EQ(dm_->CdsNCM.fieldByName(q("DESCRICAO")).asString().size(), 512);
  EXPECT_EQ(dm_->CdsNCM.fieldByName(q("ALIQ_NACIONAL")).asFloat(), 13.45);
  EXPECT_EQ(dm_->CdsNCM.fieldByName(q("ALIQ_IMPORTACAO")).asFloat(), 15.2);
  EXPECT_EQ(dm_->CdsNCM.fieldByName(q("ALIQ_ESTADUAL")).asFloat(), 18);
  ASSERT_TRUE(dm_->Dados_NCM(q("22030000"), 1));
  EXPECT_EQ(dm_->CdsNCM.fieldByName(q("DESCRICAO")).asString(), q("Cerveja de malte"));

  // A table with rates is left alone: no dialog. The code of the schema took the rates; the
  // exception was added.
  EXPECT_TRUE(dm_->ImportaDadosTabelaNCM(table, "/opt/emissor"));
  EXPECT_EQ(dialogs_.fileDialogs().size(), 2u);
  // Two items were imported but only one row was added: 22030000 with exception 0 was there
  // already and was updated.
  EXPECT_EQ(scalar(q("select count(*) from ncm")).toInt(), codigos + 1);
}

TEST_F(DmProdutosTest, UnreadableNcmTableImportsNothing) {
  FakeTaxTable table;
  table.readable = false;
  // The item is complete and has nonzero rates, so had the import gone on after the failed
  // opening, aliq_nacional would be filled in some row and the last check would fail.
  table.items.push_back(app::IBPTaxItem{q("22030000"), {}, 0, q("X"), 1, 2, 3, 4});
  dialogs_.queueFileName(q("/tmp/ruim.csv"));
  EXPECT_FALSE(dm_->ImportaDadosTabelaNCM(table, "/opt/emissor"));
  EXPECT_EQ(scalar(q("select count(*) from ncm where aliq_nacional is not null")), q("0"));
}

// The second database with the two tables the product import reads.
class KordelImportTest : public DmProdutosTest {
 protected:
  void SetUp() override {
    DmProdutosTest::SetUp();
    kordelPath_ = QString::fromStdString((folder_ / "V15.FDB").string());
    app::ConnectionSettings kordel;
    kordel.path = kordelPath_;
    // The source file is created and filled over a connection of its own, which is closed before
    // the import opens the same file through conexao_.
    app::createDatabaseFile(kordel, false);
    app::Database source(q("kordel-setup"));
    source.open(kordel);
    source.execute(
        q("create table c000025 (codigo varchar(6), produto varchar(90), unidade varchar(6), "
          "codbarra varchar(14), qtde_embalagem double precision, comissao double precision, "
          "precovenda numeric(18,4), precocusto numeric(18,4), codgrupo integer, "
          "codsubgrupo integer, margem_minima double precision, referencia varchar(20), "
          "ncm varchar(12), iat char(1), ippt char(1), cst varchar(3), aliquota double precision, "
          "csosn varchar(6), codaliquota varchar(8), margem_agregada double precision, "
          "classificacao_fiscal varchar(12))"));
    source.execute(
        q("create table c000100 (codproduto varchar(6), codfilial varchar(6), "
          "estoque_atual double precision)"));
    // The values have no column list, so they follow the order of the create table above; adding a
    // column there means changing each of these inserts. This product has nearly everything filled
    // in, with an NCM and a CFOP written with points.
    source.execute(
        q("insert into c000025 values ('000001', 'ARROZ', 'KG', '7891111111111', 1, "
          "2.5, 20.9, 15.1, 3, 4, 30, 'REF1', '1006.30.21', 'A', 'T', '000', 18, "
          "'', '5.102', 40, '')"));
    // The sparse product: no group, no NCM, no stock row and no digits in codaliquota, so each of
    // these has to come from a fallback.
    source.execute(
        q("insert into c000025 values ('000002', 'FEIJAO', 'KG', null, 1, 0, 9, 6, "
          "null, null, 25, null, null, 'A', 'T', '060', 0, '500', 'x', 0, "
          "'07133319')"));
    // The unit has five characters: it fits the source column of six but not the one in the
    // product table, which makes this product fail on the way in.
    source.execute(
        q("insert into c000025 values ('000003', 'CAIXA', 'CAIXA', null, 1, 0, 1, 1, "
          "null, null, 0, null, null, 'A', 'T', '000', 0, '', '', 0, '')"));
    // The same product has stock in two branches, 12 and 99, and only the branch that matches the
    // current company may be copied.
    source.execute(q("insert into c000100 values ('000001', '000001', 12)"));
    source.execute(q("insert into c000100 values ('000001', '000002', 99)"));
    source.close();
    conexao_ = std::make_unique<app::TDmConexao>(folder_.path(), dialogs_);
    conexao_->sPathV15 = kordelPath_;
    conexao_->sUser = q("SYSDBA");
  }
  void TearDown() override {
    // Built on the base fixture's folder and dialogs, so it is released before the base tears them
    // down.
    conexao_.reset();
    DmProdutosTest::TearDown();
  }

  QString kordelPath_;
  std::unique_ptr<app::TDmConexao> conexao_;
};

TEST_F(KordelImportTest, CopiesProductsWithStockAndTaxRow) {
  app::gIDEmpresa = 1;
  // The answer is true even though one of the three products is refused: a failure on a single
  // product does not fail the import.
  ASSERT_TRUE(dm_->ProcessaImportacaoProdutosKORDEL(*conexao_, q("SP")));
  // The product whose unit does not fit is refused by the database: its message, and the import
  // goes on.
  ASSERT_EQ(dialogs_.texts().size(), 1u);
  EXPECT_TRUE(dialogs_.texts()[0].contains(q("truncation"))) << dialogs_.texts()[0].toStdString();
  EXPECT_EQ(scalar(q("select count(*) from produtos")), q("2"));

  QSqlQuery arroz = database().execute(
      q("select id, grupo, subgrupo, codigo_ncm, cfop_interno, csosn_interno, preco_venda, "
        "preco_compra, estoque, aliquota_pis, aliquota_cofins, cst_pis, ativo, sincronizado, "
        "ean13 from produtos where descricao = 'ARROZ'"));
  ASSERT_TRUE(arroz.next());
  const int idArroz = arroz.value(0).toInt();
  EXPECT_EQ(arroz.value(1).toInt(), 3);
  EXPECT_EQ(arroz.value(2).toInt(), 4);
  EXPECT_EQ(arroz.value(3).toString(), q("10063021"));  // digits first, then eight of them
  EXPECT_EQ(arroz.value(4).toString(), q("5102"));
  // The source has an empty CSOSN for this product and 102 is filled in; the other product brings
  // 500 and keeps it.
  EXPECT_EQ(arroz.value(5).toString(), q("102"));
  EXPECT_DOUBLE_EQ(arroz.value(6).toDouble(), 20.9);
  EXPECT_DOUBLE_EQ(arroz.value(7).toDouble(), 15.1);
  EXPECT_EQ(arroz.value(8).toDouble(), 12);
  // The source tables have no columns for PIS and COFINS, so these rates and the CST 49 are set by
  // the import itself.
  EXPECT_EQ(arroz.value(9).toDouble(), 1.65);
  EXPECT_EQ(arroz.value(10).toDouble(), 7.6);
  EXPECT_EQ(arroz.value(11).toString(), q("49"));
  // Trimmed because a fixed-length character column returns its value padded with blanks.
  EXPECT_EQ(arroz.value(12).toString().trimmed(), q("T"));
  EXPECT_EQ(arroz.value(13).toString().trimmed(), q("N"));
  EXPECT_EQ(arroz.value(14).toString(), q("7891111111111"));
  EXPECT_EQ(scalar(QStringLiteral("select quantidade from estoque where idproduto = %1 and "
                                  "idempresa = 1")
                       .arg(idArroz))
                .toDouble(),
            12);
  QSqlQuery aliquota = database().execute(
      q("select uf, cst, cfop, aliquota, reducao_base, csosn from produto_aliquota "
        "where idproduto = ?"),
      {idArroz});
  ASSERT_TRUE(aliquota.next());
  // The state comes from the argument of the import, not from the source database.
  EXPECT_EQ(aliquota.value(0).toString(), q("SP"));
  EXPECT_EQ(aliquota.value(1).toString(), q("000"));
  EXPECT_EQ(aliquota.value(2).toString(), q("5102"));
  EXPECT_EQ(aliquota.value(3).toDouble(), 18);
  EXPECT_EQ(aliquota.value(4).toDouble(), 0);
  EXPECT_EQ(aliquota.value(5).toString(), q("102"));

  QSqlQuery feijao =
      database().execute(q("select id, grupo, subgrupo, codigo_ncm, cfop_interno, "
                           "csosn_interno from produtos where descricao = 'FEIJAO'"));
  ASSERT_TRUE(feijao.next());
  // A null group or subgroup in the source becomes 1.
  EXPECT_EQ(feijao.value(1).toInt(), 1);
  EXPECT_EQ(feijao.value(2).toInt(), 1);
  EXPECT_EQ(feijao.value(3).toString(), q("07133319"));  // from classificacao_fiscal
  EXPECT_EQ(feijao.value(4).toString(), q("5102"));      // no digits in codaliquota
  EXPECT_EQ(feijao.value(5).toString(), q("500"));
  // No stock in the source: the product's stock, without its fraction.
  EXPECT_EQ(scalar(QStringLiteral("select quantidade from estoque where idproduto = %1")
                       .arg(feijao.value(0).toInt()))
                .toDouble(),
            0);
  // The refused product left no stock or tax row behind.
  EXPECT_EQ(scalar(q("select count(*) from estoque")), q("2"));
  EXPECT_EQ(scalar(q("select count(*) from produto_aliquota")), q("2"));
}

TEST_F(KordelImportTest, NoSecondDatabaseStopsTheImport) {
  // The path is changed after the connection module was built, so the import has to open the
  // database with the settings it finds when it is called.
  conexao_->sPathV15 = QString::fromStdString((folder_ / "NAO_EXISTE.FDB").string());
  EXPECT_FALSE(dm_->ProcessaImportacaoProdutosKORDEL(*conexao_, q("SP")));
  ASSERT_EQ(dialogs_.texts().size(), 2u);  // the client's message, then ours
  EXPECT_EQ(dialogs_.texts()[1],
            q("Não foi possível estabelecer uma conexão com o Banco de dados V15. Verifique!!!"));
  // The failure has to come before any product is written.
  EXPECT_EQ(scalar(q("select count(*) from produtos")), q("0"));
}

}  // namespace
}  // namespace apptest
