// The NF-e screens on the test's database and the local authority simulator: captions, the
// grid's columns, formats and colours, the buttons and the pop-up menu, and their handlers
// driven through the widgets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QTest>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "app/tests/dm_torvane_fixture.h"
#include "app/tests/emissao_fixture.h"
#include "app/tests/memory_users.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"
#include "ui/nfe/frm_consultas_nfe.h"
#include "ui/nfe/frm_gera_nfe.h"
#include "ui/nfe/frm_inutiliza.h"
#include "ui/tests/retrato.h"
#include "ui/tests/textos_cortados.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The text of the cell of row `linha` under the title `titulo`.
QString celula(const ui::DataSetModel& modelo, int linha, const char* titulo) {
  return modelo.data(modelo.index(linha, uitest::colunaDe(modelo, q(titulo))), Qt::DisplayRole)
      .toString();
}

// The NF-e key told in the line below the list for the selected order.
QString chaveDaLinha(const ui::TFrmGeraNFe& janela) {
  return janela.LblPedidoSelecionado->text().section(q("Chave da NF-e: "), 1);
}

class TelasNFeTest : public apptest::DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    ASSERT_EQ(dfetest::certificates().error, "");
    simulador_ = std::make_unique<fiscal::testing::AuthoritySimulator>(
        dfetest::certificates().caPem.string());
    apptest::preparaPastaPrograma(appFolder_.path(), fiscal::testing::testPki().caFile,
                                  simulador_->servicesTable("NFe_SP_H"));
    apptest::insereEmpresaEClientes(database());
    apptest::ConfiguracaoDeTeste configuracao;
    configuracao.pastaArquivos = appFolder_ / "Docs";
    apptest::configuraEmissao(database(), configuracao);
    create();
    fiscal_ = std::make_unique<app::TDmFiscal>(appFolder_.path(), dialogs_, clock_);
    fiscal_->FiscalNFe1.SetRelogio(&clock_);
    dm_->setFiscal(*fiscal_);
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    dm_->CarregaDadosEmpresa();
    contexto_ = std::make_unique<ui::ContextoTelasNFe>(
        ui::ContextoTelasNFe{database(), *dm_, *fiscal_, *dm_, dialogs_, clock_, usuarios_, {}});
  }
  void TearDown() override {
    contexto_.reset();
    DmTorvaneTest::TearDown();
  }

  void mostra(QWidget& janela) {
    janela.show();
    janela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
  }
  QString ultimaMensagem() const {
    return dialogs_.texts().empty() ? QString() : dialogs_.texts().back();
  }
  static std::vector<QString> textos(const std::vector<QPushButton*>& botoes) {
    std::vector<QString> t;
    t.reserve(botoes.size());
    for (const QPushButton* b : botoes)
      t.push_back(b->text());
    return t;
  }

  std::unique_ptr<fiscal::testing::AuthoritySimulator> simulador_;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  apptest::MemoryUsers usuarios_{{}};
  std::unique_ptr<ui::ContextoTelasNFe> contexto_;
};

TEST_F(TelasNFeTest, GerarNFeShowsItsControlsColumnsAndColours) {
  const char* const status[] = {"100", "150", "101", "128", "135", "155", "539", nullptr, nullptr};
  for (int id = 1; id <= 9; ++id) {
    apptest::inserePedido(database(), id);
    if (status[id - 1] != nullptr)
      exec("update pedido set status_nfe = ? where id = ?", {q(status[id - 1]), id});
  }
  // Order 9: a service order with its service note's number.
  exec(
      "insert into classificacao (id, descricao, tipo, tipo_movimento, apropriar_icms_ap) "
      "values (9, 'SERVICO', 4, 1, 'N')");
  exec("update pedido set id_classificacao = 9, numero_doc = '123' where id = 9");
  ui::TFrmGeraNFe janela(*contexto_);
  mostra(janela);
  EXPECT_EQ(janela.windowTitle(), q("Gerar NFe"));
  EXPECT_EQ(janela.Label4->text(), q("Ambiente: Homologação"));
  EXPECT_EQ(janela.DataIni->date(), QDate(2024, 3, 15));
  EXPECT_EQ(janela.DataFim->date(), QDate(2024, 3, 15));
  EXPECT_TRUE(janela.OpcaoNomeCliente->isChecked());
  EXPECT_TRUE(janela.PedidosTodos->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), janela.EdtDados);
  EXPECT_FALSE(janela.PnJustifica->isVisible());
  EXPECT_FALSE(janela.MemoXML->isVisible());
  EXPECT_THAT(
      textos({janela.BtnValidarNFe, janela.BtnEnviarNFe, janela.BtnImprimirDanfe,
              janela.BtnEnviarEmail, janela.BtnStatusServ, janela.BtnConsultaRecLote,
              janela.BitBtn2, janela.BtnCartaCorrecao, janela.BitBtn3, janela.BitBtn1,
              janela.BtnLocalizar, janela.BitBtn9, janela.BitBtn10}),
      ElementsAre(q("1-Validar NFe"), q("2-Enviar NFe"), q("3-Imprimir Danfe"),
                  q("Enviar Email Cliente"), q("Status do Serviço"), q("Consultar Recibo Lote"),
                  q("Cancelar NFe"), q("Carta de Correção"), q("Incluir NF-e Referência"),
                  q("Digitar NFe"), q("Localizar Pedidos"), q("Gravar"), q("Consultar")));
  EXPECT_FALSE(janela.BitBtn1->isEnabled());  // no order entry handed in
  EXPECT_EQ(janela.ChApropria->text(), q("Apropriar Credito de ICMS"));
  std::vector<QString> menu;
  for (const QAction* acao : janela.PopupMenu1->actions())
    menu.push_back(acao->text());
  EXPECT_THAT(menu, ElementsAre(q("Ver arquivo XML"), q("Liberar a validação da NFe"),
                                q("Consultar e atualizar dados da NFe"), q("Zera Numero da NFe"),
                                q("Altera Número da NFe"), q("Altera Protocolo da NFe"),
                                q("Altera Status da NFe"), q("Altera Recibo da NFe"),
                                q("Copia Chave NFE")));

  QTest::mouseClick(janela.BtnLocalizar, Qt::LeftButton);
  const ui::DataSetModel& modelo = janela.GridNFe->dataModel();
  std::vector<QString> titulos;
  for (int coluna = 0; coluna < modelo.columnCount(); ++coluna)
    titulos.push_back(modelo.headerData(coluna, Qt::Horizontal, Qt::DisplayRole).toString());
  EXPECT_THAT(titulos, ElementsAre(q("Data Pedido"), q("Nº Pedido"), q("Nº NFe"), q("Cliente"),
                                   q("Nome do Cliente"), q("Total Final"), q("Status NFe")));
  ASSERT_EQ(modelo.rowCount(), 9);
  EXPECT_EQ(celula(modelo, 0, "Data Pedido"), q("15/03/2024"));
  EXPECT_EQ(celula(modelo, 0, "Total Final"), q("130,00"));
  EXPECT_EQ(celula(modelo, 0, "Status NFe"), q("100"));
  EXPECT_EQ(QApplication::focusWidget(), janela.GridNFe);
  const QColor verde(0, 0x80, 0);
  const QColor vermelho(0xFF, 0, 0);
  const QColor preto(0, 0, 0);
  const QColor azul(0, 0, 0xC0);
  const std::vector<QColor> esperadas = {verde,    verde, vermelho, vermelho, vermelho,
                                         vermelho, preto, preto,    azul};
  for (int linha = 0; linha < 9; ++linha) {
    SCOPED_TRACE(linha);
    EXPECT_EQ(janela.cores().corDaLinha(linha), esperadas[static_cast<std::size_t>(linha)]);
  }

  // "NFe-s Canceladas": the four cancelled statuses.
  janela.PedidosCanceladas->setChecked(true);
  QTest::mouseClick(janela.BtnLocalizar, Qt::LeftButton);
  EXPECT_EQ(modelo.rowCount(), 4);
  // F5 reads the list again, with what other workstations changed meanwhile.
  exec("update pedido set status_nfe = '101' where id = 7");
  QTest::keyClick(&janela, Qt::Key_F5);
  EXPECT_EQ(modelo.rowCount(), 5);
}

// On a 1024×768 screen and on an 800×600 one the search options, the commands and the number
// box are shown whole: the search wraps, the commands scroll.
TEST_F(TelasNFeTest, GerarNFeShowsEveryCaptionWholeOnSmallScreens) {
  ui::TFrmGeraNFe janela(*contexto_);
  mostra(janela);
  for (const QSize area : {uitest::areaDaTela(1024, 768), uitest::areaDaTela(800, 600)}) {
    SCOPED_TRACE(std::to_string(area.width()) + "x" + std::to_string(area.height()));
    EXPECT_THAT(uitest::textosCortados(janela, area), ::testing::IsEmpty());
  }
}

// "Gerar NFe" opens over the whole screen even where no desktop maximizes it, never wider than
// the screen, and at that size and at 1024×768 the list, the emission commands and the number box
// are in view, every control inside the window.
TEST_F(TelasNFeTest, GerarNFeOpensWholeOnTheScreen) {
  ui::TFrmGeraNFe janela(*contexto_);
  mostra(janela);
  const std::vector<QWidget*> emVista = {janela.GridNFe,      janela.BtnValidarNFe,
                                         janela.BtnEnviarNFe, janela.BtnImprimirDanfe,
                                         janela.BitBtn1,      janela.Edit1};
  EXPECT_EQ(uitest::geometriaSemDesktop(janela).size(),
            janela.screen()->availableGeometry().size());
  EXPECT_THAT(uitest::foraDeVista(janela, emVista), ::testing::IsEmpty());
  janela.resize(uitest::areaDaTela(1024, 768));
  EXPECT_THAT(uitest::foraDeVista(janela, emVista), ::testing::IsEmpty());
}

// At 1024×768 every column of the list is in view and wide enough for its title and values,
// millions included; the selected order's products, additions, discount and whole NF-e key are
// told in the line below the list.
TEST_F(TelasNFeTest, GerarNFeShowsEveryColumnWholeAt1024x768) {
  const QString chave = q("35240311444777000161550010000012341000012348");
  for (int id = 1; id <= 2; ++id)
    apptest::inserePedido(database(), id);
  exec(
      "update pedido set pedido_num = '1234567890', numero_doc = '1234567890', valor = 1234567.89, "
      "acrescimo = 12.5, desconto = 1500, valor_total = 1233080.39, chave_nfe = ?, "
      "status_nfe = '100' where id = 1",
      {chave});
  ui::TFrmGeraNFe janela(*contexto_);
  mostra(janela);
  janela.resize(uitest::areaDaTela(1024, 768));
  QTest::mouseClick(janela.BtnLocalizar, Qt::LeftButton);
  const ui::DataSetModel& modelo = janela.GridNFe->dataModel();
  ASSERT_EQ(modelo.rowCount(), 2);
  EXPECT_EQ(celula(modelo, 0, "Total Final"), q("1.233.080,39"));
  EXPECT_THAT(uitest::colunasForaDeVista(*janela.GridNFe), ::testing::IsEmpty());
  EXPECT_EQ(janela.LblPedidoSelecionado->text(),
            q("Pedido 1234567890: produtos 1.234.567,89, acréscimo 12,50, desconto 1.500,00. "
              "Chave da NF-e: ") +
                chave);
  EXPECT_EQ(chaveDaLinha(janela), chave);
  uitest::retrata(janela, "FrmGeraNFe-Lista");

  QTest::keyClick(janela.GridNFe, Qt::Key_Down);
  EXPECT_EQ(janela.LblPedidoSelecionado->text(),
            q("Pedido 102: produtos 130,00, acréscimo 0,00, desconto 0,00. Sem chave de NF-e."));
}

// What the row colour stands for reads in words under the list, in view without scrolling at
// 1024×768 (and 800×600): each situation's swatch is painted in the colour of the rows of its
// statuses, and its words are whole inside the window.
TEST_F(TelasNFeTest, GerarNFeSaysWhatEachRowColourStandsFor) {
  ui::TFrmGeraNFe janela(*contexto_);
  mostra(janela);
  const struct {
    const char* nome;
    const char* palavras;
    std::vector<const char*> status;
  } situacoes[] = {
      {"Autorizada", "Autorizada", {"100", "150"}},
      {"Cancelada", "Cancelada", {"101", "128", "135", "151", "155"}},
      {"NaoEnviada", "Não enviada, recusada ou denegada", {"", "110", "204", "539"}},
      {"OrdemServico", "Ordem de serviço (Nº NFe: o da nota de serviço)", {}},
  };
  for (const QSize area : {uitest::areaDaTela(1024, 768), uitest::areaDaTela(800, 600)}) {
    ASSERT_THAT(uitest::textosCortados(janela, area), ::testing::IsEmpty());
    for (const auto& situacao : situacoes) {
      SCOPED_TRACE(std::to_string(area.width()) + "x" + std::to_string(area.height()) + " " +
                   situacao.nome);
      auto* texto = janela.findChild<QLabel*>(q("Texto") + q(situacao.nome));
      auto* amostra = janela.findChild<QFrame*>(q("Cor") + q(situacao.nome));
      ASSERT_NE(texto, nullptr);
      ASSERT_NE(amostra, nullptr);
      EXPECT_EQ(texto->text(), q(situacao.palavras));
      for (QWidget* controle : {static_cast<QWidget*>(texto), static_cast<QWidget*>(amostra)}) {
        EXPECT_TRUE(controle->isVisible());
        EXPECT_TRUE(janela.rect().contains(
            QRect(controle->mapTo(&janela, QPoint(0, 0)), controle->size())));
      }
      const QImage pintada = amostra->grab().toImage();
      const QColor cor = pintada.pixelColor(pintada.rect().center());
      for (const char* status : situacao.status)
        EXPECT_EQ(cor, ui::corDoStatusNFe(q(status))) << "status \"" << status << "\"";
      if (situacao.status.empty()) {
        EXPECT_EQ(cor, ui::corDaOrdemDeServico());
      }
    }
  }
}

TEST_F(TelasNFeTest, GerarNFeValidatesSendsAndShowsTheNoteThroughItsWidgets) {
  apptest::inserePedido(database(), 1);
  ui::TFrmGeraNFe janela(*contexto_);
  mostra(janela);
  QTest::mouseClick(janela.BtnLocalizar, Qt::LeftButton);
  ASSERT_EQ(janela.pedidoSelecionado(), 1);

  QTest::mouseClick(janela.BtnValidarNFe, Qt::LeftButton);
  EXPECT_THAT(ultimaMensagem().toStdString(), HasSubstr("Arquivo gerado em: "));
  const ui::DataSetModel& modelo = janela.GridNFe->dataModel();
  const QString chave = chaveDaLinha(janela);
  EXPECT_EQ(chave.size(), 44);
  EXPECT_EQ(janela.Edit1->text(), q("1"));

  QTest::mouseClick(janela.BtnEnviarNFe, Qt::LeftButton);
  EXPECT_EQ(celula(modelo, 0, "Status NFe"), q("100"));
  EXPECT_EQ(janela.cores().corDaLinha(0), QColor(0, 0x80, 0));
  EXPECT_EQ(janela.EdtNumLote->text(), q("1"));  // the batch sent
  // The operator is told the note was authorised, with its key and protocol.
  const auto autorizacao = simulador_->authorization(chave.toStdString());
  ASSERT_TRUE(autorizacao.has_value());
  const QString autorizada = q("NF-e autorizada: chave %1, protocolo %2")
                                 .arg(chave, QString::fromStdString(autorizacao->nProt));
  EXPECT_THAT(dialogs_.texts(), ::testing::Contains(autorizada));
  mostra(janela);
  uitest::retrata(janela, "FrmGeraNFe-Autorizada");
  uitest::retrataMensagem(autorizada, "FrmGeraNFe-Autorizada-Mensagem");

  // Cancelling starts with the justification panel; Esc leaves it.
  mostra(janela);  // active again after the wait window
  QTest::mouseClick(janela.BitBtn2, Qt::LeftButton);
  ASSERT_TRUE(janela.PnJustifica->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), janela.EdtJustifica);
  QTest::keyClick(janela.EdtJustifica, Qt::Key_Return);
  EXPECT_EQ(ultimaMensagem(), q("É necessário informar a Justificativa!"));
  EXPECT_TRUE(janela.PnJustifica->isVisible());
  QTest::keyClick(janela.EdtJustifica, Qt::Key_Escape);
  EXPECT_FALSE(janela.PnJustifica->isVisible());
  EXPECT_TRUE(janela.isVisible());
  // Typed and confirmed with Enter: the order turns red with the event's status.
  QTest::mouseClick(janela.BitBtn2, Qt::LeftButton);
  QTest::keyClicks(janela.EdtJustifica, q("Cliente desistiu da compra"));
  QTest::keyClick(janela.EdtJustifica, Qt::Key_Return);
  EXPECT_FALSE(janela.PnJustifica->isVisible());
  EXPECT_EQ(ultimaMensagem(), q("NFe cancelada com sucesso"));
  EXPECT_EQ(celula(modelo, 0, "Status NFe"), q("135"));
  EXPECT_EQ(janela.cores().corDaLinha(0), QColor(0xFF, 0, 0));
  mostra(janela);

  // The pop-up menu: the stored XML, and the key copied.
  janela.VerArquivoXML1Click();
  ASSERT_TRUE(janela.MemoXML->isVisible());
  EXPECT_THAT(janela.MemoXML->toPlainText().toStdString(), HasSubstr("<nfeProc"));
  QTest::keyClick(janela.MemoXML, Qt::Key_Escape);
  EXPECT_FALSE(janela.MemoXML->isVisible());
  janela.CopiaChave1Click();
  EXPECT_EQ(janela.EdtDados->text(), chave);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), chave);

  // Number maintenance of the NF-e model.
  janela.Edit1->clear();
  QTest::mouseClick(janela.BitBtn10, Qt::LeftButton);
  EXPECT_EQ(janela.Edit1->text(), q("1"));
  janela.Edit1->setText(q("12a"));
  QTest::mouseClick(janela.BitBtn9, Qt::LeftButton);
  EXPECT_EQ(ultimaMensagem(), q("Número da NFe inválido!"));
}

// The port of the first address of a services table; 0 without one.
int portaDaTabela(const std::string& tabela) {
  const std::string marca = "https://127.0.0.1:";
  const std::size_t onde = tabela.find(marca);
  return onde == std::string::npos ? 0 : std::atoi(tabela.c_str() + onde + marca.size());
}

// A port of 127.0.0.1 held for as long as this lives: bound, so that no server takes it, and not
// listening, so that a call to it is refused at once.
class PortaOcupada {
 public:
  explicit PortaOcupada(int porta) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int sim = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<uint16_t>(porta));
    ocupada_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0;
  }
  ~PortaOcupada() { ::close(socket_); }
  PortaOcupada(const PortaOcupada&) = delete;
  PortaOcupada& operator=(const PortaOcupada&) = delete;
  bool ocupada() const { return ocupada_; }

 private:
  int socket_;
  bool ocupada_ = false;
};

// The demonstration's simulator stopped and started again as the README does it, under an open
// "Gerar NFe": it comes back on another port (the old one is held meanwhile, so that it must) and
// rewrites the services table, and the same window sends its next note there.
TEST_F(TelasNFeTest, GerarNFeSendsToTheSimulatorStartedAgainOnAnotherPort) {
  namespace fs = std::filesystem;
  apptest::inserePedido(database(), 1);
  apptest::inserePedido(database(), 2);
  // The simulator's authority is the one of the test certificates, so that it takes the
  // company's certificate of the store; only its server certificate is made at its first start.
  const fs::path pastaDoSimulador = appFolder_ / "simulador";
  fs::create_directories(pastaDoSimulador);
  const fs::path autoridade = dfetest::certificates().caPem;
  fs::copy_file(autoridade, pastaDoSimulador / "ca.pem");
  fs::copy_file(autoridade.parent_path() / "ca.key", pastaDoSimulador / "ca.key");
  fs::copy_file(dfetest::certificates().validPfx,
                pastaDoSimulador / (std::string("empresa-") + dfetest::kCnpj + ".pfx"));
  ::setenv("EMISSOR_SOURCE_DIR", testsupport::sourceDir().c_str(), 0);  // its schemas

  const fs::path tabela = appFolder_ / "FiscalNFeServicos.ini";
  const fs::path trava = pastaDoSimulador / "simulador.pid";
  std::unique_ptr<testsupport::BackgroundProcess> simulador;
  // Started as the README starts it, and waited for until it serves: its pid file written and
  // the services table rewritten with its address.
  const auto liga = [&](const std::string& tabelaAnterior) {
    simulador = std::make_unique<testsupport::BackgroundProcess>(
        std::vector<std::string>{EMISSOR_SIMULADOR, "--pasta", appFolder_.path().string()});
    const auto limite =
        std::chrono::steady_clock::now() + std::chrono::seconds(testsupport::kToolTimeOutSeconds);
    while (!(fs::exists(trava) && testsupport::readFile(tabela) != tabelaAnterior) &&
           std::chrono::steady_clock::now() < limite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return portaDaTabela(testsupport::readFile(tabela));
  };
  const int primeira = liga(testsupport::readFile(tabela));
  ASSERT_GT(primeira, 0) << "the simulator did not start";

  ui::TFrmGeraNFe janela(*contexto_);
  mostra(janela);
  QTest::mouseClick(janela.BtnLocalizar, Qt::LeftButton);
  const ui::DataSetModel& modelo = janela.GridNFe->dataModel();
  ASSERT_EQ(modelo.rowCount(), 2);
  const auto validaEEnvia = [&](int linha) {
    QTest::mouseClick(janela.BtnValidarNFe, Qt::LeftButton);
    const std::size_t antesDoEnvio = dialogs_.texts().size();
    QTest::mouseClick(janela.BtnEnviarNFe, Qt::LeftButton);
    std::vector<QString> ditos = dialogs_.texts();
    ditos.erase(ditos.begin(), ditos.begin() + static_cast<std::ptrdiff_t>(antesDoEnvio));
    EXPECT_EQ(celula(modelo, linha, "Status NFe"), q("100")) << ::testing::PrintToString(ditos);
    EXPECT_THAT(ditos, Contains(::testing::Truly([](const QString& texto) {
                  return texto.startsWith(q("NF-e autorizada: chave "));
                })));
  };
  const std::optional<int> antes = janela.pedidoSelecionado();
  ASSERT_TRUE(antes.has_value());
  validaEEnvia(0);

  const std::string tabelaAnterior = testsupport::readFile(tabela);
  EXPECT_EQ(simulador->stop(SIGTERM, std::chrono::seconds(testsupport::kToolTimeOutSeconds)), 0);
  ASSERT_FALSE(fs::exists(trava));
  const PortaOcupada antiga(primeira);
  ASSERT_TRUE(antiga.ocupada());
  const int segunda = liga(tabelaAnterior);
  ASSERT_GT(segunda, 0) << "the simulator did not start again";
  ASSERT_NE(segunda, primeira);

  mostra(janela);
  QTest::keyClick(janela.GridNFe, Qt::Key_Down);
  ASSERT_NE(janela.pedidoSelecionado(), antes);
  validaEEnvia(1);
  EXPECT_EQ(simulador->stop(SIGTERM, std::chrono::seconds(testsupport::kToolTimeOutSeconds)), 0);
}

TEST_F(TelasNFeTest, ConsultasShowsOneGroupAtATimeAndTheAnswer) {
  ui::TFrmConsultasNFe janela(*contexto_);
  mostra(janela);
  EXPECT_EQ(janela.windowTitle(), q("Consultar informações da NFe"));
  EXPECT_EQ(janela.RadioTipo->title(), q(" Tipo de Consulta "));
  EXPECT_EQ(janela.TipoArquivo->text(), q("Consultar o Carregamento XML"));
  EXPECT_EQ(janela.TipoRecibo->text(), q("Consultar Recibo de Lote"));
  EXPECT_EQ(janela.GrpArquivo->title(), q(" Selecione o Arquivo "));
  EXPECT_EQ(janela.GrpRecibo->title(), q(" Informe o Número do Lote "));
  EXPECT_TRUE(janela.GrpArquivo->isVisible());
  EXPECT_FALSE(janela.GrpRecibo->isVisible());
  EXPECT_EQ(janela.GrpArquivo->geometry(), janela.GrpRecibo->geometry());

  dialogs_.queueFileName(q("/tmp/nota.xml"));
  QTest::mouseClick(janela.SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(janela.EdtArquivo->text(), q("/tmp/nota.xml"));
  QTest::mouseClick(janela.SpeedButton1, Qt::LeftButton);  // cancelled: the name stays
  EXPECT_EQ(janela.EdtArquivo->text(), q("/tmp/nota.xml"));

  janela.TipoRecibo->click();
  EXPECT_FALSE(janela.GrpArquivo->isVisible());
  EXPECT_TRUE(janela.GrpRecibo->isVisible());
  QTest::mouseClick(janela.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(ultimaMensagem(), q("É necessário informar o numero do recibo!"));
  janela.EdtRecibo->setText(q("351000000001234"));
  QTest::mouseClick(janela.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(janela.Memo1->toPlainText(),
            q("Recibo 351000000001234: Lote não localizado (situação 106)."));
  janela.TipoArquivo->click();
  EXPECT_EQ(janela.EdtArquivo->text(), q("/tmp/nota.xml"));  // both texts are kept
  EXPECT_EQ(janela.EdtRecibo->text(), q("351000000001234"));
}

TEST_F(TelasNFeTest, InutilizaChecksItsFieldsAndShowsTheAnswer) {
  ui::TFrmInutiliza janela(*contexto_);
  mostra(janela);
  EXPECT_EQ(janela.windowTitle(), q("Inutilização de NFe"));
  EXPECT_EQ(janela.BtnEnviar->text(), q("Enviar Informações"));
  EXPECT_EQ(janela.BtnFechar->text(), q("Fechar"));
  EXPECT_EQ(janela.GrpRetorno->title(), q(" Retorno "));
  // It opens with what the company has one of: its CNPJ, the model, the series, this year.
  EXPECT_EQ(janela.EdtCNPJ->text(), q("11.222.333/0001-81"));
  EXPECT_EQ(janela.EdtModelo->text(), q("55"));
  EXPECT_EQ(janela.EdtSerie->text(), q("1"));
  EXPECT_EQ(janela.EdtAno->text(), QString::number(clock_.now().parts().year));
  uitest::retrata(janela, "FrmInutiliza-Aberta");
  QTest::mouseClick(janela.BtnEnviar, Qt::LeftButton);
  EXPECT_EQ(ultimaMensagem(), q("Todos os campos do formulário devem ser preenchidos!"));

  janela.EdtCNPJ->setText(q("11.222.333/0001-81"));
  janela.EdtModelo->setText(q("55"));
  janela.EdtSerie->setText(q("1"));
  janela.EdtAno->setText(q("24"));
  janela.EdtInicio->setText(q("7"));
  janela.EdtFinal->setText(q("9"));
  janela.MemoJustifica->setPlainText(q("Numeração perdida na troca do sistema"));
  QTest::mouseClick(janela.BtnEnviar, Qt::LeftButton);
  EXPECT_EQ(ultimaMensagem(), q("Os números 1 a 6 ficarão sem uso. Confirma?"));
  EXPECT_THAT(janela.MemoRetorno->toPlainText().toStdString(),
              HasSubstr("Números 7 a 9 da série 1, modelo 55: Inutilização de número homologado "
                        "(situação 102). Protocolo "));
  EXPECT_THAT(janela.MemoRetorno->toPlainText().toStdString(), Not(HasSubstr("<")));
  uitest::retrata(janela, "FrmInutiliza-Retorno");

  // The window refuses what the command line refuses, before anything is sent: a reversed range,
  // and a number an authorised note took.
  apptest::inserePedido(database(), 1);
  exec(
      "update pedido set status_nfe = '100', chave_nfe = "
      "'35240311222333000181550010000000121123456780' where id = 1");
  const std::size_t enviados = simulador_->exchanges("NFeInutilizacao4").size();
  const struct {
    const char* inicio;
    const char* fim;
    const char* mensagem;
  } recusas[] = {
      {"30", "25",
       "A faixa inicial (30) é maior que a faixa final (25). Informe o menor número primeiro."},
      {"10", "12",
       "Não é possível inutilizar os números 10 a 12 da série 1, modelo 55: o número 12 (NF-e "
       "autorizada, pedido 1) já foi usado."},
  };
  for (const auto& r : recusas) {
    SCOPED_TRACE(r.mensagem);
    janela.EdtInicio->setText(q(r.inicio));
    janela.EdtFinal->setText(q(r.fim));
    QTest::mouseClick(janela.BtnEnviar, Qt::LeftButton);
    EXPECT_EQ(ultimaMensagem(), q(r.mensagem));
  }
  EXPECT_EQ(simulador_->exchanges("NFeInutilizacao4").size(), enviados);
  QTest::mouseClick(janela.BtnFechar, Qt::LeftButton);
  EXPECT_FALSE(janela.isVisible());
}

}  // namespace
