// The product list, the product register and its sub-registers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include "app/modules/dm_torvane_cache.h"
#include "ui/produtos/frm_cad_grupo.h"
#include "ui/produtos/frm_cad_prod_fornecedor.h"
#include "ui/produtos/frm_cad_produtos.h"
#include "ui/produtos/frm_estoque_loja.h"
#include "ui/produtos/frm_prod_composto.h"
#include "ui/produtos/frm_produto_cores.h"
#include "ui/produtos/frm_produtos.h"
#include "ui/produtos/frm_tab_ncm.h"
#include "ui/tests/cadastros_fixture.h"
#include "ui/tests/retrato.h"
#include "ui/tests/textos_cortados.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Products: 1 PARAFUSO SEXTAVADO (12,5 in stock, colour AZUL, size 38), 2 PORCA SEXTAVADA (no
// stock row), 3 ARRUELA (inactive), 4 GASOLINA COMUM (fuel); the NCM codes 7318.15.00 and
// 2203.00.00 with a CEST of each; two terminals.
class ProdutosTest : public CadastrosTest {
 protected:
  // Fixtures run before each test: the base class goes first because the statements below need the
  // database it provides. The app:: globals outlive a test, and some tests change them (gGerarGTIN
  // is switched to "S" in one), so they are put back here rather than in the test that changed
  // them.
  void SetUp() override {
    CadastrosTest::SetUp();
    app::gVerificaGTIN = s("S");
    app::gGerarGTIN = s("N");
    app::gTipoComissao = 0;
    app::gTipoEmpresa = 0;
    app::gMargemLucro = 0;
    app::gTipoCalcPerc = 0;
    exec("insert into produto_cores (id, nome) values (1, 'AZUL')");
    exec("insert into produto_cores (id, nome) values (2, 'VERDE')");
    exec("insert into produto_tamanho (id, numero, metragem) values (1, 38, 1.5)");
    // The value given is the last id taken, not the next one. With 2 here, the next colour gets 3,
    // which is the id the colour maintenance test looks up.
    exec("alter sequence produto_cores_id restart with 2");
    exec("alter sequence produto_tamanho_id restart with 1");
    produto(1, "PARAFUSO SEXTAVADO", "ps-10", "7891234567895", "T", "N", "2.3333", "2.5");
    produto(2, "PORCA SEXTAVADA", "PO-10", "7891234567901", "T", "N", "1", "1.2");
    produto(3, "ARRUELA", "AR-1", nullptr, "F", "N", "1", "1");
    produto(4, "GASOLINA COMUM", "GC", nullptr, "T", "S", "5", "6");
    exec(
        "update produtos set id_cor = 1, id_tamanho = 1, aliquota_icms = 18, cst_interno = "
        "'000' where id = 1");
    // The jump from 4 to 41 makes the next product 42, so an id created by a form can't be
    // mistaken for one of the seeded rows. Several tests query "id = 42" and depend on this
    // number.
    exec("alter sequence produtos_id restart with 41");
    // Product 1 alone has stock. Product 2 shows how the list treats a missing row, and the stock
    // actions count on starting from exactly one row.
    exec(
        "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) values "
        "(1, 1, 1, 12.5, 0)");
    exec("alter sequence estoque_id restart with 1");
    // The statement updates a row with the same code and exception if there is one, so the seed
    // never leaves duplicates. The NCM picker tests need their descriptions to find a single row.
    exec(
        "update or insert into ncm (codigo, excecao, descricao) values ('73181500', 0, "
        "'Parafusos e pinos roscados') matching (codigo, excecao)");
    exec(
        "update or insert into ncm (codigo, excecao, descricao) values ('22030000', 0, "
        "'Cervejas de malte') matching (codigo, excecao)");
    exec(
        "insert into tab_cest (cest, ncm, descricao) values ('0104000', '73181500', "
        "'Parafusos')");
    exec(
        "insert into tab_cest (cest, ncm, descricao) values ('0302100', '22030000', "
        "'Cerveja')");
    // The terminal starts as synchronized, 'S', so that saving a product can be seen turning it to
    // 'N'.
    exec("insert into dados_pdv (caixa, ativo, sincronizado) values ('001', 'T', 'S')");
    exec("delete from cod_uf_ibge");  // São Paulo alone
    exec("insert into cod_uf_ibge (codigo, uf, descricao) values ('35', 'SP', 'SAO PAULO')");
  }

  // Inserts a product directly, without the register's checks. Prices are texts with a decimal
  // point, converted by the database. All products share the NCM 73181500 and tipoprod 0; a test
  // that needs another kind updates the row afterwards.
  void produto(int id, const char* descricao, const char* referencia, const char* ean,
               const char* ativo, const char* combustivel, const char* compra, const char* venda) {
    // A null ean is bound as a null QVariant, so the column holds NULL instead of an empty text.
    database().execute(
        s("insert into produtos (id, descricao, referencia, ean13, ativo, codigo_ncm, "
          "edita_desc_ped, bens_consumo, prod_componente, combustivel, preco_compra, "
          "preco_venda, unidade, estoque, pesavel, tipoprod) values (?, ?, ?, ?, ?, "
          "'73181500', 'N', 'N', 'N', ?, ?, ?, 'UN', 0, 'N', 0)"),
        {id, s(descricao), s(referencia), ean != nullptr ? QVariant(s(ean)) : QVariant(), s(ativo),
         s(combustivel), s(compra), s(venda)});
  }
  // Replaces a field's content with real key events, so whatever the field does while the operator
  // types also happens here, unlike with setText. An empty text just clears the field. The focus
  // stays on it, so checks made on leaving need a later step that moves the focus away.
  static void digita(QLineEdit* edit, const QString& texto) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, texto);
  }
  // Counts inactive products too, so the starting value is 4.
  int produtos() { return scalar(s("select count(*) from produtos")).toInt(); }
  // The texts of the column titled `titulo`, row by row.
  std::vector<QString> linhas(ui::DBGrid* grid, const QString& titulo) {
    // Finding the column by its title keeps these checks valid if the list's columns are
    // reordered.
    return linhas(grid, colunaDe(*grid->model(), titulo));
  }
  // Reads the text the grid displays, so the result carries masks and decimal commas: a stock of
  // 12.5 comes back as "12,500".
  std::vector<QString> linhas(ui::DBGrid* grid, int coluna) {
    std::vector<QString> textos;
    for (int linha = 0; linha < grid->model()->rowCount(); ++linha)
      textos.push_back(grid->model()->index(linha, coluna).data().toString());
    return textos;
  }
};

// One window serves the whole test: table of searches, fuel switch, error, printing and pick mode.
// The order matters, because the later steps work on the rows that the latest search left in the
// grid.
TEST_F(ProdutosTest, TheListFindsActiveProductsByEachKindOfSearch) {
  ui::TFrmProdutos lista(*contexto_);
  EXPECT_EQ(lista.windowTitle(), s("Consulta de Produtos"));
  EXPECT_TRUE(lista.sPermitirCombustivel);
  EXPECT_FALSE(lista.sApenasConsulta);
  // The window isn't shown yet, so isVisible() would be false for any child. isVisibleTo() asks
  // whether the button would appear once its window does.
  EXPECT_FALSE(lista.SbClonarProduto->isVisibleTo(&lista)) << "cloning is off";
  mostra(lista);
  EXPECT_EQ(lista.CbxTipoPesq->currentText(), s("Descrição"));
  // The search kinds are the combo's positions: 0 code, 1 description, 2 reference, 3 EAN-13. The
  // result is column 0, which holds the product ids, in the grid's order.
  const auto procura = [&](int tipo, const char* texto) {
    lista.CbxTipoPesq->setCurrentIndex(tipo);
    digita(lista.EdtLocalizar, s(texto));
    lista.ActLocalizar->trigger();
    return linhas(lista.GridDados, 0);
  };
  // The texts are chosen to tell the kinds of match apart. "sextav" finds two products by a
  // fragment, "PS-" finds the reference stored as "ps-10", while "789123456" finds nothing
  // although product 1's EAN-13 begins with it.
  const struct {
    const char* name;
    int tipo;
    const char* texto;
    std::vector<QString> ids;
  } cases[] = {
      {"description contains", 1, "sextav", {s("1"), s("2")}},
      {"inactive products are never listed", 1, "arruela", {}},
      {"reference contains, any case", 2, "PS-", {s("1")}},
      {"EAN-13 exact", 3, "7891234567895", {s("1")}},
      {"EAN-13 part", 3, "789123456", {}},
      {"code", 0, "2", {s("2")}},
      {"fuel listed when allowed", 1, "gasolina", {s("4")}},
  };
  // The cases share the list, so each search must replace the rows of the one before. The cases
  // expecting no rows would fail if old rows stayed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(procura(c.tipo, c.texto), c.ids);
  }
  // The product without a stock row is listed with an empty quantity; the money mask and the
  // formats of the list.
  procura(1, "sextav");
  EXPECT_THAT(linhas(lista.GridDados, s("Estoque")), ElementsAre(s("12,500"), QString()));
  EXPECT_THAT(linhas(lista.GridDados, s("Preço Venda")), ElementsAre(s("2,50"), s("1,20")));

  // The flag is changed with the window already open: it is consulted at each search, not just
  // when the list is built.
  lista.sPermitirCombustivel = false;
  EXPECT_TRUE(procura(1, "gasolina").empty()) << "fuel hidden when not allowed";
  // A search by code needs an integer. "x1" can't be converted, and the operator gets a message
  // instead of an exception leaving the action.
  procura(0, "x1");
  EXPECT_EQ(dialogs_.texts().back(), s("Erro: 'x1' não é um valor inteiro válido"));

  // Printing the rows found.
  exec("update empresa set razao_social = 'FERRAGENS CENTRAL LTDA' where id = 1");
  // The search is repeated because the report is made from the rows in the grid, and the last two
  // searches were for other texts.
  procura(1, "sextav");
  lista.ActImprimir->trigger();
  // The printout is a PDF handed to a viewer, and the test's viewer keeps its path. Without
  // exactly one file, front() below would have nothing valid to read.
  ASSERT_EQ(visualizador_->arquivos().size(), 1U);
  const std::string impresso = textoDoPdf(visualizador_->arquivos().front());
  // The values are looked for in their printed format: the ICMS rate 18 as "18,00", the stock 12.5
  // as "12,500" and the price 2.5 as "2,50". The company name comes from the row updated just
  // before.
  for (const char* esperado :
       {"FERRAGENS CENTRAL LTDA", "Relatorio de Produtos e Estoque", "Código", "Descrição", "Und.",
        "Estoque", "ICMS", "CST", "Preço Venda", "PARAFUSO SEXTAVADO", "12,500", "18,00", "000",
        "2,50", "PORCA SEXTAVADA", "1,20", "Página: 1"}) {
    EXPECT_THAT(impresso, HasSubstr(esperado));
  }

  // Pick mode returns the row with its colour and size.
  lista.sApenasConsulta = true;
  // Row 0 is product 1, the one seeded with a colour and a size, so each returned field has
  // something to carry.
  lista.GridDados->setCurrentIndex(lista.GridDados->model()->index(0, 0));
  // With sApenasConsulta on, Return closes the list and leaves the choice in its public fields,
  // which the caller reads after the window is gone.
  QTest::keyClick(lista.GridDados, Qt::Key_Return);
  EXPECT_FALSE(lista.isVisible());
  EXPECT_EQ(lista.sIDProd, 1);
  EXPECT_EQ(lista.xIDCor, 1);
  EXPECT_EQ(lista.xIDTamanho, 1);
  EXPECT_EQ(lista.xNomeCor, s("AZUL"));
  // The size is returned as its metragem, 1.5, written with a comma; the numero of the same row is
  // 38.
  EXPECT_EQ(lista.xTamanho, s("1,5"));
}

// At 1024×768 every column of the list is in view and wide enough for its title and values; the
// selected product's colour, size and fiscal printer marks are told in the line below it.
TEST_F(ProdutosTest, TheListShowsEveryColumnWholeAt1024x768) {
  // The values are made wide on purpose. A 14-digit code, a price of 12345.67 and a quantity of
  // 12345.5 need more room than the fixture's, so a column that is too narrow shows up.
  exec(
      "update produtos set referencia = 'PS-10-ZINC-38', ean13 = '17891234567892', ippt = 'P', "
      "iat = 'A', cfop_interno = '5102', preco_venda = 12345.67 where id = 1");
  exec("update produtos set ippt = 'T', iat = 'T' where id = 2");
  exec("update estoque set quantidade = 12345.5 where idproduto = 1");
  ui::TFrmProdutos lista(*contexto_);
  mostra(lista);
  // The list fills the screen it is shown on: pictured on a larger one, it is given 1024x768.
  lista.resize(areaDaTela(1024, 768));
  // A window doesn't shrink below its minimum size, whatever resize() asks. Without this check the
  // columns could pass on a window wider than the 1024-pixel screen.
  ASSERT_LE(lista.width(), areaDaTela(1024, 768).width());
  digita(lista.EdtLocalizar, s("sextav"));
  lista.ActLocalizar->trigger();
  ASSERT_EQ(lista.GridDados->model()->rowCount(), 2);
  EXPECT_THAT(colunasForaDeVista(*lista.GridDados), ::testing::IsEmpty());
  retrata(lista, "FrmProdutos-Lista");

  // The line below the list is put together from the parts the product has. For product 1, ippt
  // 'P' gives "produção própria" and iat 'A' "arredondamento"; for product 2 both are 'T', giving
  // "produção de terceiros" and "truncamento", and with no colour or size those words are left
  // out. This array hides the fixture's linhas() inside the test.
  const struct {
    int linha;
    const char* texto;
  } linhas[] = {
      {0, "Produto 1: cor AZUL, tamanho 1,5, produção própria, arredondamento."},
      {1, "Produto 2: produção de terceiros, truncamento."},
  };
  for (const auto& c : linhas) {
    SCOPED_TRACE(c.linha);
    // Moving the current row is enough to refresh the label; no search or click comes between.
    lista.GridDados->setCurrentIndex(lista.GridDados->model()->index(c.linha, 0));
    EXPECT_EQ(lista.LblProduto->text(), s(c.texto));
  }
}

TEST_F(ProdutosTest, TheListDeletesClonesAndShowsTheStockPerCompany) {
  // The setting comes before the list is built, because the button is already expected in place
  // before the window is shown.
  contexto_->dmTorvane.sClonarProdutos = s("S");
  ui::TFrmProdutos lista(*contexto_);
  EXPECT_TRUE(lista.SbClonarProduto->isVisibleTo(&lista));
  mostra(lista);
  digita(lista.EdtLocalizar, s("parafuso"));
  lista.ActLocalizar->trigger();
  ASSERT_EQ(lista.GridDados->model()->rowCount(), 1);

  // The stock in each company.
  comModal(
      lista,
      [](QDialog* janela) {
        // This function runs while the dialog is open. The cast confirms that the action opened
        // the expected window, and a failed ASSERT here leaves just this function, not the whole
        // test.
        auto* estoque = dynamic_cast<ui::TFrmEstoqueLoja*>(janela);
        ASSERT_NE(estoque, nullptr);
        EXPECT_EQ(estoque->windowTitle(), s("Estoque por lojas"));
        EXPECT_EQ(estoque->sIDProduto, 1);
        // One row is expected because the fixture has stock for a single company; column 2 is the
        // quantity.
        ASSERT_EQ(estoque->GridEstoque->model()->rowCount(), 1);
        EXPECT_EQ(estoque->GridEstoque->model()->index(0, 2).data().toString(), s("12,500"));
        // The dialog has to be closed here: the action that opened it doesn't return until its
        // modal window ends.
        estoque->reject();
      },
      [&] { lista.ActEstoqueLoja->trigger(); });

  // Cloning for the colour and size the product already has does nothing, silently.
  const auto clona = [&](int linhaCor, int linhaTamanho) {
    // Cloning opens two pickers in a row, colour and then size, and the arguments are the rows
    // chosen in each. The second picker opens from inside the first one's key press, hence the
    // nested handlers.
    comModal(
        lista,
        [linhaCor, linhaTamanho](QDialog* janela) {
          auto* cores = dynamic_cast<ui::TFrmProdutoCores*>(janela);
          ASSERT_NE(cores, nullptr);
          EXPECT_TRUE(cores->sApenasConsulta);
          cores->GridCor->setCurrentIndex(cores->GridCor->model()->index(linhaCor, 0));
          // The handler for the size picker is set before Return is pressed. That key press is
          // what opens the second modal window, so a handler set after it would come too late.
          quandoModalAbrir([linhaTamanho](QDialog* outra) {
            auto* tamanhos = dynamic_cast<ui::TFrmProdutoTamanho*>(outra);
            ASSERT_NE(tamanhos, nullptr);
            tamanhos->GridCor->setCurrentIndex(tamanhos->GridCor->model()->index(linhaTamanho, 0));
            QTest::keyClick(tamanhos->GridCor, Qt::Key_Return);
          });
          QTest::keyClick(cores->GridCor, Qt::Key_Return);
        },
        [&] { lista.ActClonarProduto->trigger(); });
  };
  clona(0, 0);  // AZUL, 38
  EXPECT_EQ(produtos(), 4);
  EXPECT_TRUE(dialogs_.texts().empty());
  // The same size with another colour is a new combination, so this time a copy is made.
  clona(1, 0);  // VERDE, 38
  EXPECT_EQ(produtos(), 5);
  // The copy takes id 42, the first number of the sequence, so the attempt that did nothing used
  // none. "2/1" is the new colour's id and the unchanged size's id.
  EXPECT_EQ(scalar(s("select descricao || '/' || id_cor || '/' || id_tamanho from produtos "
                     "where id = 42")),
            s("PARAFUSO SEXTAVADO/2/1"));
  EXPECT_TRUE(dialogs_.texts().empty());
  // The list is still filtered by "parafuso", a description the copy shares, so both rows fit the
  // search.
  EXPECT_EQ(lista.GridDados->model()->rowCount(), 2) << "the list shows the copy";

  // Deleting asks first.
  dialogs_.queueAnswer(app::MessageAnswer::no);
  // The answer is queued before the trigger because the question is asked, and answered, while the
  // action runs. With "no" the row must remain.
  lista.ActExcluir->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Confirma a exclusão do produto selecionado?"));
  EXPECT_EQ(produtos(), 5);
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  lista.ActExcluir->trigger();
  // The count goes back to 4, the seeded products' number. The test doesn't fix which of the two
  // rows was selected, so it compares counts and not ids.
  EXPECT_EQ(produtos(), 4);
  EXPECT_EQ(lista.GridDados->model()->rowCount(), 1);
}

// The bulk actions work on the rows the list found, which may be out of date by then. A product
// deleted meanwhile is reported, and the ones after it are still processed.
TEST_F(ProdutosTest, TheBulkActionsGoOnPastAProductThatIsGone) {
  // The margin of 40 comes from the company's configuration; it is the value the margin action
  // later writes to the products.
  exec("update config set margem_lucro = 40 where id_empresa = 1");
  ui::TFrmProdutos lista(*contexto_);
  mostra(lista);
  digita(lista.EdtLocalizar, s("sextav"));
  lista.ActLocalizar->trigger();
  ASSERT_EQ(lista.GridDados->model()->rowCount(), 2);

  // Without "tributos.ini" nothing changes.
  lista.ActCadTributos->trigger();
  // ElementsAre compares the whole list of messages, so this also says there is one message for
  // the action, not one for each product found.
  EXPECT_THAT(dialogs_.texts(), ElementsAre(s("Arquivo tributos.ini não encontrado. Verifique!")));

  // Product 1 is deleted by another workstation after the search.
  exec("delete from produtos where id = 1");
  // The file is created with the list already open, after a first try without it, so it has to be
  // read each time the action runs.
  testsupport::writeFile(appFolder_ / "tributos.ini",
                         "[TRIBUTOS]\r\nCST_INTERNO=060\r\nAliquotaUF=SP\r\nAliquotaCST=060\r\n"
                         "AliquotaCFOP=5405\r\n");
  lista.ActCadTributos->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Produto 1 não encontrado !"));
  // Product 1 comes first in the list, so this value on product 2 shows that the loop carried on
  // after the message.
  EXPECT_EQ(scalar(s("select cst_interno from produtos where id = 2")), s("060"));
  // The file's three Aliquota keys become one per-state row: "SP", "060" and "5405" joined.
  EXPECT_EQ(scalar(s("select uf || cst || cfop from produto_aliquota where idproduto = 2")),
            s("SP0605405"));

  // Counting first lets the next check demand exactly one more message: product 1 is reported and
  // product 2 is updated in silence.
  const auto mensagens = dialogs_.texts().size();
  lista.ActMargemLucro->trigger();
  EXPECT_EQ(dialogs_.texts().size(), mensagens + 1);
  EXPECT_EQ(dialogs_.texts().back(), s("Produto 1 não encontrado !"));
  EXPECT_EQ(scalar(s("select cast(margem_lucro as integer) from produtos where id = 2")), s("40"));
}

// Follows one new product from the empty form to the database, through the refusals on the way. No
// sIDProduto is set, which makes the form open in insert mode.
TEST_F(ProdutosTest, ANewProductIsSavedWithItsPriceStockAndUnit) {
  // The unit list comes from this file, so it is written before the form exists. Its first line,
  // KG, becomes the default and is what the saved product has in the end.
  testsupport::writeFile(appFolder_ / "Unid.txt", "KG\nUN\n");
  ui::TFrmCadProdutos form(*contexto_);
  EXPECT_EQ(form.windowTitle(),
            s("CADASTRO DE PRODUTOS INTEGRADOS AO GERENCIADOR DE ESTOQUE DO VERANTIX"));
  mostra(form);
  EXPECT_EQ(form.PageControl1->tabText(0), s("Dados do produto"));
  EXPECT_EQ(form.PageControl1->tabText(1), s("Aliquotas para NFe"));
  EXPECT_EQ(form.BtnConfirmar->text(), s("F4 - &Confirmar"));
  EXPECT_EQ(produtos_->CdsProdutos.state(), app::TDataSetState::dsInsert);
  EXPECT_EQ(QApplication::focusWidget(), form.DbEan13);
  EXPECT_EQ(form.DbUnidade->count(), 2);
  EXPECT_EQ(form.DbUnidade->currentText(), s("KG")) << "the first unit of the list";
  // These three depend on something a new product doesn't have yet. The rate panel, for one, opens
  // when a per-state row is inserted, and the composition button when the product is of type 1.
  EXPECT_FALSE(form.PnAliquota->isEnabled());
  EXPECT_FALSE(form.BtnComposicao->isEnabled());
  EXPECT_FALSE(form.GrpComissao->isEnabled());

  digita(form.DbDescricao, s("parafuso allen"));
  digita(form.DbCodNCM, s("73181500"));
  sai(form.DbCest);
  // The test's NCM service records its requests. An empty record shows that a typed code is looked
  // up in the local table and goes no further.
  EXPECT_TRUE(listaNCM_.requests().empty()) << "a typed code is only looked up locally";
  EXPECT_TRUE(dialogs_.texts().empty());

  // The purchase price comes before anything is saved.
  digita(form.DbPrecoCompra, QString());
  // The refusal comes before any write, so the product count stays at 4. The price calculation
  // started by BitBtn8 stops at the same missing price and adds the second message.
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("É necessário informar um valor para o preço de compra"));
  EXPECT_EQ(produtos(), 4);
  form.BitBtn8->click();
  EXPECT_EQ(dialogs_.texts().size(), 2U);

  // A price is read as an order's item reads it: a lone "1.000" reads two ways and is refused,
  // never kept as 1; "1.000,50" is a thousand.
  digita(form.DbPrecoVenda, s("1.000"));
  sai(form.DbPercDesc);
  EXPECT_EQ(dialogs_.texts().back(),
            s("O valor 1.000 pode ter o ponto entre os milhares ou antes das casas decimais: "
              "escreva 1000 para o número inteiro ou 1,000 para o número com casas decimais."));
  // The refused text must not reach the dataset in any form: the field is still 0, not 1 and not
  // 1000.
  EXPECT_EQ(produtos_->CdsProdutos.fieldByName(s("PRECO_VENDA")).asFloat(), 0.0) << "not 1";
  digita(form.DbPrecoCompra, s("-2"));
  sai(form.DbPercDesc);
  EXPECT_EQ(dialogs_.texts().back(),
            s("Não é permitido valor negativo em R$Compra: informe um valor de 0 a "
              "99.999.999.999,9999."));
  digita(form.DbPrecoVenda, s("1.000,50"));
  sai(form.DbPercDesc);
  // With both signs present there is one reading: the dot groups the thousands and the comma
  // starts the decimals, giving 1000.5.
  EXPECT_DOUBLE_EQ(produtos_->CdsProdutos.fieldByName(s("PRECO_VENDA")).asFloat(), 1000.5);

  // The price: 10 with 50 % is 15,000.
  digita(form.DbPrecoCompra, s("10"));
  digita(form.DbMargemLucro, s("50"));
  form.BitBtn8->click();
  EXPECT_EQ(form.DbPrecoVenda->text(), s("15,000"));
  // The freight was never filled in; the calculation writes it as zero, and the saved row has 0
  // for it too.
  EXPECT_EQ(form.DbFrete->text(), s("0,00"));

  dialogs_.queueAnswer(
      app::MessageAnswer::no);  // "Cadastrar agora as alíquotas por estado deste produto?"
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Cadastrar agora as alíquotas por estado deste produto?"));
  EXPECT_FALSE(form.isVisible());
  // The form leaves the new product's id in sIDProduto, so a caller can use it after the window
  // closes.
  EXPECT_EQ(form.sIDProduto, 42);
  // The description was typed in small letters and is stored in capitals. The EAN-13 was left
  // empty and is stored as the id filled with zeros to 13 digits, even with gGerarGTIN at "N".
  EXPECT_EQ(scalar(s("select descricao || '/' || unidade || '/' || cast(preco_venda as "
                     "numeric(18,2)) || '/' || cast(frete as integer) || '/' || ean13 from "
                     "produtos where id = 42")),
            s("PARAFUSO ALLEN/KG/15.00/0/0000000000042"));
  // Saving also creates the product's stock row for the company; the stock tests call the separate
  // action for products that lack one.
  EXPECT_EQ(scalar(s("select count(*) from estoque where idproduto = 42 and idempresa = 1")),
            s("1"));
  // A new product has to reach the terminals, so saving takes back the 'S' the fixture put there.
  EXPECT_EQ(scalar(s("select trim(sincronizado) from dados_pdv")), s("N"));
  // The datasets belong to the shared module and not to the form. Left open, they would carry this
  // product's state into the next window that uses them.
  EXPECT_FALSE(produtos_->CdsProdutos.active()) << "closing releases the datasets";
}

// The CEST is typed as well as chosen from the CEST table's rows (a new database has none):
// checked when the product is saved, refused naming the field with the focus on it, stored as its
// seven digits.
TEST_F(ProdutosTest, TheCestIsTypedAndCheckedWhenSaved) {
  ui::TFrmCadProdutos form(*contexto_);
  mostra(form);
  EXPECT_EQ(form.DbCest->count(), 2) << "the CEST table's rows are proposed";
  // An ASSERT and not an EXPECT, because the typing below goes through this pointer.
  ASSERT_NE(form.DbCest->lineEdit(), nullptr) << "the CEST takes typing";
  digita(form.DbDescricao, s("parafuso allen"));
  digita(form.DbCodNCM, s("73181500"));
  digita(form.DbPrecoCompra, s("10"));

  // Without its dots the text is "010010", six digits, one short of a CEST. The refusal comes on
  // confirming, and the count below shows that no product was written.
  digita(form.DbCest->lineEdit(), s("01.001.0"));
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().back(),
            s("O CEST \"01.001.0\" não é um código válido: o campo \"CEST\" leva os 7 dígitos "
              "do código, só os números (0100100) ou com os pontos (01.001.00). Corrija-o ou "
              "deixe-o vazio."));
  EXPECT_TRUE(form.DbCest->hasFocus());
  EXPECT_EQ(produtos(), 4);

  digita(form.DbCest->lineEdit(), s("01.001.00"));
  dialogs_.queueAnswer(
      app::MessageAnswer::no);  // "Cadastrar agora as alíquotas por estado deste produto?"
  form.ActConfirmar->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Cadastrar agora as alíquotas por estado deste produto?"));
  // The dots are dropped before storing. The code isn't among the two seeded CEST rows, so a typed
  // one doesn't have to exist in the table.
  EXPECT_EQ(scalar(s("select cod_cest from produtos where id = 42")), s("0100100"));
}

TEST_F(ProdutosTest, TheRegisterShowsEveryCaptionWholeOnA1024x768Screen) {
  ui::TFrmCadProdutos form(*contexto_);
  mostra(form);
  EXPECT_THAT(textosCortadosNasAbas(form, *form.PageControl1, areaDaTela(1024, 768)),
              ::testing::IsEmpty());
}

// At 1024×768 the boxes of values and taxes keep their height, whatever room the screen's fonts
// leave the page: a value typed in each of their fields shows whole, the field as tall as its
// text needs and in view once the page is scrolled to it.
TEST_F(ProdutosTest, TheRegistersValueAndTaxBoxesKeepTheirHeightAt1024x768) {
  ui::TFrmCadProdutos form(*contexto_);
  form.sIDProduto = 1;
  // A screen whose fonts are a quarter larger than this machine's: the page's boxes need more
  // height than the window has.
  QFont maior = form.font();
  // The font is enlarged before the window is shown, so the first layout is already computed with
  // it.
  maior.setPointSizeF(maior.pointSizeF() * 1.25);
  form.setFont(maior);
  mostra(form);
  form.resize(areaDaTela(1024, 768));
  ASSERT_LE(form.height(), areaDaTela(1024, 768).height());
  form.PageControl1->setCurrentIndex(0);
  // The page scrolled to the field, where the page scrolls.
  const auto emVista = [](QWidget* campo) {
    // Goes through all the ancestors and not just the nearest scroll area, so a field inside
    // nested ones is brought into view in each.
    for (QWidget* pai = campo->parentWidget(); pai != nullptr; pai = pai->parentWidget()) {
      if (auto* rolagem = qobject_cast<QScrollArea*>(pai)) rolagem->ensureWidgetVisible(campo);
    }
    // Scrolling takes effect through events. They are processed here so that the visible region
    // read afterwards matches the new position.
    QApplication::processEvents();
  };
  // Each field comes with a value that fits its kind. DbEstoque has none and is measured as it
  // stands; the stock is changed through its own action, not by typing.
  const std::pair<ui::DBEdit*, const char*> campos[] = {{form.DbPrecoCompra, "1234,56"},
                                                        {form.DbMargemLucro, "35"},
                                                        {form.DbPrecoVenda, "1666,66"},
                                                        {form.DbPercDesc, "5"},
                                                        {form.DbPercCom, "2,5"},
                                                        {form.DbEstoque, nullptr},
                                                        {form.DbFrete, "3"},
                                                        {form.DbCustoOper, "4"},
                                                        {form.DbOutrasDesp, "1"},
                                                        {form.DbAliqSimples, "6"},
                                                        {form.DbAliqICMS, "18"},
                                                        {form.DbAliqIPI, "12,5"},
                                                        {form.DbAliqPis, "1,65"},
                                                        {form.DbAliqCofins, "7,6"},
                                                        {form.DbMVA, "40"},
                                                        {form.DbReducaoBase, "33,33"}};
  for (const auto& [campo, valor] : campos) {
    SCOPED_TRACE(campo->link().fieldName().toStdString());
    if (valor != nullptr) {
      digita(campo, s(valor));
      // The field still has the focus, so its text must be just what was typed, not cut or
      // reformatted.
      EXPECT_EQ(campo->text(), s(valor));
    }
    emVista(campo);
    // The field lies in an inner container of its group box, so the box is two levels up. A field
    // moved to another depth in the form would stop at the ASSERT below.
    auto* caixa = qobject_cast<QGroupBox*>(campo->parentWidget()->parentWidget());
    ASSERT_NE(caixa, nullptr);
    // A layout short of room squeezes its boxes below the height they ask for. Comparing with the
    // minimum size hint catches that even when the field itself still looks right.
    EXPECT_GE(caixa->height(), caixa->minimumSizeHint().height()) << caixa->title().toStdString();
    EXPECT_GE(campo->height(), campo->minimumSizeHint().height());
    EXPECT_GE(campo->contentsRect().height(), campo->fontMetrics().height());
    // The visible region is clipped by the widgets around the field, so it equals the full
    // rectangle only if no edge is cut.
    EXPECT_EQ(campo->visibleRegion().boundingRect(), campo->rect()) << "the whole field in view";
  }
  emVista(form.DbAliqIPI);
  retrata(form, "cadastro_produtos_valores_1024x768");
}

TEST_F(ProdutosTest, TheCalculationUsesTheFixedCompanyOfTributosIni) {
  // The name must be the one given under EMPRESA in the file written next, since that is how the
  // fixed company is found.
  exec("update empresa set razao_social = 'LOJA MODELO LTDA' where id = 1");
  testsupport::writeFile(appFolder_ / "tributos.ini", "[PRECO]\r\nEMPRESA=LOJA MODELO LTDA\r\n");
  ui::TFrmCadProdutos form(*contexto_);
  form.sIDProduto = 2;
  mostra(form);
  digita(form.DbPrecoCompra, s("10"));
  digita(form.DbMargemLucro, s("50"));
  // The margin gives 10 + 50 % = 15, the price the calculation stops at when there is no file. The
  // fixed company's surcharges are then put on top of it, and the result is shown with three
  // decimals.
  form.BitBtn8->click();
  // 15 x 1,15 = 17,25; + 5 % = 18,1125
  EXPECT_EQ(form.DbPrecoVenda->text(), s("18,113"));
  EXPECT_EQ(form.DbCustoOper->text(), s("15,00"));
  EXPECT_EQ(form.DbAliqSimples->text(), s("5,00"));
}

TEST_F(ProdutosTest, TheEan13IsCheckedWhenLeftOrFilledFromTheId) {
  ui::TFrmCadProdutos form(*contexto_);
  mostra(form);
  // The last digit checks the other twelve. In 789123456789 the odd places add up to 36 and the
  // even ones to 33; 36 + 3 x 33 = 135, and 5 more make 140. The right ending is 5, so this code,
  // ending in 6, is refused.
  digita(form.DbEan13, s("7891234567896"));
  sai(form.DbDum14);
  ASSERT_EQ(dialogs_.shown().size(), 1U);
  EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::error);
  EXPECT_FALSE(dialogs_.shown()[0].text.isEmpty());
  // The focus returns to the field with the whole code selected, so the next thing typed replaces
  // it.
  EXPECT_EQ(QApplication::focusWidget(), form.DbEan13);
  EXPECT_EQ(form.DbEan13->selectedText(), s("7891234567896"));

  digita(form.DbEan13, s("7891234567895"));
  sai(form.DbDum14);
  EXPECT_EQ(dialogs_.shown().size(), 1U);

  app::gGerarGTIN = s("S");
  // With gGerarGTIN at "S", leaving the field empty fills it from the id. The product isn't saved
  // yet, but its id, 42, has already been taken from the sequence.
  digita(form.DbEan13, QString());
  sai(form.DbDum14);
  EXPECT_EQ(form.DbEan13->text(), s("0000000000042"));
}

TEST_F(ProdutosTest, OnlyAPickedNcmIsCheckedOnline) {
  *ncms_ = app::TFiscalNCMs(QString::fromStdString(listaNCM_.url("/simulador/PesquisarNCM.jsp?")));
  ui::TFrmCadProdutos form(*contexto_);
  mostra(form);
  // Leaving the NCM field empty opens the NCM table, and the handler picks the row that matches
  // the description. The ASSERT on one row makes sure that Return picks the intended code.
  const auto escolheNCM = [&](const char* descricao) {
    digita(form.DbCodNCM, QString());
    saiEntao(form.DbCest, [descricao](QDialog* janela) {
      auto* tabela = dynamic_cast<ui::TFrmTabNCM*>(janela);
      ASSERT_NE(tabela, nullptr);
      tabela->EdtDescricao->setText(s(descricao));
      // setText() doesn't move the focus, so the handler for leaving the description, which runs
      // the search, is called directly.
      tabela->EdtDescricaoExit();
      ASSERT_EQ(tabela->GridNCM->model()->rowCount(), 1);
      QTest::keyClick(tabela->GridNCM, Qt::Key_Return);
    });
  };

  escolheNCM("parafuso");
  EXPECT_EQ(form.DbCodNCM->text(), s("73181500"));
  ASSERT_EQ(listaNCM_.requests().size(), 1U);
  EXPECT_EQ(listaNCM_.requests()[0].target, "/simulador/PesquisarNCM.jsp?codigo=73181500");
  EXPECT_TRUE(dialogs_.texts().empty());
  // Picking the code also narrows the CEST dataset: of the two seeded rows just the one for
  // 73181500 remains.
  EXPECT_EQ(produtos_->CdsCest.recordCount(), 1) << "the CEST rows of the code";

  escolheNCM("cerveja");
  EXPECT_EQ(listaNCM_.requests().size(), 2U);
  // The full list of messages holds this one alone, so the first pick, which the service accepted,
  // raised none.
  EXPECT_THAT(
      dialogs_.texts(),
      ElementsAre(s("O código NCM informado não consta no cadastro da Receita. Verifique!")));

  // A typed code missing from the local table is only warned about.
  digita(form.DbCodNCM, s("99999999"));
  sai(form.DbCest);
  // The count stays at 2: the code typed here caused no request, only the local lookup.
  EXPECT_EQ(listaNCM_.requests().size(), 2U);
  EXPECT_EQ(dialogs_.texts().back(),
            s("O código NCM informado não consta no banco de dados. Verifique!"));
  // The warning doesn't block the operator; the field keeps the unknown code.
  EXPECT_EQ(form.DbCodNCM->text(), s("99999999"));
}

TEST_F(ProdutosTest, TheTaxPresetAndThePerStateRows) {
  ui::TFrmCadProdutos form(*contexto_);
  form.sIDProduto = 1;
  mostra(form);
  // This button applies the preset of "tributos.ini" to the product being edited. Without the file
  // it must leave both the stored row and the edit state as they were.
  form.BitBtn7->click();
  EXPECT_THAT(dialogs_.texts(), ElementsAre(s("Arquivo tributos.ini não encontrado. Verifique!")));
  EXPECT_EQ(scalar(s("select cst_interno from produtos where id = 1")), s("000"));
  EXPECT_EQ(produtos_->CdsProdutos.state(), app::TDataSetState::dsEdit) << "nothing changed";

  // A state's rate the file gets wrong stops the whole preset, naming the line.
  testsupport::writeFile(appFolder_ / "tributos.ini",
                         "[TRIBUTOS]\r\nCST_INTERNO=040\r\nAliquotaUF=SP\r\nAliquotaCST=040\r\n"
                         "[ALIQUOTAS_INTERNAS]\r\nRO=195\r\n");
  // The [TRIBUTOS] section is valid in this file, yet the product keeps its CST "000" below. The
  // state rates are therefore checked before anything is written, and one bad line holds back the
  // rest.
  form.BitBtn7->click();
  ASSERT_EQ(dialogs_.texts().size(), 2U);
  // Only the start is compared, the part that names the file, the section and the line; the
  // explanation after it may be reworded freely.
  EXPECT_TRUE(dialogs_.texts().back().startsWith(
      s("tributos.ini, seção [ALIQUOTAS_INTERNAS], linha \"RO=195\"")));
  EXPECT_EQ(scalar(s("select cst_interno from produtos where id = 1")), s("000"));

  testsupport::writeFile(appFolder_ / "tributos.ini",
                         "[TRIBUTOS]\r\nCST_INTERNO=040\r\nAliquotaUF=SP\r\nAliquotaCST=040\r\n"
                         "[ALIQUOTAS_INTERNAS]\r\nRO=19,5;01/01/2024\r\n");
  form.BitBtn7->click();
  EXPECT_EQ(dialogs_.texts().size(), 2U);
  // The line "RO=19,5;01/01/2024" holds a rate and the date it applies from. They are stored as
  // 19.50 and 2024-01-01, for destination RO with '**' as the origin.
  EXPECT_EQ(scalar(s("select cast(aliq_destino as numeric(5, 2)) || ' ' || vigencia from "
                     "prod_imp_difal where uf_origem = '**' and uf_destino = 'RO'")),
            s("19.50 2024-01-01"));
  EXPECT_EQ(scalar(s("select cst_interno from produtos where id = 1")), s("040"));
  EXPECT_EQ(scalar(s("select uf || cst from produto_aliquota where idproduto = 1")), s("SP040"));
  EXPECT_EQ(form.GridAliquota->model()->rowCount(), 1);

  // A row typed in the panel, then deleted.
  form.PageControl1->setCurrentIndex(1);
  form.GridAliquota->setFocus();
  form.InserirAliquotaparaoproduto1->trigger();
  EXPECT_TRUE(form.PnAliquota->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), form.DbAliqUF);
  form.DbAliqUF->setCurrentIndex(form.DbAliqUF->findText(s("SP")));
  // Qt emits activated() when a user chooses an item, not when code sets the index. The form
  // reacts to that signal, so the test sends it.
  emit form.DbAliqUF->activated(form.DbAliqUF->currentIndex());
  digita(form.DbAliqCST, s("020"));
  digita(form.DbAliqAliquota, s("12"));
  form.FrameAliquota->BtnConfirmar->click();
  EXPECT_FALSE(form.PnAliquota->isEnabled());
  // The product now has two rows for SP, the preset's and the typed one: a second row for the same
  // state is accepted.
  EXPECT_EQ(scalar(s("select count(*) from produto_aliquota where idproduto = 1")), s("2"));
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  form.DeletarAliquotadoproduto1->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Confirma a exclusão desta aliquota?"));
  EXPECT_EQ(scalar(s("select count(*) from produto_aliquota where idproduto = 1")), s("1"));

  // "Cancelar" asks and drops the row being typed.
  form.InserirAliquotaparaoproduto1->trigger();
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  // The row being typed was never saved, so dropping it leaves the grid with the one row it had.
  form.FrameAliquota->BtnCancelar->click();
  EXPECT_EQ(dialogs_.texts().back(), s("Confirma o cancelamento deste registro?"));
  EXPECT_FALSE(form.PnAliquota->isEnabled());
  EXPECT_EQ(form.GridAliquota->model()->rowCount(), 1);
}

// A per-state row's ST rate, ST base reduction and deferral are typed in the row's panel and
// shown in the grid; a rate outside 0 to 100 is refused naming its field, the row still open.
TEST_F(ProdutosTest, APerStateRowTakesItsStRateReductionAndDeferral) {
  ui::TFrmCadProdutos form(*contexto_);
  form.sIDProduto = 1;
  mostra(form);
  form.PageControl1->setCurrentIndex(1);
  QStringList titulos;
  // The reference is used until the end of the test, also after a row is saved, so the grid has to
  // keep the same model object throughout.
  const QAbstractItemModel& grade = *form.GridAliquota->model();
  for (int coluna = 0; coluna < grade.columnCount(); ++coluna)
    titulos << grade.headerData(coluna, Qt::Horizontal).toString();
  // The columns are found by title, and the checks below stop the test if one is missing; index()
  // with a negative column would just give empty texts.
  const int interna = colunaDe(grade, s("Alíquota interna do destino"));
  const int diferimento = colunaDe(grade, s("Diferimento %"));
  ASSERT_GE(interna, 0);
  ASSERT_GE(diferimento, 0);
  EXPECT_GE(colunaDe(grade, s("Redução BC ST")), 0);
  EXPECT_EQ(titulos.count(s("Alíquota da saída")), 1) << "the two rates' columns named apart";

  form.GridAliquota->setFocus();
  form.InserirAliquotaparaoproduto1->trigger();
  form.DbAliqUF->setCurrentIndex(form.DbAliqUF->findText(s("SP")));
  emit form.DbAliqUF->activated(form.DbAliqUF->currentIndex());
  digita(form.DbAliqCST, s("010"));
  digita(form.DbAliqAliquota, s("18"));
  digita(form.DbAliqST, s("120"));
  form.FrameAliquota->BtnConfirmar->click();
  EXPECT_EQ(dialogs_.texts().back(),
            s("Alíquota interna do destino: informe um percentual de 0 a 100 (foi informado "
              "120,00)."));
  // The panel stays open and the table has no row, so the operator can correct the one wrong rate.
  // The next step does that, without typing the state, the CST or the rate again.
  EXPECT_TRUE(form.PnAliquota->isEnabled());
  EXPECT_EQ(scalar(s("select count(*) from produto_aliquota where idproduto = 1")), s("0"));

  digita(form.DbAliqST, s("20"));
  digita(form.DbAliqReducaoST, s("10"));
  digita(form.DbAliqDiferimento, s("33,33"));
  uitest::retrata(form, "CadProdutos-AliquotaST");
  form.FrameAliquota->BtnConfirmar->click();
  EXPECT_FALSE(form.PnAliquota->isEnabled());
  // The casts fix two decimals, so the comparison with a text doesn't depend on the scale of the
  // columns.
  EXPECT_EQ(scalar(s("select cst || ':' || cast(aliquota_st as numeric(9, 2)) || ':' || "
                     "cast(reducao_base_st as numeric(9, 2)) || ':' || "
                     "cast(perc_diferimento as numeric(9, 2)) from produto_aliquota "
                     "where idproduto = 1")),
            s("010:20.00:10.00:33.33"));
  // The grid shows the saved row at once, without the form being reopened.
  EXPECT_EQ(grade.index(0, interna).data().toString(), s("20,00"));
  EXPECT_EQ(grade.index(0, diferimento).data().toString(), s("33,33"));
}

// A fuel's ad rem rates are kept with the product when it is confirmed and shown when it is
// opened again; a text that is no rate keeps nothing and leaves the operator on its box, and boxes
// left empty take the rates away.
TEST_F(ProdutosTest, TheFuelsAdRemRatesAreKeptWithTheProduct) {
  // Gives both rates as one text, with '-' for a rate that is NULL. An empty result therefore
  // means there is no row at all, which is different from a row without rates.
  const auto taxas = [this] {
    return scalar(
        s("select coalesce(cast(adrem as varchar(20)), '-') || '/' || "
          "coalesce(cast(adrem_retencao as varchar(20)), '-') from produto_monofasico "
          "where id_produto = 4"));
  };
  {
    // Each form has its own block, so the first is destroyed before the second opens. The second
    // then has to read the rates from the database.
    ui::TFrmCadProdutos form(*contexto_);
    form.sIDProduto = 4;
    mostra(form);
    EXPECT_EQ(form.GrpAdRem->parentWidget(), form.PageControl1->widget(1));
    EXPECT_EQ(form.EdtAdRem->text(), QString());
    form.PageControl1->setCurrentIndex(1);
    digita(form.EdtAdRem, s("-1,47"));
    form.ActConfirmar->trigger();
    EXPECT_THAT(dialogs_.texts().back().toStdString(),
                HasSubstr("A alíquota ad rem \"-1,47\" não é um valor em reais por unidade"));
    EXPECT_TRUE(form.isVisible());
    // The message alone isn't enough: nothing is stored, the form stays open and the cursor is on
    // the box to correct.
    EXPECT_EQ(QApplication::focusWidget(), form.EdtAdRem);
    EXPECT_EQ(taxas(), QString());

    // One rate is typed with a comma and the other with a dot. Both are read as decimals and
    // stored with four places, as 1.4700 and 0.5000.
    digita(form.EdtAdRem, s("1,4700"));
    digita(form.EdtAdRemRetencao, s("0.5"));
    form.ActConfirmar->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(taxas(), s("1.4700/0.5000"));
  }
  {
    ui::TFrmCadProdutos form(*contexto_);
    form.sIDProduto = 4;
    mostra(form);
    EXPECT_EQ(form.EdtAdRem->text(), s("1,4700"));
    EXPECT_EQ(form.EdtAdRemRetencao->text(), s("0,5000"));
    digita(form.EdtAdRem, QString());
    digita(form.EdtAdRemRetencao, QString());
    form.ActConfirmar->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(taxas(), QString()) << "no row without a rate";
  }
}

TEST_F(ProdutosTest, TheStockActions) {
  // A new product: no stock to adjust, and generating asks about every product.
  {
    ui::TFrmCadProdutos novo(*contexto_);
    mostra(novo);
    novo.AcertarEstoqueManual1->trigger();
    EXPECT_EQ(dialogs_.texts().back(),
              s("É necessário selecionar um produto para atualizar os dados!"));
    // The question is whether to stop, so "yes" leaves the stock table alone and "no" lets the
    // action run.
    dialogs_.queueAnswer(app::MessageAnswer::yes);  // Interromper
    novo.ActGerarDadosEstoque->trigger();
    EXPECT_EQ(dialogs_.texts().back(),
              s("Será Gerado Informação de estoque para todos os produtos. Interromper?"));
    EXPECT_EQ(scalar(s("select count(*) from estoque")), s("1"));
    dialogs_.queueAnswer(app::MessageAnswer::no);
    novo.ActGerarDadosEstoque->trigger();
    // Three rows are added, for products 2, 3 and 4, the inactive one included. Product 1 already
    // had its row and doesn't get a second.
    EXPECT_EQ(scalar(s("select count(*) from estoque")), s("4")) << "every product has one";
    dialogs_.queueAnswer(app::MessageAnswer::yes);
    novo.ActCancelar->trigger();
  }
  // The action above gave product 2 a stock row; it is removed so that the last part of this test
  // finds the product without one.
  exec("delete from estoque where idproduto = 2");

  ui::TFrmCadProdutos form(*contexto_);
  form.sIDProduto = 1;
  mostra(form);
  form.ActGerarDadosEstoque->trigger();
  EXPECT_EQ(dialogs_.texts().back(),
            s("Já existe a informação de estoque do produto nesta filial!!"));
  // Multiplying by 1000 and casting to an integer compares the quantity without decimal
  // formatting: 12.5 becomes 12500.
  const auto estoque = [&] {
    return scalar(s("select cast(quantidade * 1000 as integer) from estoque where idproduto = 1"));
  };
  // A resposta of nullopt means the question was cancelled, and a null mensagem that no warning
  // follows. Zero is neither refused nor applied: the stock stays at 12.5 and nothing is said.
  const struct {
    std::optional<const char*> resposta;
    const char* estoque;
    const char* mensagem;
  } acertos[] = {
      {"abc", "12500",
       "Valor inválido em \"Estoque Atual\": \"abc\". Informe um número, como 10 ou 12,50."},
      // Read as an order's quantity is: a lone "1.000" reads two ways, never as 1.
      {"1.000", "12500",
       "O valor 1.000 pode ter o ponto entre os milhares ou antes das casas decimais: escreva 1000 "
       "para o número inteiro ou 1,000 para o número com casas decimais."},
      {"1,00005", "12500",
       "O valor 1,00005 em \"Estoque Atual\" tem mais casas decimais do que o cadastro do "
       "produto leva nesse campo: no máximo 4 (como 0,0001)."},
      {"0", "12500", nullptr},
      {"-3", "12500",
       "Não é permitido valor negativo em Estoque Atual: informe um valor de 0 a "
       "99.999.999.999,9999."},
      {std::nullopt, "12500", nullptr},
      {"1.000,5", "1000500", nullptr},
      {"7,25", "7250", nullptr},
  };
  // The cases run on the same product, each starting from the stock the one before left. Those
  // that change nothing come first, which is why they all expect 12500; the last two then write
  // 1000.5 and 7.25.
  for (const auto& c : acertos) {
    SCOPED_TRACE(c.resposta.value_or("(cancelled)"));
    dialogs_.queueInput(c.resposta ? std::optional<QString>(s(*c.resposta)) : std::nullopt);
    const auto antes = dialogs_.texts().size();
    // The description is changed without saving before each adjustment. Reloading the product to
    // show the new stock would lose it, which the last check of the loop would catch.
    digita(form.DbDescricao, s("PARAFUSO SEXTAVADO ZINCADO"));
    form.AcertarEstoqueManual1->trigger();
    EXPECT_EQ(estoque(), s(c.estoque));
    // The question, and the warning when there is one.
    ASSERT_EQ(dialogs_.texts().size(), antes + (c.mensagem != nullptr ? 2 : 1));
    // The position antes is the first dialog of this case, the question itself; a warning, if any,
    // comes right after it.
    EXPECT_EQ(dialogs_.shown()[antes].caption, s("Acerto Manual de Estoque"));
    EXPECT_EQ(dialogs_.shown()[antes].text, s("Estoque Atual"));
    if (c.mensagem != nullptr) {
      EXPECT_EQ(dialogs_.texts().back(), s(c.mensagem));
    }
    EXPECT_EQ(form.DbDescricao->text(), s("PARAFUSO SEXTAVADO ZINCADO")) << "typing kept";
  }
  EXPECT_EQ(form.DbEstoque->text(), s("7,250"));

  // A loaded product without a stock row gets one.
  comModal(
      form,
      [](QDialog* janela) {
        auto* lista = dynamic_cast<ui::TFrmProdutos*>(janela);
        ASSERT_NE(lista, nullptr);
        // Position 0 searches by code, so "2" finds that one product and Return picks it.
        lista->CbxTipoPesq->setCurrentIndex(0);
        lista->EdtLocalizar->setText(s("2"));
        lista->ActLocalizar->trigger();
        QTest::keyClick(lista->GridDados, Qt::Key_Return);
      },
      [&] { form.ActPesquisar->trigger(); });
  EXPECT_EQ(form.DbDescricao->text(), s("PORCA SEXTAVADA"));
  form.ActGerarDadosEstoque->trigger();
  // The row is limited to this product and company, and there must be exactly one.
  EXPECT_EQ(scalar(s("select count(*) from estoque where idproduto = 2 and idempresa = 1")),
            s("1"));
}

TEST_F(ProdutosTest, F3DeletesOnlyAProductNotBeingEdited) {
  ui::TFrmCadProdutos form(*contexto_);
  form.sIDProduto = 2;
  mostra(form);
  EXPECT_EQ(produtos_->CdsProdutos.state(), app::TDataSetState::dsEdit);
  // The product given by sIDProduto is opened for editing, and in that state the action does
  // nothing: no question, no message, no deletion.
  form.ActExcluir->trigger();
  EXPECT_TRUE(dialogs_.texts().empty());
  EXPECT_EQ(produtos(), 4);

  comModal(
      form,
      [](QDialog* janela) {
        auto* lista = dynamic_cast<ui::TFrmProdutos*>(janela);
        ASSERT_NE(lista, nullptr);
        EXPECT_TRUE(lista->sApenasConsulta);
        lista->EdtLocalizar->setText(s("porca"));
        lista->ActLocalizar->trigger();
        QTest::keyClick(lista->GridDados, Qt::Key_Return);
      },
      [&] { form.ActPesquisar->trigger(); });
  // A product picked through the search is shown in browse state, unlike one opened by id. In this
  // state the deletion is offered, after a confirmation.
  EXPECT_EQ(produtos_->CdsProdutos.state(), app::TDataSetState::dsBrowse);
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  form.ActExcluir->trigger();
  EXPECT_EQ(dialogs_.texts().back(), s("Confirma a exclusão deste registro?"));
  EXPECT_EQ(produtos(), 3);
}

TEST_F(ProdutosTest, TheCompositionValueAndCost) {
  produto(10, "KIT FIXACAO", "KF", nullptr, "T", "N", "0", "0");
  // The type is set before the form opens, because it decides whether the composition button is
  // enabled; produto() inserts products as type 0.
  exec("update produtos set tipoprod = 1 where id = 10");
  ui::TFrmCadProdutos cadastro(*contexto_);
  cadastro.sIDProduto = 10;
  mostra(cadastro);
  EXPECT_TRUE(cadastro.BtnComposicao->isEnabled());
  comModal(
      cadastro,
      [](QDialog* janela) {
        auto* composicao = dynamic_cast<ui::TFrmProdComposto*>(janela);
        ASSERT_NE(composicao, nullptr);
        EXPECT_EQ(composicao->windowTitle(), s("Composição do Produto"));
        EXPECT_EQ(composicao->sIdProduto, 10);
        composicao->ActIncluir->trigger();
        EXPECT_EQ(composicao->PageControl1->currentIndex(), 1);
        // The dialog is asked for its own focus widget, which Qt remembers for each window whether
        // or not it is the active one.
        EXPECT_EQ(composicao->focusWidget(), composicao->DbIDProduto);
        QTest::keyClicks(composicao->DbIDProduto, s("1"));
        digita(composicao->DbQuantidade, s("1,5"));
        composicao->ActConfirmar->trigger();
        composicao->ActEncerrar->trigger();
      },
      [&] { cadastro.ActProdComposto->trigger(); });
  // The unit and the description are copied from the component. The value is its purchase price
  // times the quantity: 2.3333 x 1.5 = 3.49995, stored with four decimals as 3.5000.
  EXPECT_EQ(scalar(s("select id || '/' || id_produto || '/' || unidade || '/' || descricao || "
                     "'/' || valor from produto_composto")),
            s("10/1/UN/PARAFUSO SEXTAVADO/3.5000"));
  // Closing the composition brings its total back into the register's purchase price, which was 0
  // when the kit was created.
  EXPECT_EQ(cadastro.DbPrecoCompra->text(), s("3,50")) << "the components' cost";
}

TEST_F(ProdutosTest, ColoursAndSizesArePickedOrMaintained) {
  ui::TFrmProdutoCores cores(*produtos_, dialogs_);
  EXPECT_EQ(cores.windowTitle(), s("Cores para produtos"));
  mostra(cores);
  ASSERT_EQ(cores.GridCor->model()->rowCount(), 2);
  // The first Down moves from the first colour to the second and last; the next one has no row to
  // go to and opens a new one.
  QTest::keyClick(cores.GridCor, Qt::Key_Down);
  QTest::keyClick(cores.GridCor, Qt::Key_Down);  // from the last row: a new colour
  EXPECT_EQ(produtos_->CdsProdutoCor.state(), app::TDataSetState::dsInsert);
  // The name is set in the dataset instead of typed into a cell; the Return pressed below then
  // saves the row once the question is answered.
  produtos_->CdsProdutoCor.fieldByName(s("NOME")).setAsString(s("VERMELHO"));
  dialogs_.queueAnswer(app::MessageAnswer::yes);
  QTest::keyClick(cores.GridCor, Qt::Key_Return);
  EXPECT_EQ(dialogs_.texts().back(), s("Confirma os dados?"));
  EXPECT_EQ(scalar(s("select nome from produto_cores where id = 3")), s("VERMELHO"));
  EXPECT_TRUE(cores.isVisible()) << "maintenance mode picks nothing";

  ui::TFrmProdutoTamanho tamanhos(*produtos_, dialogs_);
  EXPECT_EQ(tamanhos.windowTitle(), s("Tamanhos para produtos"));
  tamanhos.sApenasConsulta = true;
  mostra(tamanhos);
  // In pick mode the same key that saves in maintenance chooses the current row and closes the
  // window.
  QTest::keyClick(tamanhos.GridCor, Qt::Key_Return);
  EXPECT_FALSE(tamanhos.isVisible());
  EXPECT_EQ(tamanhos.sIDTamanho, 1);
  EXPECT_EQ(tamanhos.xTamanho, s("1,5"));

  ui::TFrmProdutoCores semEscolha(*produtos_, dialogs_);
  semEscolha.sApenasConsulta = true;
  mostra(semEscolha);
  // Closing without a choice leaves the id at 0 and the name empty, which is how a caller can tell
  // that nothing was picked.
  semEscolha.reject();
  EXPECT_EQ(semEscolha.sIDCor, 0);
  EXPECT_TRUE(semEscolha.sNomeCor.isEmpty());
}

TEST_F(ProdutosTest, TheNcmPickerReturnsCodeAndExceptionOrNothing) {
  ui::TFrmTabNCM tabela(database(), dialogs_);
  EXPECT_EQ(tabela.windowTitle(), s("Consultar Código NCM"));
  EXPECT_EQ(tabela.GrpDescricao->title(), s(" Descrição NCM "));
  mostra(tabela);
  digita(tabela.EdtDescricao, s("malte"));
  // Leaving the description field runs the search, so the grid is filled by the time the focus
  // reaches it.
  sai(tabela.GridNCM);
  ASSERT_EQ(tabela.GridNCM->model()->rowCount(), 1);
  // Every column in view at the size the window opens, both rates among them.
  EXPECT_THAT(uitest::colunasForaDeVista(*tabela.GridNCM), ::testing::IsEmpty());
  QTest::keyClick(tabela.GridNCM, Qt::Key_Return);
  EXPECT_EQ(tabela.sCodigo, s("22030000"));
  EXPECT_EQ(tabela.sExcecao, 0);

  ui::TFrmTabNCM fechada(database(), dialogs_);
  mostra(fechada);
  digita(fechada.EdtDescricao, s("parafusos"));
  sai(fechada.GridNCM);
  // A row has been found and is there to be picked, yet Escape must leave sCodigo empty.
  QTest::keyClick(fechada.GridNCM, Qt::Key_Escape);
  EXPECT_FALSE(fechada.isVisible());
  EXPECT_TRUE(fechada.sCodigo.isEmpty());
}

TEST_F(ProdutosTest, GroupsSubGroupsAndSuppliers) {
  ui::TFrmCadGrupo grupos(*produtos_, dialogs_);
  EXPECT_EQ(grupos.windowTitle(), s("Cadastro de Grupos/SubGrupos"));
  mostra(grupos);
  EXPECT_EQ(grupos.PageControl1->tabText(0), s("&Grupos"));
  EXPECT_EQ(grupos.PageControl1->tabText(1), s("&SubGrupo"));
  grupos.ActIncluir->trigger();
  EXPECT_TRUE(grupos.DbAtivo->isChecked());
  EXPECT_TRUE(grupos.DbAtivoVenda->isChecked());
  digita(grupos.DbDescricao, s("ferragens"));
  grupos.ActConfirmar->trigger();
  // The description is stored in capitals, followed by 'T' for each of the two boxes that a new
  // group starts with ticked.
  EXPECT_EQ(scalar(s("select descricao || ativo || ativo_venda from grupo")), s("FERRAGENSTT"));
  grupos.PageControl1->setCurrentIndex(1);
  EXPECT_EQ(grupos.DbGrupo->text(), s("FERRAGENS"));
  grupos.DBGrid1->setFocus();
  // Subgroups are entered in the grid itself: Insert opens a row and Return saves it.
  QTest::keyClick(grupos.DBGrid1, Qt::Key_Insert);
  produtos_->CdsSubGrupo.fieldByName(s("DESCRICAO")).setAsString(s("PARAFUSOS"));
  produtos_->CdsSubGrupo.fieldByName(s("TIPO")).setAsInteger(4);
  QTest::keyClick(grupos.DBGrid1, Qt::Key_Return);
  // The test sets only the description and the type. The 'T' and the link to the group, which the
  // join follows, are filled in by the program.
  EXPECT_EQ(scalar(s("select s.descricao || s.ativo || s.tipo || g.descricao from subgrupo s "
                     "join grupo g on g.id = s.idgrupo")),
            s("PARAFUSOST4FERRAGENS"));
  grupos.ActEncerrar->trigger();
  EXPECT_FALSE(grupos.isVisible());

  exec(
      "insert into contato (id, nome, ativo, tipo_contato) values (7, 'DISTRIBUIDORA SUL', 'T', "
      "'F')");
  exec("insert into contato (id, nome, ativo, tipo_contato) values (8, 'CLIENTE FINAL', 'T', 'C')");
  // The product is loaded into the shared module before the supplier window is built, and the
  // window is also told its id.
  produtos_->Dados_Produto(1);
  ui::TFrmCadProdFornecedor fornecedores(*produtos_, *dm_, dialogs_);
  EXPECT_EQ(fornecedores.windowTitle(), s("Cadastro de Fornecedores do produto"));
  fornecedores.sIDProduto = 1;
  mostra(fornecedores);
  EXPECT_EQ(fornecedores.PageControl1->tabText(0), s("Consultar"));
  // Two contacts were inserted and one is offered: the 'C' contact is left out and the 'F' one
  // stays.
  EXPECT_EQ(fornecedores.DbFornecedor->count(), 1) << "suppliers only";
  fornecedores.ActIncluir->trigger();
  EXPECT_EQ(QApplication::focusWidget(), fornecedores.DbIDFornecedor);
  QTest::keyClicks(fornecedores.DbIDFornecedor, s("7"));
  digita(fornecedores.DbValorCompra, s("2,10"));
  fornecedores.ActConfirmar->trigger();
  // The supplier was chosen by typing its id, 7; the name stored next to it was looked up by the
  // form.
  EXPECT_EQ(scalar(s("select idproduto || '/' || idfornecedor || '/' || nome_fornecedor from "
                     "produto_fornecedor")),
            s("1/7/DISTRIBUIDORA SUL"));
}

}  // namespace
}  // namespace uitest
