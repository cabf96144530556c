// The order screens on the order rules: order entry, search, grouping, CFOP prompt and volumes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

#include "app/net/fiscal_ncms.h"
#include "app/net/http_transport.h"
#include "app/net/servicos_cep.h"
#include "app/pedidos/totais_pedido.h"
#include "app/startup/startup_data.h"
#include "app/tests/nota_vendida_fixture.h"
#include "app/tests/pedidos_fixture.h"
#include "testsupport/process.h"
#include "ui/forms/contexto_cadastros.h"
#include "ui/pedidos/digitar_nfe.h"
#include "ui/pedidos/frm_cad_volume.h"
#include "ui/pedidos/frm_cfop_pedido.h"
#include "ui/pedidos/frm_itens_nota_compra.h"
#include "ui/pedidos/frm_itens_nota_vendida.h"
#include "ui/pedidos/frm_lanc_pedidos.h"
#include "ui/pedidos/frm_pedidos_consulta.h"
#include "ui/relatorios/relatorio.h"
#include "ui/relatorios/relatorio_pedido.h"
#include "ui/tests/modal.h"
#include "ui/tests/retrato.h"
#include "ui/tests/textos_cortados.h"

namespace {

using app::Desfecho;

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// The customer and product forms as a script: the ids they hand back, and what was opened.
class CadastrosRoteirizados final : public ui::CadastrosDoPedido {
 public:
  int ConsultaCliente() override {
    abertos << s("clientes");
    return cliente;
  }
  int CadastraCliente() override {
    abertos << s("cadastro de cliente");
    return novoCliente;
  }
  ProdutoEscolhido ConsultaProduto() override {
    abertos << s("produtos");
    return produto;
  }
  void VerProdutos() override { abertos << s("ver produtos"); }
  void CadastraProduto() override { abertos << s("cadastro de produto"); }
  Escolha escolheCor() override { return {}; }
  Escolha escolheTamanho() override { return {}; }

  int cliente = 0;
  int novoCliente = 0;
  ProdutoEscolhido produto;
  QStringList abertos;
};

class ImpressaoRoteirizada final : public app::ImpressaoPedido {
 public:
  void imprime(app::ModeloPedido modelo) override { modelos << app::NomeModeloPedido(modelo); }
  QStringList modelos;
};

class PedidosUiTest : public apptest::PedidosTest {
 protected:
  void mostra(QWidget& janela) {
    janela.show();
    janela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
  }
  void tecla(QWidget* controle, Qt::Key key) {
    controle->setFocus();
    QTest::keyClick(controle, key);
  }
  void digita(QWidget* controle, const char* texto) {
    controle->setFocus();
    QTest::keyClicks(controle, s(texto));
  }

  CadastrosRoteirizados cadastros_;
  ImpressaoRoteirizada impressao_;
};

// The order entry with the forms it opens.
class LancamentoUiTest : public PedidosUiTest {
 protected:
  void SetUp() override {
    PedidosUiTest::SetUp();
    consulta_ = std::make_unique<ui::TFrmPedidosConsulta>(*dm_, dialogs_);
    agrupa_ = std::make_unique<ui::TFrmPedidosAgrupa>(*dm_, dialogs_);
    cfop_ = std::make_unique<ui::TFrmCFOPPedido>();
    classes_ = std::make_unique<ui::TFrmCadClassPedido>(*dm_, dialogs_);
    formas_ = std::make_unique<ui::TFrmCadFormaPag>(*dm_, dialogs_);
    form_ = std::make_unique<ui::TFrmLancPedidos>(ui::ContextoLancamento{
        app::ContextoPedido{*dm_, *clientes_, *produtos_, dialogs_, liberacao_}, cadastros_,
        *consulta_, *agrupa_, *cfop_, *classes_, *formas_, impressao_});
  }
  void TearDown() override {
    form_.reset();
    formas_.reset();
    classes_.reset();
    cfop_.reset();
    agrupa_.reset();
    consulta_.reset();
    PedidosUiTest::TearDown();
  }

  std::unique_ptr<ui::TFrmPedidosConsulta> consulta_;
  std::unique_ptr<ui::TFrmPedidosAgrupa> agrupa_;
  std::unique_ptr<ui::TFrmCFOPPedido> cfop_;
  std::unique_ptr<ui::TFrmCadClassPedido> classes_;
  std::unique_ptr<ui::TFrmCadFormaPag> formas_;
  std::unique_ptr<ui::TFrmLancPedidos> form_;
};

TEST_F(LancamentoUiTest, AnOrderIsTypedFromTheKeyboardAndFinalized) {
  ui::TFrmLancPedidos& f = *form_;
  EXPECT_EQ(f.windowTitle(), s("LANÇAMENTO DE PEDIDOS / ORÇAMENTOS - DAV PELO VERANTIX"));
  mostra(f);
  EXPECT_EQ(f.PageControl1->count(), 4);
  EXPECT_EQ(f.PageControl1->tabText(3), s("Ajustes do Pedido"));
  EXPECT_EQ(f.GriItens->model()->headerData(2, Qt::Horizontal), s("Descricao do produto"));
  EXPECT_EQ(f.GridContas->model()->headerData(8, Qt::Horizontal), s("Valor Pago"));

  QTest::keyClick(&f, Qt::Key_F2);
  ASSERT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsInsert);
  // The customer typed and left: it is copied into the order.
  f.DbIDCliente->selectAll();
  digita(f.DbIDCliente, "11");
  tecla(f.DbIDCliente, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(pedido("CLIENTE").asString(), s("MARIA DA SILVA"));
  EXPECT_EQ(pedido("CID_END_ENTREGA").asString(), s("CAMPINAS"));
  pedido("ID_FORMAPAG").setAsInteger(2);

  // Code, Enter: the product is looked up (the order is saved first); price and quantity.
  digita(f.EdtCodigo, "100");
  tecla(f.EdtCodigo, Qt::Key_Return);
  EXPECT_EQ(f.EdtDescricao->text(), s("TIJOLO"));
  EXPECT_EQ(f.EdtValorUnit->text(), s("10,000"));
  EXPECT_EQ(f.EdtQuant->text(), s("1"));
  EXPECT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsBrowse);
  f.EdtQuant->selectAll();
  digita(f.EdtQuant, "4.5");  // the key preview makes the point a comma
  EXPECT_EQ(f.EdtQuant->text(), s("4,5"));
  tecla(f.EdtQuant, Qt::Key_Return);
  ASSERT_EQ(dm_->CdsPedidoItens.recordCount(), 1);
  EXPECT_DOUBLE_EQ(item("QUANTIDADE").asFloat(), 4.5);
  EXPECT_DOUBLE_EQ(pedido("VALOR_TOTAL").asFloat(), 45);
  EXPECT_TRUE(f.EdtCodigo->text().isEmpty());
  EXPECT_EQ(f.DbValorTotal->text(), s("45,00"));

  // F8 away from the payment tab shows the payment tab; F8 there finalizes.
  const auto mostrados = dialogs_.texts().size();
  QTest::keyClick(&f, Qt::Key_F8);
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabPagamento);
  EXPECT_EQ(dialogs_.texts().size(), mostrados);
  QTest::keyClick(&f, Qt::Key_F8);
  EXPECT_EQ(dialogs_.texts().back(), s("Pedido fechado com sucesso!!!"));
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabPedido);
  EXPECT_EQ(f.GridContas->model()->rowCount(), 3);
  // A finalized order is shown read-only.
  EXPECT_FALSE(f.GrpCliente->isEnabled());
  EXPECT_FALSE(f.GrpValores->isEnabled());
  EXPECT_FALSE(f.GriItens->isEnabled());
  EXPECT_FALSE(f.ActFinalizar->isEnabled());
  f.ActRetornar->trigger();
  EXPECT_TRUE(f.GrpCliente->isEnabled());
  EXPECT_DOUBLE_EQ(estoque(100), 50);
}

// A register opened from the order screen includes a row (F2) in insert mode, without an error
// and without touching the order open under it: the screen's lists find the order's rows without
// moving the register's cursor.
TEST_F(LancamentoUiTest, ARegisterOpenedFromTheOrderIncludesWithoutTouchingTheOrder) {
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  QTest::keyClick(&f, Qt::Key_F2);
  ASSERT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsInsert);
  pedido("ID_FORMAPAG").setAsInteger(2);
  pedido("ID_CLASSIFICACAO").setAsInteger(4);
  const struct {
    const char* name;
    QPushButton* botao;
    app::ClientDataSet* lista;
  } cases[] = {
      {"payment method", f.BtnCadFormaPag, &dm_->CdsFormaPag},
      {"classification", f.BtnCadClassificacao, &dm_->CdsPedidoClass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mostrados = dialogs_.texts().size();
    app::TDataSetState estado = app::TDataSetState::dsInactive;
    QVariant id;
    int formaDuranteOCadastro = 0;
    uitest::quandoModalAbrir([&](QDialog* cadastro) {
      static_cast<ui::TFrmCadPadrao*>(cadastro)->ActIncluir->trigger();  // "F2 - Incluir"
      estado = c.lista->state();
      id = c.lista->fieldByName(s("ID")).value();
      formaDuranteOCadastro = pedido("ID_FORMAPAG").asInteger();
      c.lista->cancel();
      cadastro->close();
    });
    c.botao->click();
    EXPECT_EQ(estado, app::TDataSetState::dsInsert);
    EXPECT_TRUE(id.isValid());
    EXPECT_EQ(dialogs_.texts().size(), mostrados)
        << (dialogs_.texts().empty() ? std::string() : dialogs_.texts().back().toStdString());
    EXPECT_EQ(formaDuranteOCadastro, 2);
    EXPECT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsInsert);
    EXPECT_EQ(pedido("ID_FORMAPAG").asInteger(), 2);
    EXPECT_EQ(pedido("ID_CLASSIFICACAO").asInteger(), 4);
    EXPECT_EQ(f.DbFormaPag->currentText(), s("BOLETO 30/60/90"));
    EXPECT_EQ(f.DbClassificacao->currentText(), s("ORCAMENTO"));
  }
}

TEST_F(LancamentoUiTest, SearchesPrintsAndTheCloseGuard) {
  const int id = novoPedido(12);
  ASSERT_EQ(adiciona(101, "2"), Desfecho::concluido);
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  EXPECT_EQ(lancamento_->idPedido(), 0);  // the screen's own rules start empty

  // F6: the search chooses the order by Enter on its row.
  uitest::quandoModalAbrir([&](QDialog* janela) {
    auto* busca = static_cast<ui::TFrmPedidosConsulta*>(janela);
    busca->EdtLocalizar->setText(s("mariana"));
    busca->ActLocalizar->trigger();
    QTest::keyClick(busca->GridConsulta, Qt::Key_Return);
  });
  QTest::keyClick(&f, Qt::Key_F6);
  EXPECT_EQ(consulta_->sIDPedido, id);
  EXPECT_EQ(f.lancamento().idPedido(), id);
  EXPECT_EQ(f.GriItens->model()->rowCount(), 1);

  mostra(f);  // active again after the search
  QTest::keyClick(&f, Qt::Key_F7);
  EXPECT_EQ(impressao_.modelos, QStringList{s("PedidoDav")});
  EXPECT_EQ(texto("select dav_impresso from pedido where id = ?", {id}), s("1"));

  // The customer and product buttons go through the registers.
  cadastros_.produto = {101, 0, 0, {}, {}};
  f.BtnPesqProduto->click();
  EXPECT_EQ(f.EdtCodigo->text(), s("101"));
  f.ActVerProdutos->trigger();
  EXPECT_EQ(cadastros_.abertos, (QStringList{s("produtos"), s("ver produtos")}));

  // Escape in the code empties it; a record being edited keeps the screen open.
  tecla(f.EdtCodigo, Qt::Key_Escape);
  EXPECT_TRUE(f.EdtCodigo->text().isEmpty());
  dm_->CdsPedidos.edit();
  f.close();
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(dialogs_.texts().back(),
            s("É necessário confirmar ou cancelar os dados do cadastro!!!"));
  dm_->CdsPedidos.cancel();
  f.close();
  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(dm_->CdsPedidos.active());
}

// On a 1024×768 screen and on an 800×600 one every caption of the four tabs and of the function
// keys is shown whole: the keys wrap, what does not fit scrolls.
TEST_F(LancamentoUiTest, EveryCaptionIsShownWholeOnSmallScreens) {
  const int id = novoPedido(12);
  ASSERT_EQ(adiciona(101, "2"), Desfecho::concluido);
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  for (const QSize area : {uitest::areaDaTela(1024, 768), uitest::areaDaTela(800, 600)}) {
    SCOPED_TRACE(std::to_string(area.width()) + "x" + std::to_string(area.height()));
    EXPECT_THAT(uitest::textosCortadosNasAbas(f, *f.PageControl1, area), ::testing::IsEmpty());
  }
}

// The order entry opens over the whole screen even where no desktop maximizes it, and at that size
// and at 1024×768 the items, the item entry and the totals are in view without scrolling, every
// control inside the window. The customer register's button says its name.
TEST_F(LancamentoUiTest, OpensWholeWithItemsAndTotalsInView) {
  const int id = novoPedido(12);
  ASSERT_EQ(adiciona(101, "2"), Desfecho::concluido);
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  const std::vector<QWidget*> emVista = {f.GriItens,   f.GrpItens,     f.EdtCodigo,    f.EdtQuant,
                                         f.GrpValores, f.DbValorTotal, f.BtnCadCliente};
  EXPECT_EQ(uitest::geometriaSemDesktop(f).size(), f.screen()->availableGeometry().size());
  EXPECT_THAT(uitest::foraDeVista(f, emVista), ::testing::IsEmpty());
  f.resize(uitest::areaDaTela(1024, 768));
  EXPECT_THAT(uitest::foraDeVista(f, emVista), ::testing::IsEmpty());
  EXPECT_EQ(f.BtnCadCliente->text(), s("Cadastro de Cliente"));
}

// The "Valores" group takes the order's freight and insurance as it takes its other values:
// leaving an edit recomputes the total by the order-total rule, a negative value is refused
// naming its field, and a discount needs the supervisor.
TEST_F(LancamentoUiTest, TheValuesGroupTakesFreightAndInsurance) {
  const int id = novoPedido(12);
  ASSERT_EQ(adiciona(100, "10"), Desfecho::concluido);  // 100.00 of goods
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  EXPECT_EQ(f.DbValorFrete->objectName(), s("DbVALOR_FRETE"));
  EXPECT_EQ(f.DbValorSeguro->objectName(), s("DbVALOR_SEGURO"));
  const auto sai = [&](ui::DBEdit* edit, const char* texto) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, s(texto));
    tecla(edit, Qt::Key_Tab);
    QApplication::processEvents();
  };
  // The total the order-total rule gives over the order as it stands (the rule is idempotent).
  const auto totalDaRegra = [&] {
    const double mostrado = pedido("VALOR_TOTAL").asFloat();
    app::RecalculaTotalPedido(dm_->CdsPedidos, database());
    const double daRegra = pedido("VALOR_TOTAL").asFloat();
    pedido("VALOR_TOTAL").setAsFloat(mostrado);
    return daRegra;
  };
  sai(f.DbAcrescimo, "2");
  sai(f.DbValorFrete, "12,5");
  sai(f.DbValorSeguro, "3");
  EXPECT_DOUBLE_EQ(pedido("VALOR_FRETE").asFloat(), 12.5);
  EXPECT_DOUBLE_EQ(pedido("VALOR_SEGURO").asFloat(), 3);
  const double total = pedido("VALOR_TOTAL").asFloat();
  EXPECT_DOUBLE_EQ(total, totalDaRegra());
  EXPECT_NE(total, 100) << "recomputed";
  uitest::retrata(f, "LancPedidos-Valores");

  sai(f.DbValorSeguro, "-3");
  EXPECT_EQ(
      dialogs_.texts().back(),
      s("Não é permitido valor negativo em Seguro: informe um valor de 0 a 9.999.999.999.999,99."));
  // The refused text reaches nothing: the insurance typed before it stays, and the box shows it.
  EXPECT_DOUBLE_EQ(pedido("VALOR_SEGURO").asFloat(), 3);
  EXPECT_EQ(f.DbValorSeguro->text(), s("3,00"));

  liberacao_.respostas = {false};
  sai(f.DbDesconto, "5");
  EXPECT_EQ(dialogs_.texts().back(), s("Usuário não liberado!"));
  EXPECT_DOUBLE_EQ(pedido("DESCONTO").asFloat(), 0);

  ASSERT_EQ(f.lancamento().Confirma(), Desfecho::concluido);
  EXPECT_DOUBLE_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 12.5);
}

// The "Valores" group refuses what the note cannot carry, naming the field and its limit, and puts
// the stored value back; the total it shows is the one the closing gives, the freight already in
// the items' IPI base.
TEST_F(LancamentoUiTest, TheValuesGroupRefusesWhatTheNoteCannotCarryAndShowsTheNotesTotal) {
  // A company of the normal regime, which charges the IPI (the Simples Nacional transfers none).
  exec("update empresa set crt = 2 where id = 1");
  exec("update produtos set aliquota_ipi = 10");
  const int id = novoPedido(12);
  ASSERT_EQ(adiciona(100, "10"), Desfecho::concluido);  // 100.00 of goods, IPI 10.00
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  const auto sai = [&](ui::DBEdit* edit, const char* texto) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, s(texto));
    tecla(edit, Qt::Key_Tab);
    QApplication::processEvents();
  };
  const struct {
    ui::DBEdit* edit;
    const char* coluna;
    const char* texto;
    const char* mensagem;
  } casos[] = {
      {f.DbValorFrete, "VALOR_FRETE", "99999999999999",
       "O valor 99.999.999.999.999,00 em \"Frete\" passa do que a NF-e comporta nesse campo: no "
       "máximo 9.999.999.999.999,99."},
      {f.DbValorSeguro, "VALOR_SEGURO", "0,005",
       "O valor 0,005 em \"Seguro\" tem mais casas decimais do que a NF-e leva nesse campo: no "
       "máximo 2 (centavos, como 0,01)."},
      {f.DbDesconto, "DESCONTO", "1000",
       "O desconto de R$ 1.000,00 passa do total dos produtos do pedido (R$ 100,00): o total do "
       "pedido ficaria negativo. Informe um desconto de no máximo R$ 100,00."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    sai(c.edit, c.texto);
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_EQ(dialogs_.texts().back(), s(c.mensagem));
    EXPECT_DOUBLE_EQ(pedido(c.coluna).asFloat(), 0) << "the stored value back";
  }
  // Freight 20.00 on 100.00 of goods: IPI 10 % of 120.00 = 12.00; 100.00 + 20.00 + 12.00.
  sai(f.DbValorFrete, "20");
  EXPECT_DOUBLE_EQ(pedido("VALOR_TOTAL").asFloat(), 132);
  ASSERT_EQ(f.lancamento().Confirma(), Desfecho::concluido);
  ASSERT_EQ(f.lancamento().Finaliza(true), Desfecho::concluido);
  EXPECT_DOUBLE_EQ(valor("select valor_total from pedido where id = ?", {id}).toDouble(), 132);
}

// The money boxes of the order read a number as the command line does and bound it by the note's
// field before it reaches the order: "1.000" is not one real, "1,99999" not two, a negative or a
// value beyond the field is refused; the box shows the stored value again and nothing is kept,
// whether the box is left or the order is saved with the text still in it.
TEST_F(LancamentoUiTest, TheMoneyBoxesReadWhatIsTypedAsTheCommandLineDoes) {
  const int id = novoPedido(12);
  ASSERT_EQ(adiciona(100, "10"), Desfecho::concluido);  // 100.00 of goods
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  const auto digitaNa = [&](ui::DBEdit* edit, const char* texto) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, s(texto));
  };
  const char* const ambiguo =
      "O valor 1.000 pode ter o ponto entre os milhares ou antes das casas decimais: escreva 1000 "
      "para o número inteiro ou 1,000 para o número com casas decimais.";
  const struct {
    ui::DBEdit* edit;
    const char* coluna;
    const char* texto;
    const char* mensagem;  // nullptr: kept as `guardado`
    double guardado;
  } casos[] = {
      {f.DbValorFrete, "VALOR_FRETE", "1.000", ambiguo, 0},
      {f.DbValorSeguro, "VALOR_SEGURO", "1,999",
       "O valor 1,999 em \"Seguro\" tem mais casas decimais do que a NF-e leva nesse campo: no "
       "máximo 2 (centavos, como 0,01).",
       0},
      {f.DbValorFrete, "VALOR_FRETE", "1,99999",
       "O valor 1,99999 em \"Frete\" tem mais casas decimais do que a NF-e leva nesse campo: no "
       "máximo 2 (centavos, como 0,01).",
       0},
      {f.DbOutrasDespesas, "OUTRAS_DESPESAS", "-5",
       "Não é permitido valor negativo em Outras Despesas: informe um valor de 0 a "
       "9.999.999.999.999,99.",
       0},
      {f.DbAcrescimo, "ACRESCIMO", "10000000000000",
       "O valor 10.000.000.000.000,00 em \"Acréscimo\" passa do que a NF-e comporta nesse campo: "
       "no máximo 9.999.999.999.999,99.",
       0},
      {f.DbValorSeguro, "VALOR_SEGURO", "1e3",
       "Valor inválido em \"Seguro\": \"1e3\". Informe um número, como 10 ou 12,50.", 0},
      {f.DbValServ, "TRANSP_VALSERV", "1.000", ambiguo, 0},
      {f.DbValICMSRet, "TRANSP_VALICMSRET", "0,001",
       "O valor 0,001 em \"ICMS Retido\" tem mais casas decimais do que a NF-e leva nesse campo: "
       "no máximo 2 (centavos, como 0,01).",
       0},
      {f.DbValorFrete, "VALOR_FRETE", "1.000,50", nullptr, 1000.5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const std::size_t avisos = dialogs_.texts().size();
    digitaNa(c.edit, c.texto);
    tecla(c.edit, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(pedido(c.coluna).asFloat(), c.guardado);
    if (c.mensagem == nullptr) {
      EXPECT_EQ(dialogs_.texts().size(), avisos);
      continue;
    }
    ASSERT_EQ(dialogs_.texts().size(), avisos + 1);
    EXPECT_EQ(dialogs_.texts().back(), s(c.mensagem));
    EXPECT_NE(c.edit->text(), s(c.texto)) << "the box shows the stored value again";
  }
  // Saved with a refused text still in the box: the save stops and the order keeps its freight.
  digitaNa(f.DbValorFrete, "1.000");
  EXPECT_NE(f.lancamento().Confirma(), Desfecho::concluido);
  EXPECT_EQ(dialogs_.texts().back(), s(ambiguo));
  EXPECT_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 0);
  ASSERT_EQ(f.lancamento().Confirma(), Desfecho::concluido);
  EXPECT_DOUBLE_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 1000.5);
  EXPECT_EQ(valor("select coalesce(transp_valserv, 0) + coalesce(transp_valicmsret, 0) + "
                  "coalesce(outras_despesas, 0) + coalesce(acrescimo, 0) + "
                  "coalesce(valor_seguro, 0) from pedido where id = ?",
                  {id})
                .toDouble(),
            0);
}

// At 1024×768 every column of the item grid is in view and wide enough for its title and values
// (a large quantity, a discount, the total of thousands), and the line below it tells the ICMS
// of the item selected.
TEST_F(LancamentoUiTest, TheItemGridShowsEveryColumnWholeAt1024x768) {
  const int id = novoPedido(12);
  ASSERT_EQ(adiciona(101, "1250"), Desfecho::concluido);
  ASSERT_EQ(adiciona(100, "3", "1,50"), Desfecho::concluido);
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  f.resize(uitest::areaDaTela(1024, 768));
  EXPECT_THAT(uitest::colunasForaDeVista(*f.GriItens), ::testing::IsEmpty());
  uitest::retrata(f, "LancPedidos-Itens");

  f.GriItens->setCurrentIndex(f.GriItens->model()->index(0, 0));
  EXPECT_EQ(f.LblIcmsItem->text(),
            s("ICMS do item 1: base 25.000,00, alíquota 18,00 %, valor 4.500,00"));
  f.GriItens->setCurrentIndex(f.GriItens->model()->index(1, 0));
  EXPECT_EQ(f.LblIcmsItem->text(), s("ICMS do item 2: base 25,50, alíquota 18,00 %, valor 4,59"));
}

// At 1024×768 every column of the adjustments' tax grid is in view and wide enough for its title
// and values (a description of a parts shop, thousands in the totals and taxes), and the line
// below it tells the ICMS ST of the item selected.
TEST_F(LancamentoUiTest, TheAdjustmentsGridShowsEveryColumnWholeAt1024x768) {
  const int id = novoPedido(12);
  ASSERT_EQ(adiciona(101, "1250"), Desfecho::concluido);
  ASSERT_EQ(adiciona(100, "3", "1,50"), Desfecho::concluido);
  exec(
      "update pedido_itens set descricao = 'PARAFUSO SEXTAVADO INOX M8 X 40', base_icms_st = "
      "30000, valor_icms_st = 900, valor_pis = 412.5, valor_cofins = 1900, valor_ipi = 2500 "
      "where idpedido = ? and num_item = 1",
      {id});
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  f.resize(uitest::areaDaTela(1024, 768));
  f.PageControl1->setCurrentWidget(f.TabAjustes);
  EXPECT_THAT(uitest::colunasForaDeVista(*f.DBGrid2), ::testing::IsEmpty());
  uitest::retrata(f, "LancPedidos-Ajustes");

  f.DBGrid2->setCurrentIndex(f.DBGrid2->model()->index(0, 0));
  EXPECT_EQ(f.LblStItem->text(), s("ICMS ST do item 1: base 30.000,00, valor 900,00"));
  f.DBGrid2->setCurrentIndex(f.DBGrid2->model()->index(1, 0));
  EXPECT_EQ(f.LblStItem->text(), s("ICMS ST do item 2: base 0,00, valor 0,00"));
}

// At 1024×768 every column of the NF-e's volumes grid is in view and wide enough for its title and
// values, and the line below it tells the weights of the volume selected.
TEST_F(LancamentoUiTest, TheVolumesGridShowsEveryColumnWholeAt1024x768) {
  const int id = novoPedido(12);
  const QString volume =
      s("insert into pedido_nfe_volumes (id_pedido, numitem, quantidade, descricao, especificacao, "
        "marca, peso_liquido, peso_bruto) values (?, ?, ?, ?, ?, ?, ?, ?)");
  exec(volume.toUtf8().constData(),
       {id, 1, 2, s("PALETE DE TIJOLOS CERÂMICOS"), s("PALETES"), s("CERÂMICA"), 1850.4, 1862.0});
  exec(volume.toUtf8().constData(),
       {id, 2, 40, s("SACOS DE CIMENTO"), s("SACOS"), s("VOTORAN"), 2000.0, 2004.5});
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  f.resize(uitest::areaDaTela(1024, 768));
  f.PageControl1->setCurrentWidget(f.TabEntrega);
  EXPECT_THAT(uitest::colunasForaDeVista(*f.GridVolumes), ::testing::IsEmpty());
  uitest::retrata(f, "LancPedidos-Volumes");

  f.GridVolumes->setCurrentIndex(f.GridVolumes->model()->index(0, 0));
  EXPECT_EQ(f.LblPesoVolume->text(),
            s("Volume 1: peso líquido 1.850,400 kg, peso bruto 1.862,000 kg"));
  f.GridVolumes->setCurrentIndex(f.GridVolumes->model()->index(1, 0));
  EXPECT_EQ(f.LblPesoVolume->text(),
            s("Volume 2: peso líquido 2.000,000 kg, peso bruto 2.004,500 kg"));
}

// A customer's return takes its items from the sold note: "Itens da nota vendida..." lists the
// customer's sales, refuses a note of another customer, shows what each product may still come
// back and adds the quantities typed, never above it.
class NotaVendidaUiTest : public apptest::ComNotaVendida<LancamentoUiTest> {};

TEST_F(NotaVendidaUiTest, AReturnTakesTheSoldNotesItems) {
  guardaNota(apptest::chaveDaEmpresa(62), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(62, 12, apptest::chaveDaEmpresa(62), "100", "N");  // another customer's
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.ActItensNotaVendida->trigger();
  EXPECT_THAT(dialogs_.texts().back().toStdString(), ::testing::HasSubstr("Nenhum pedido aberto"));

  const int id = novoPedido(11, 7, 1);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  EXPECT_TRUE(f.PopupPedido->actions().contains(f.ActItensNotaVendida));
  EXPECT_TRUE(f.PopupItens->actions().contains(f.ActItensNotaVendida));
  using Coluna = ui::TFrmItensNotaVendida::Coluna;
  const auto linha = [](const ui::TFrmItensNotaVendida& d, int l) {
    QStringList textos;
    for (int c = 0; c < ui::TFrmItensNotaVendida::colunas; ++c)
      textos << d.GridItens->item(l, c)->text();
    return textos;
  };
  // Types `texto` into the "Devolver" cell of line `l` and leaves it with Enter.
  const auto devolve = [](ui::TFrmItensNotaVendida& d, int l, const char* texto) {
    d.GridItens->setCurrentCell(l, Coluna::colDevolver);
    d.GridItens->editItem(d.GridItens->item(l, Coluna::colDevolver));
    QLineEdit* editor = nullptr;
    for (QLineEdit* aberto : d.GridItens->viewport()->findChildren<QLineEdit*>())
      if (aberto->isVisible()) editor = aberto;
    ASSERT_NE(editor, nullptr) << "the cell is open for typing";
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, s(texto));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  };
  bool incluiu = false;
  uitest::quandoModalAbrir([&](QDialog* janela) {
    auto* d = dynamic_cast<ui::TFrmItensNotaVendida*>(janela);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    EXPECT_EQ(d->windowTitle(), s("Itens da nota vendida"));
    // The customer's one sale; returns and other customers' notes are not offered.
    ASSERT_EQ(d->CbNota->count(), 1);
    EXPECT_THAT(d->CbNota->itemText(0).toStdString(),
                ::testing::StartsWith("NF-e 000.000.057 de 20/02/2024 - R$ 171,00 - 3524"));
    EXPECT_FALSE(d->BtnIncluir->isEnabled());

    d->CbNota->setEditText(QString::fromStdString(apptest::chaveDaEmpresa(62)));
    QTest::mouseClick(d->BtnBuscar, Qt::LeftButton);
    EXPECT_THAT(dialogs_.texts().back().toStdString(),
                ::testing::HasSubstr("foi emitida para outro cliente (12 - MARIANA COSTA)"));
    EXPECT_EQ(d->GridItens->rowCount(), 0);
    EXPECT_FALSE(d->BtnIncluir->isEnabled());

    d->CbNota->setCurrentIndex(0);
    QTest::mouseClick(d->BtnBuscar, Qt::LeftButton);
    ASSERT_EQ(d->GridItens->rowCount(), 2);
    // Sold 6 + 4, 3 back by return 51 (the cancelled 52 counts for nothing): 7 may come back.
    EXPECT_EQ(linha(*d, 0), (QStringList{s("100"), s("TIJOLO"), s("UN"), s("10,000"), s("3,000"),
                                         s("0,000"), s("7,000"), s("9,50"), QString()}));
    EXPECT_EQ(linha(*d, 1), (QStringList{s("101"), s("CERVEJA"), s("UN"), s("4,000"), s("0,000"),
                                         s("0,000"), s("4,000"), s("19,00"), QString()}));
    devolve(*d, 0, "2");
    devolve(*d, 1, "4,5");
    EXPECT_EQ(d->GridItens->item(0, Coluna::colDevolver)->text(), s("2"));
    EXPECT_EQ(d->GridItens->item(1, Coluna::colDevolver)->text(), s("4,5"));
    uitest::retrata(*d, "ItensNotaVendida");
    QTest::mouseClick(d->BtnIncluir, Qt::LeftButton);
    EXPECT_THAT(dialogs_.texts().back().toStdString(),
                ::testing::HasSubstr("O produto 101 (CERVEJA) pode voltar em no máximo 4,000"));
    EXPECT_TRUE(d->isVisible()) << "the quantities stay to be corrected";
    devolve(*d, 1, "");
    QTest::mouseClick(d->BtnIncluir, Qt::LeftButton);
    incluiu = !d->isVisible();
  });
  f.ActItensNotaVendida->trigger();
  EXPECT_TRUE(incluiu);
  ASSERT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
  EXPECT_EQ(valor("select idproduto from pedido_itens where idpedido = ?", {id}).toInt(), 100);
  EXPECT_DOUBLE_EQ(valor("select quantidade from pedido_itens where idpedido = ?", {id}).toDouble(),
                   2);
  EXPECT_DOUBLE_EQ(valor("select valor from pedido_itens where idpedido = ?", {id}).toDouble(),
                   9.5);
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("1202"));
  EXPECT_EQ(f.GriItens->model()->rowCount(), 1) << "the order's grid shows the item";
  EXPECT_DOUBLE_EQ(dm_->CdsPedidos.fieldByName(s("VALOR_TOTAL")).asFloat(), 19);  // 2 x 9.50
}

// A return to the supplier takes its items from the company's purchase: "Itens da nota de
// compra...", beside the sold note's, lists the purchase of the key typed with the return CFOP of
// the purchase's (1101 -> 5201), refuses a key that is no stored purchase, and adds the quantity
// typed at the purchase's unit price.
TEST_F(NotaVendidaUiTest, AReturnToTheSupplierTakesThePurchasesItems) {
  const std::string compra = apptest::chaveDeOutraEmpresa(90);
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, id_classificacao, "
      "valor, desconto, valor_total, cancelado, idempresa, chave_nfe) values (5, '90', 11, "
      "'2024-02-10 09:00', '2024-02-10 00:00', 1, 32000, 0, 33600, 'N', 1, ?)",
      {QString::fromStdString(compra)});
  exec(
      "insert into compras_itens (id, idcompra, idproduto, descricao, unidade, quantidade, valor, "
      "desconto, acrescimo, valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, "
      "aliq_ipi, base_ipi, valor_ipi) values (5, 5, 100, 'TIJOLO', 'KG', 5000, 6.40, 0, 0, 32000, "
      "'N', '000', '1101', 20.5, 32000, 6560, 5, 32000, 1600)");
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  // No order open: the way forward is the supplier's return, not the customer's.
  f.ActItensNotaCompra->trigger();
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              ::testing::HasSubstr("e use de novo \"Itens da nota de compra...\""));
  const int id = novoPedido(11, 1, 1);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  EXPECT_TRUE(f.PopupPedido->actions().contains(f.ActItensNotaCompra));
  EXPECT_TRUE(f.PopupItens->actions().contains(f.ActItensNotaCompra));
  bool incluiu = false;
  uitest::quandoModalAbrir([&](QDialog* janela) {
    auto* d = dynamic_cast<ui::TFrmItensNotaCompra*>(janela);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    EXPECT_EQ(d->windowTitle(), s("Itens da nota de compra"));
    d->EdtChave->setText(QString::fromStdString(venda_));
    QTest::mouseClick(d->BtnBuscar, Qt::LeftButton);
    EXPECT_THAT(dialogs_.texts().back().toStdString(),
                ::testing::HasSubstr("não é uma compra desta empresa guardada neste banco"));
    EXPECT_EQ(d->GridItens->rowCount(), 0);
    d->EdtChave->setText(QString::fromStdString(compra));
    QTest::mouseClick(d->BtnBuscar, Qt::LeftButton);
    ASSERT_EQ(d->GridItens->rowCount(), 1);
    using Coluna = ui::TFrmItensNotaCompra::Coluna;
    EXPECT_EQ(d->GridItens->item(0, Coluna::colPodeVoltar)->text(), s("5.000,000"));
    EXPECT_EQ(d->GridItens->item(0, Coluna::colCfop)->text(), s("5201"));
    d->GridItens->item(0, Coluna::colDevolver)->setText(s("500"));
    uitest::retrata(*d, "ItensNotaCompra");
    QTest::mouseClick(d->BtnIncluir, Qt::LeftButton);
    incluiu = !d->isVisible();
  });
  f.ActItensNotaCompra->trigger();
  EXPECT_TRUE(incluiu);
  EXPECT_EQ(texto("select idproduto || ':' || trim(cfop) || ':' || cast(quantidade as "
                  "numeric(18, 3)) || ':' || cast(valor as numeric(18, 2)) from pedido_itens "
                  "where idpedido = ?",
                  {id}),
            s("100:5201:500.000:6.40"));
}

// A new order typed and not yet confirmed (F2, its customer, no F4) takes the sold note's items
// as a confirmed one does: it is saved as typed, and the note it took them from is its reference.
TEST_F(NotaVendidaUiTest, ANewOrderNotYetConfirmedTakesTheSoldNotesItems) {
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  QTest::keyClick(&f, Qt::Key_F2);
  ASSERT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsInsert);
  f.DbIDCliente->selectAll();
  digita(f.DbIDCliente, "11");
  tecla(f.DbIDCliente, Qt::Key_Tab);
  QApplication::processEvents();
  pedido("ID_CLASSIFICACAO").setAsInteger(7);
  pedido("ID_FORMAPAG").setAsInteger(1);
  bool incluiu = false;
  uitest::quandoModalAbrir([&](QDialog* janela) {
    auto* d = dynamic_cast<ui::TFrmItensNotaVendida*>(janela);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    ASSERT_EQ(d->CbNota->count(), 1);
    d->CbNota->setCurrentIndex(0);
    QTest::mouseClick(d->BtnBuscar, Qt::LeftButton);
    ASSERT_EQ(d->GridItens->rowCount(), 2);
    d->GridItens->item(0, ui::TFrmItensNotaVendida::Coluna::colDevolver)->setText(s("2"));
    uitest::retrata(*d, "ItensNotaVendida-PedidoNovo");
    QTest::mouseClick(d->BtnIncluir, Qt::LeftButton);
    incluiu = !d->isVisible();
  });
  f.ActItensNotaVendida->trigger();
  EXPECT_TRUE(incluiu) << (dialogs_.texts().empty() ? std::string()
                                                    : dialogs_.texts().back().toStdString());
  const int id = pedido("ID").asInteger();
  ASSERT_GT(id, 0) << "the new order was saved";
  ASSERT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("1202"));
  EXPECT_EQ(texto("select chave_nfe from pedido_nfe_referenciada where id_pedido = ?", {id}),
            QString::fromStdString(venda_));
  f.AtualizaTela();
  uitest::retrata(f, "LancPedidos-DevolucaoDaNotaVendida");
}

// A new order (F2) starts with the customer the configuration keeps for new orders, never with
// the one of the order on the screen before it, whichever field had the focus.
TEST_F(LancamentoUiTest, ANewOrderStartsWithoutThePreviousOrdersCustomer) {
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  const struct {
    const char* name;
    int padrao;               // the configuration's customer for new orders; 0: none
    const char* clienteNovo;  // the new order's customer code as the screen shows it
    const char* nomeNovo;
  } cases[] = {
      {"the configuration's customer", 10, "10", "CONSUMIDOR"},
      {"no customer configured", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("update config set cliente_padrao = ? where id_empresa = 1",
         {c.padrao > 0 ? QVariant(c.padrao) : QVariant()});
    ASSERT_TRUE(dm_->Dados_Config(1));
    // The order before: customer 11, typed in and confirmed by leaving the field, the focus
    // back in the customer's code.
    QTest::keyClick(&f, Qt::Key_F2);
    ASSERT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsInsert);
    f.DbIDCliente->selectAll();
    digita(f.DbIDCliente, "11");
    tecla(f.DbIDCliente, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_EQ(pedido("CLIENTE").asString(), s("MARIA DA SILVA"));
    pedido("ID_FORMAPAG").setAsInteger(2);
    digita(f.EdtCodigo, "100");
    tecla(f.EdtCodigo, Qt::Key_Return);
    tecla(f.EdtQuant, Qt::Key_Return);
    const int anterior = pedido("ID").asInteger();
    ASSERT_GT(anterior, 0);
    f.DbIDCliente->setFocus();

    QTest::keyClick(&f, Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsInsert);
    EXPECT_NE(pedido("ID").asInteger(), anterior);
    EXPECT_EQ(f.DbIDCliente->text(), s(c.clienteNovo));
    EXPECT_EQ(f.DbCliente->text(), s(c.nomeNovo));
    EXPECT_NE(pedido("CNPJCPF").asString(), s("11222333000181"));
    EXPECT_NE(pedido("CID_END_ENTREGA").asString(), s("CAMPINAS"));
    // Leaving the customer's code untouched keeps the new order's customer.
    tecla(f.DbIDCliente, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(pedido("CLIENTE").asString(), s(c.nomeNovo));
    EXPECT_EQ(texto("select cliente from pedido where id = ?", {anterior}), s("MARIA DA SILVA"));
    f.ActCancelar->trigger();
  }
}

// Each box the order screen opens is a dialog of that window: parented to it and modal to it,
// shown in front of it, centred on it and at least the size its contents ask; the "Alterar
// CFOP" box, which lives for the whole run under the program's menu, goes back there once closed.
// Its buttons are reached by Tab, Escape gives up without changing the item.
TEST_F(LancamentoUiTest, ThePromptsOfTheOrderScreenAreDialogsOfItsWindow) {
  QDialog menu;  // the window the program's long-lived dialogs belong to
  menu.setWindowTitle(s("Menu"));
  menu.setGeometry(0, 0, 300, 200);
  menu.show();
  cfop_->setParent(&menu, cfop_->windowFlags());
  const int id = novoPedido();
  ASSERT_EQ(adiciona(100, "1"), Desfecho::concluido);
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  f.GriItens->setCurrentIndex(f.GriItens->model()->index(0, 0));

  const auto confere = [&f](QDialog* janela) {
    ASSERT_NE(janela, nullptr);
    EXPECT_TRUE(janela->isVisible());
    EXPECT_EQ(janela->parentWidget(), &f);
    EXPECT_TRUE(janela->isWindow());
    EXPECT_TRUE(janela->isModal());
    EXPECT_TRUE(QTest::qWaitFor([janela] { return QApplication::activeWindow() == janela; }))
        << "in front, with the keyboard";
    EXPECT_GE(janela->width(), janela->minimumSizeHint().width());
    EXPECT_GE(janela->height(), janela->minimumSizeHint().height());
    EXPECT_TRUE(f.frameGeometry().contains(janela->frameGeometry().center()))
        << "centred on the order screen";
  };
  const struct {
    const char* name;
    std::function<void()> abre;
  } janelas[] = {
      {"CFOP", [&] { f.ActAlterarCFOP->trigger(); }},
      {"order search", [&] { f.ActPesquisar->trigger(); }},
      {"payment methods", [&] { f.BtnCadFormaPag->click(); }},
  };
  for (const auto& j : janelas) {
    SCOPED_TRACE(j.name);
    bool vista = false;
    uitest::quandoModalAbrir([&](QDialog* janela) {
      vista = true;
      confere(janela);
      janela->reject();
    });
    j.abre();
    EXPECT_TRUE(vista);
  }
  EXPECT_EQ(cfop_->parentWidget(), &menu) << "back under the menu, not freed with the screen";
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("5102"))
      << "given up, the item kept its CFOP";

  // By keyboard: Tab from the CFOP reaches "Confirmar", then "Cancelar"; Escape gives up, Enter on
  // "Confirmar" confirms.
  const auto abreCfop = [&](std::function<void(ui::TFrmCFOPPedido*)> script) {
    uitest::quandoModalAbrir([script](QDialog* janela) {
      auto* prompt = static_cast<ui::TFrmCFOPPedido*>(janela);
      ASSERT_TRUE(QTest::qWaitFor([prompt] { return QApplication::activeWindow() == prompt; }));
      script(prompt);
    });
    f.ActAlterarCFOP->trigger();
  };
  abreCfop([&](ui::TFrmCFOPPedido* prompt) {
    uitest::retrataComDialogo(f, *prompt, "PedidoAlterarCFOP");
    prompt->EdCFOP->setFocus();
    prompt->EdCFOP->selectAll();
    QTest::keyClicks(prompt->EdCFOP, s("5405"));
    QTest::keyClick(prompt->EdCFOP, Qt::Key_Tab);
    EXPECT_TRUE(prompt->BtnConfirmar->hasFocus());
    QTest::keyClick(prompt->BtnConfirmar, Qt::Key_Tab);
    EXPECT_TRUE(prompt->BtnCancelar->hasFocus());
    QTest::keyClick(prompt->BtnCancelar, Qt::Key_Escape);
    EXPECT_FALSE(prompt->isVisible());
  });
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("5102"));
  abreCfop([&](ui::TFrmCFOPPedido* prompt) {
    prompt->EdCFOP->setFocus();
    prompt->EdCFOP->selectAll();
    QTest::keyClicks(prompt->EdCFOP, s("5405"));
    QTest::keyClick(prompt->EdCFOP, Qt::Key_Tab);
    QTest::keyClick(prompt->BtnConfirmar, Qt::Key_Return);
    EXPECT_FALSE(prompt->isVisible());
  });
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("5405"));
  EXPECT_EQ(cfop_->parentWidget(), &menu);
  cfop_->setParent(nullptr, cfop_->windowFlags());
}

TEST_F(LancamentoUiTest, TheItemPopUpAndTheCfopPrompt) {
  const int id = novoPedido();
  ASSERT_EQ(adiciona(100, "1"), Desfecho::concluido);
  ASSERT_EQ(adiciona(101, "1"), Desfecho::concluido);
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  f.lancamento().Carrega(id);
  f.AtualizaTela();
  f.GriItens->setCurrentIndex(f.GriItens->model()->index(0, 0));
  uitest::quandoModalAbrir([&](QDialog* janela) {
    auto* prompt = static_cast<ui::TFrmCFOPPedido*>(janela);
    ASSERT_TRUE(QTest::qWaitFor([prompt] { return QApplication::activeWindow() == prompt; }));
    EXPECT_EQ(prompt->windowTitle(), s("Alteração do CFOP dos Produtos"));
    EXPECT_EQ(prompt->EdCST->text(), s("000"));
    EXPECT_TRUE(prompt->EdCST->hasFocus());
    prompt->EdCST->selectAll();
    QTest::keyClicks(prompt->EdCST, s("060"));
    QTest::keyClick(prompt->EdCST, Qt::Key_Return);
    EXPECT_TRUE(prompt->EdCFOP->hasFocus());
    prompt->EdCFOP->selectAll();
    QTest::keyClicks(prompt->EdCFOP, s("5405"));
    QTest::keyClick(prompt->EdCFOP, Qt::Key_Return);
  });
  f.ActAlterarCFOP->trigger();
  EXPECT_EQ(texto("select cst from pedido_itens where idpedido = ? and num_item = 1", {id}),
            s("060"));
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ? and num_item = 1", {id}),
            s("5405"));

  // Del on the grid deletes the current item.
  mostra(f);
  f.GriItens->setFocus();
  f.GriItens->setCurrentIndex(f.GriItens->model()->index(1, 0));
  QTest::keyClick(f.GriItens, Qt::Key_Delete);
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
  EXPECT_DOUBLE_EQ(pedido("VALOR").asFloat(), 10);
}

// The order's pop-up gives a service order the number of its service note, as the order command
// does; a sale is refused with the reason.
TEST_F(LancamentoUiTest, TheOrderPopUpGivesAServiceOrderItsNotesNumber) {
  const int servico = novoPedido(11, 5);
  const int venda = novoPedido(11, 1);
  ui::TFrmLancPedidos& f = *form_;
  mostra(f);
  EXPECT_TRUE(f.PopupPedido->actions().contains(f.ActNotaServico));
  EXPECT_EQ(f.ActNotaServico->text(), s("Número da Nota de Serviço"));
  f.lancamento().Carrega(servico);
  f.AtualizaTela();
  dialogs_.queueInput(s("4321"));
  f.ActNotaServico->trigger();
  EXPECT_EQ(texto("select numero_doc from pedido where id = ?", {servico}), s("4321"));

  f.lancamento().Carrega(venda);
  f.AtualizaTela();
  f.ActNotaServico->trigger();
  EXPECT_EQ(dialogs_.texts().back(),
            s("O pedido %1 não é uma ordem de serviço: o número da nota de serviço só é informado "
              "num pedido de classificação de serviço.")
                .arg(venda));
  EXPECT_TRUE(valor("select numero_doc from pedido where id = ?", {venda}).isNull());
}

TEST_F(PedidosUiTest, TheGroupingGroupsTheRowsClicked) {
  const int a = novoPedido(11);
  ASSERT_EQ(adiciona(100, "1"), Desfecho::concluido);
  const int b = novoPedido(12);
  ASSERT_EQ(adiciona(101, "1"), Desfecho::concluido);
  novoPedido(13);
  ui::TFrmPedidosAgrupa form(*dm_, dialogs_);
  EXPECT_EQ(form.windowTitle(), s("Consulta de Pedidos"));
  mostra(form);
  EXPECT_EQ(form.Datai->date(), QDate(2024, 3, 15));
  QTest::keyClick(&form, Qt::Key_F2);
  ASSERT_EQ(form.GridConsulta->model()->rowCount(), 3);
  const QStringList titulos = {s("Código"),   s("Número"),  s("Cliente"),
                               s("Cadastro"), s("Entrega"), s("Valor Total")};
  for (int coluna = 0; coluna < 6; ++coluna)
    EXPECT_EQ(form.GridConsulta->model()->headerData(coluna, Qt::Horizontal), titulos[coluna]);
  EXPECT_TRUE(form.GridConsulta->isColumnHidden(0));
  // Rows 2 and 3 (b, then a: newest first) clicked.
  for (const int linha : {1, 2}) {
    const QRect celula = form.GridConsulta->visualRect(form.GridConsulta->model()->index(linha, 1));
    QTest::mouseClick(form.GridConsulta->viewport(), Qt::LeftButton, {}, celula.center());
  }
  EXPECT_EQ(form.Selecionados(), (std::vector<int>{b, a}));
  form.BtnAgrupar->click();
  EXPECT_TRUE(form.isVisible());
  const int novo = pedido("ID").asInteger();
  EXPECT_GT(novo, b);
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {novo}).toInt(), 2);
  EXPECT_EQ(pedido("IDCLIENTE").asInteger(), 12);
  QTest::keyClick(&form, Qt::Key_F10);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.sIDPedido, 0);
}

TEST_F(PedidosUiTest, TheSearchPadsANumberAndChoosesByDoubleClick) {
  app::gNumPedSeq = s("S");
  const int id = novoPedido(11);
  ui::TFrmPedidosConsulta form(*dm_, dialogs_);
  mostra(form);
  form.RgTipoConsulta->setItemIndex(1);
  digita(form.EdtLocalizar, "1");
  tecla(form.EdtLocalizar, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(form.EdtLocalizar->text(), QStringLiteral("%1").arg(1, 10, 10, QLatin1Char('0')));
  form.EdtLocalizar->setText(pedido("PEDIDO_NUM").asString());
  form.ActLocalizarExecute();
  ASSERT_EQ(form.GridConsulta->model()->rowCount(), 1);
  const QRect celula = form.GridConsulta->visualRect(form.GridConsulta->model()->index(0, 1));
  QTest::mouseClick(form.GridConsulta->viewport(), Qt::LeftButton, {}, celula.center());
  QTest::mouseDClick(form.GridConsulta->viewport(), Qt::LeftButton, {}, celula.center());
  EXPECT_EQ(form.sIDPedido, id);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(dm_->CdsConsulta.active());
  // A code that is not a number is shown, the form stays.
  mostra(form);
  form.RgTipoConsulta->setItemIndex(0);
  form.EdtLocalizar->setText(s("12a"));
  QTest::keyClick(&form, Qt::Key_F2);
  EXPECT_TRUE(dialogs_.texts().back().contains(s("não é um valor inteiro válido")));
  EXPECT_TRUE(form.isVisible());
}

TEST_F(PedidosUiTest, AVolumeIsConfirmedOrDropped) {
  const int id = novoPedido();
  ui::TFrmCadVolume form(*dm_, dialogs_);
  EXPECT_EQ(form.windowTitle(), s("Cadastro de volumes para NFe"));
  mostra(form);
  EXPECT_EQ(form.DbNumItem->text(), s("1"));
  digita(form.DbQuantidade, "3");
  digita(form.DbPesoLiquido, "12,5");
  digita(form.DbPesoBruto, "13");
  form.Frame->BtnConfirmar->click();
  EXPECT_EQ(dialogs_.texts().back(), s("O campo 'Descrição' deve ter um valor"));
  EXPECT_TRUE(form.isVisible());
  digita(form.DbDescricao, "caixas");
  form.Frame->BtnConfirmar->click();
  EXPECT_FALSE(form.isVisible()) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(texto("select descricao from pedido_nfe_volumes where id_pedido = ?", {id}),
            s("CAIXAS"));
  ui::TFrmCadVolume outro(*dm_, dialogs_);
  mostra(outro);
  EXPECT_EQ(outro.DbNumItem->text(), s("2"));
  outro.Frame->BtnCancelar->click();
  EXPECT_EQ(valor("select count(*) from pedido_nfe_volumes where id_pedido = ?", {id}).toInt(), 1);
  EXPECT_EQ(dm_->CdsNFeVolumes.state(), app::TDataSetState::dsBrowse);
}

TEST_F(PedidosUiTest, DigitarNFeShowsTheOrderEntryAndFreesItsForms) {
  ui::TFrmPedidosAgrupa agrupa(*dm_, dialogs_);
  ui::TFrmCFOPPedido cfop;
  app::DataModulesStartup usuarios(*clientes_, *dm_);
  app::CurlHttpTransport transporte;
  const app::ServicosCEP servicos(app::ConfiguracaoCEP{}, transporte);
  const app::TFiscalNCMs ncms;
  ui::VisualizadorPdf impressos(appFolder_ / "impressos");
  ui::ContextoCadastros cadastros{database(),        dialogs_, *dm_, *clientes_, *produtos_,
                                  appFolder_.path(), servicos, ncms, impressos};
  const auto janelasAntes = QApplication::topLevelWidgets().size();
  QString titulo;
  QStringList liberadas;
  // Gone before the list: the test's own windows (agrupa, cfop) outlive it.
  const QObject ouvinte;
  uitest::quandoModalAbrir([&](QDialog* janela) {
    titulo = janela->windowTitle();
    for (QWidget* outra : QApplication::topLevelWidgets()) {
      if (outra->windowTitle().isEmpty()) continue;  // pop-up menus
      QObject::connect(outra, &QObject::destroyed, &ouvinte,
                       [&liberadas, nome = outra->windowTitle()] { liberadas << nome; });
    }
    janela->close();
  });
  ui::DigitarNFe(ui::ContextoDigitarNFe{cadastros, usuarios, agrupa, cfop, 1}, nullptr);
  EXPECT_EQ(titulo, s("LANÇAMENTO DE PEDIDOS / ORÇAMENTOS - DAV PELO VERANTIX"));
  EXPECT_EQ(QApplication::topLevelWidgets().size(), janelasAntes);
  EXPECT_EQ(liberadas, (QStringList{s("LANÇAMENTO DE PEDIDOS / ORÇAMENTOS - DAV PELO VERANTIX"),
                                    s("Consulta de Produtos"), s("Consulta de Pedidos"),
                                    s("Cadastro de Forma de Pagamento"), s("Classificação"),
                                    s("Consulta de Clientes")}));
}

std::string textoDoPdf(const std::filesystem::path& arquivo) {
  const auto resultado = testsupport::runCommand({"pdftotext", "-layout", arquivo.string(), "-"});
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  return resultado.output;
}

TEST_F(PedidosUiTest, TheOrderPrintsInTheLayoutOfItsKind) {
  ui::VisualizadorPdf impressos(appFolder_ / "impressos");
  ui::ImpressaoPedidoRelatorio impressao(*dm_, impressos, appFolder_.path(), 1);
  const struct {
    const char* nome;
    int classe;
    int modeloPedido;
    const char* titulo;
    bool aviso;  // the DAV legend
  } casos[] = {
      {"DAV layout", 1, 0, "DOCUMENTO AUXILIAR DE VENDA - PEDIDO", true},
      {"common layout", 1, 1, "PEDIDO DE VENDA", false},
      {"service", 5, 1, "DOCUMENTO AUXILIAR DE VENDA - ORDEM DE SERVIÇO", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    app::gModeloPedido = caso.modeloPedido;
    const int id = novoPedido(11, caso.classe, 2);
    ASSERT_EQ(adiciona(100, "3"), Desfecho::concluido);
    ASSERT_EQ(adiciona(101, "2"), Desfecho::concluido);
    exec("update pedido set obsnfe_1 = 'ENTREGAR PELA MANHÃ' where id = ?", {id});
    lancamento_->Carrega(id);
    ASSERT_TRUE(dm_->CdsPedidoItens.locate(s("IDPRODUTO"), {101}));
    ASSERT_EQ(itens_->CancelaItem(), Desfecho::concluido);
    ASSERT_EQ(lancamento_->Imprime(impressao), Desfecho::concluido);
    const std::string texto = textoDoPdf(impressos.arquivos().back());
    for (const std::string& esperado :
         {std::string(caso.titulo), std::string("EMPRESA DE DEMONSTRAÇÃO"),
          pedido("PEDIDO_NUM").asString().toStdString(), std::string("11 - MARIA DA SILVA"),
          std::string("RUA DAS FLORES, 100, SALA 2, JARDIM"), std::string("11.222.333/0001-81"),
          std::string("BOLETO 30/60/90"), std::string("TIJOLO"), std::string("CERVEJA (CANCELADO)"),
          std::string("3,000"), std::string("TOTAL DO PEDIDO:"), std::string("30,00"),
          std::string("ENTREGAR PELA MANHÃ"), std::string("Página: 1")}) {
      EXPECT_THAT(texto, ::testing::HasSubstr(esperado));
    }
    EXPECT_EQ(texto.find("NÃO É DOCUMENTO FISCAL") != std::string::npos, caso.aviso);
  }
}

TEST_F(PedidosUiTest, ALongOrderRunsOverPagesWithTheLogoOnEach) {
  std::filesystem::create_directories(appFolder_ / "imagens");
  QImage logo(120, 60, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  ASSERT_TRUE(
      logo.save(QString::fromStdString((appFolder_ / "imagens" / "LogoRelatorio.jpg").string())));
  const int id = novoPedido();
  for (int i = 1; i <= 80; ++i) {
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, quantidade, "
        "valor, desconto, valor_total, cancelado) values (?, ?, 100, ?, ?, 1, 10, 0, 10, 'N')",
        {1000 + i, id, i, QStringLiteral("ITEM %1").arg(i)});
  }
  lancamento_->Carrega(id);
  ui::VisualizadorPdf impressos(appFolder_ / "impressos");
  ui::ImpressaoPedidoRelatorio impressao(*dm_, impressos, appFolder_.path(), 1);
  ASSERT_EQ(lancamento_->Imprime(impressao), Desfecho::concluido);
  const std::filesystem::path arquivo = impressos.arquivos().back();
  const std::string texto = textoDoPdf(arquivo);
  EXPECT_THAT(texto, ::testing::HasSubstr("ITEM 80"));
  EXPECT_THAT(texto, ::testing::HasSubstr("Página: 2"));
  EXPECT_EQ(texto.find("TOTAL DO PEDIDO:"), texto.rfind("TOTAL DO PEDIDO:"));  // once, at the end
  EXPECT_GT(texto.find("TOTAL DO PEDIDO:"), texto.find("ITEM 80"));
  const auto imagens = testsupport::runCommand({"pdfimages", "-list", arquivo.string()});
  ASSERT_EQ(imagens.exitCode, 0) << imagens.errors;
  int linhas = 0;
  for (const char c : imagens.output)
    linhas += c == '\n' ? 1 : 0;
  EXPECT_GE(linhas - 2, 2) << imagens.output;  // a logo on each of the pages
}

}  // namespace
