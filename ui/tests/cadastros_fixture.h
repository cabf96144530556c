#pragma once
// The customer and product screens on the test's own database: the three data modules, the
// program's folder, the address services answered by the local simulator, the NCM list answered
// by a local page that knows 7318.15.00 only, and reports written as PDF files.

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_produtos.h"
#include "app/net/fiscal_ncms.h"
#include "app/net/http_transport.h"
#include "app/net/servicos_cep.h"
#include "app/tests/cep_simulator.h"
#include "app/tests/dm_torvane_fixture.h"
#include "app/tests/http_test_server.h"
#include "testsupport/process.h"
#include "ui/forms/contexto_cadastros.h"
#include "ui/relatorios/relatorio.h"
#include "ui/tests/modal.h"

namespace uitest {

inline QString s(const char* text) {
  return QString::fromUtf8(text);
}

class CadastrosTest : public apptest::DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    create();
    clientes_ = std::make_unique<app::TDmClientes>(database(), dialogs_, paf_.moneyMask(), clock_);
    produtos_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, pafMoney_, clock_);
    dm_->setProdutos(produtos_->CdsProdutos);
    servicosCEP_ = std::make_unique<app::ServicosCEP>(
        app::ConfiguracaoCEP{simulador_.urlCep(), simulador_.urlLogradouro(), {}}, transporte_);
    ncms_ = std::make_unique<app::TFiscalNCMs>();
    visualizador_ = std::make_unique<ui::VisualizadorPdf>(appFolder_ / "impressos");
    contexto_ = std::make_unique<ui::ContextoCadastros>(
        ui::ContextoCadastros{database(), dialogs_, *dm_, *clientes_, *produtos_, appFolder_.path(),
                              *servicosCEP_, *ncms_, *visualizador_});
  }
  void TearDown() override {
    contexto_.reset();
    produtos_.reset();
    clientes_.reset();
    DmTorvaneTest::TearDown();
  }

  // Shows the window and waits until it is the active one.
  void mostra(QWidget& janela) {
    janela.show();
    janela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
  }
  // The operator moves to `para`: the exit handler of the control left runs.
  void sai(QWidget* para) {
    para->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // The same, when leaving opens a modal window that `roteiro` handles; afterwards the window
  // is the active one again.
  void saiEntao(QWidget* para, std::function<void(QDialog*)> roteiro) {
    para->setFocus(Qt::TabFocusReason);
    quandoModalAbrir(std::move(roteiro));
    QApplication::processEvents();
    reativa(*para->window());
  }
  // Runs `acao`, which opens a modal window that `roteiro` handles, and waits until `janela` is
  // the active one again.
  void comModal(QWidget& janela, std::function<void(QDialog*)> roteiro,
                const std::function<void()>& acao) {
    quandoModalAbrir(std::move(roteiro));
    acao();
    reativa(janela);
  }
  static void reativa(QWidget& janela) {
    janela.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&janela));
  }
  // The text of a PDF file through pdftotext.
  static std::string textoDoPdf(const std::filesystem::path& arquivo) {
    const auto resultado = testsupport::runCommand({"pdftotext", "-layout", arquivo.string(), "-"});
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
    return resultado.output;
  }

  apptest::CepSimulator simulador_;
  apptest::HttpTestServer listaNCM_{[](const apptest::HttpTestRequest& pedido) {
    const bool conhecido = pedido.target.find("codigo=73181500") != std::string::npos;
    return apptest::HttpTestReply{200, "text/html",
                                  conhecido ? "<td>7318.15.00</td>" : "<p>Nenhum NCM</p>"};
  }};
  app::CurlHttpTransport transporte_;
  app::DefaultPafMoneySettings pafMoney_;
  std::unique_ptr<app::TDmClientes> clientes_;
  std::unique_ptr<app::TDmProdutos> produtos_;
  std::unique_ptr<app::ServicosCEP> servicosCEP_;
  std::unique_ptr<app::TFiscalNCMs> ncms_;
  std::unique_ptr<ui::VisualizadorPdf> visualizador_;
  std::unique_ptr<ui::ContextoCadastros> contexto_;
};

}  // namespace uitest
