#include "ui/frm_menu_nfe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>

#include <filesystem>
#include <stdexcept>

#include "app/data/database.h"
#include "testsupport/test_paths.h"
#include "ui/tests/modal.h"
#include "ui/tests/textos_cortados.h"

namespace {

// The data side of the start-up with one user and one company.
class DadosFixos final : public app::StartupData {
 public:
  bool Dados_Usuarios() override { return true; }
  bool Adciona_UsuarioPadrao() override { return true; }
  bool Dados_Empresa() override { return true; }
  bool Dados_Empresa(int fID) override {
    lida = fID;
    return true;
  }
  QString razaoSocialAtual() override { return razaoSocial; }
  QString usuarioAtual() override { return QStringLiteral("ADMIN"); }
  void CarregaDadosEmpresa() override { ++cargas; }
  QString razaoSocial = QStringLiteral("LOJA MODELO LTDA");
  QString GeraMD5PAFECF() override { return QStringLiteral("ABC"); }
  void gravaMD5(const QString& /*md5*/) override {}
  void gravaNomeOperador(const QString& /*nome*/) override {}
  void gravaSessao(const app::SessaoLogin& sessao) override { empresa = sessao.idEmpresa; }
  void gravaEmpresaAtual(int idEmpresa) override { empresa = idEmpresa; }
  int empresaAtual() const override { return empresa; }

  int empresa = 0;
  int lida = 0;
  int cargas = 0;
};

class NenhumUsuario final : public app::UsuariosLookup, public app::EmpresasLookup {
 public:
  bool Dados_Usuarios(const QString& /*fUsuario*/) override { return false; }
  app::ClientDataSet& CdsUsuarios() override { return cds_; }
  bool Dados_Empresa() override { return false; }
  app::ClientDataSet& CdsEmpresa() override { return cds_; }

 private:
  app::ClientDataSet cds_;
};

class MainWindow : public ::testing::Test {
 protected:
  ui::MenuNFeContexto contexto(std::filesystem::path pasta = {}) {
    return ui::MenuNFeContexto{
        dados_,
        nenhum_,
        nenhum_,
        dialogs_,
        std::move(pasta),
        [this] { ++leituras_; },
        [this]() -> std::optional<app::SessaoLogin> {
          ++logins_;
          if (!loginAceito_) return std::nullopt;
          return app::SessaoLogin{3, 1, 0};
        },
        [this] { ++encerramentos_; },
        [](QWidget* parent) { return tela("Gerar NFe", parent); },
        [](QWidget* parent) { return tela("Inutilização de NFe", parent); },
        [](QWidget* parent) { return tela("Tributação da empresa", parent); }};
  }
  // A screen the menu opens, known by its caption.
  static std::unique_ptr<QDialog> tela(const char* titulo, QWidget* parent) {
    auto janela = std::make_unique<QDialog>(parent);
    janela->setWindowTitle(QString::fromUtf8(titulo));
    return janela;
  }

  DadosFixos dados_;
  NenhumUsuario nenhum_;
  app::ScriptedDialogService dialogs_;
  bool loginAceito_ = true;
  int leituras_ = 0;
  int logins_ = 0;
  int encerramentos_ = 0;
};

TEST_F(MainWindow, CaptionMenuStatusBarAndTimer) {
  ui::TFrmMenuNFe janela(contexto());
  EXPECT_EQ(janela.windowTitle(),
            QStringLiteral("VERANTIX 18 - EMISSOR DE NFE 3.00 - 3.10 - 4.00"));
  EXPECT_EQ(janela.Panel1->height(), 72);
  EXPECT_EQ(janela.SpeedButton1->size(), QSize(77, 66));
  EXPECT_EQ(janela.SpeedButton1->toolTip(), QStringLiteral("Gerar NFe"));
  EXPECT_EQ(janela.SpeedButton2->toolTip(), QString());
  const std::array<int, 5> larguras{80, 80, 100, 200, 400};
  for (std::size_t i = 0; i < larguras.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(janela.StatusBar1[i]->width(), larguras[i]);
    EXPECT_TRUE(janela.StatusBar1[i]->text().isEmpty());
  }
  QStringList menus;
  for (QAction* acao : janela.menuBar()->actions())
    menus << acao->text();
  EXPECT_EQ(menus, (QStringList{QStringLiteral("&Arquivo"), QStringLiteral("&Sair")}));
  EXPECT_EQ(janela.InutilizarNmerao1->text(), QStringLiteral("Inutilizar Numeração"));
  EXPECT_TRUE(janela.Timer1->isActive());
  EXPECT_EQ(janela.Timer1->interval(), 1000);
  EXPECT_FALSE(janela.ImgLogo->isVisible());
}

TEST_F(MainWindow, BackgroundPictureShownWhenPresent) {
  testsupport::TempDir pasta;
  std::filesystem::create_directories(pasta.path() / "imagens");
  QImage imagem(40, 30, QImage::Format_RGB32);
  imagem.fill(Qt::blue);
  ASSERT_TRUE(
      imagem.save(QString::fromStdString((pasta.path() / "imagens" / "fundosys.jpg").string())));
  ui::TFrmMenuNFe janela(contexto(pasta.path()));
  janela.show();
  EXPECT_TRUE(janela.ImgLogo->isVisible());
  EXPECT_EQ(leituras_, 1);
}

TEST_F(MainWindow, StartupRunsOnceAndFillsTheStatusBar) {
  ui::TFrmMenuNFe janela(contexto());
  janela.Timer1Timer();
  EXPECT_FALSE(janela.Timer1->isActive());
  EXPECT_EQ(janela.StatusBar1[2]->text(), QStringLiteral("ADMIN"));
  EXPECT_EQ(janela.StatusBar1[3]->text(), QStringLiteral("LOJA MODELO LTDA"));
  EXPECT_EQ(dados_.lida, 3);
  EXPECT_EQ(dados_.cargas, 1);
  EXPECT_EQ(encerramentos_, 0);
  EXPECT_EQ(logins_, 1);
}

// Maximized when shown, and the size of the screen's room also where no desktop maximizes it.
TEST_F(MainWindow, OpensOverTheWholeScreen) {
  ui::TFrmMenuNFe janela(contexto());
  janela.show();
  EXPECT_TRUE(janela.isMaximized());
  EXPECT_EQ(uitest::geometriaSemDesktop(janela).size(),
            janela.screen()->availableGeometry().size());
}

TEST_F(MainWindow, ALongCompanyNameIsShownWhole) {
  dados_.razaoSocial = QStringLiteral("COMERCIO DE MATERIAIS DE CONSTRUCAO E FERRAGENS LTDA");
  ui::TFrmMenuNFe janela(contexto());
  janela.show();
  janela.Timer1Timer();
  const QLabel& painel = *janela.StatusBar1[app::kPainelEmpresa];
  EXPECT_EQ(painel.text(), dados_.razaoSocial);
  EXPECT_GE(painel.contentsRect().width(), painel.fontMetrics().horizontalAdvance(painel.text()));
}

TEST_F(MainWindow, FailedLoginEndsTheProgramAfterLoadingTheCompany) {
  loginAceito_ = false;
  ui::TFrmMenuNFe janela(contexto());
  janela.Timer1Timer();
  EXPECT_EQ(encerramentos_, 1);
  EXPECT_TRUE(janela.StatusBar1[2]->text().isEmpty());
  EXPECT_EQ(janela.StatusBar1[3]->text(), QStringLiteral("LOJA MODELO LTDA"));
  EXPECT_EQ(dados_.cargas, 1);
}

TEST_F(MainWindow, MenuOpensScreensModallyAndFreesThem) {
  ui::TFrmMenuNFe janela(contexto());
  QString aberta;
  uitest::quandoModalAbrir([&](QDialog* dialogo) {
    aberta = dialogo->windowTitle();
    dialogo->accept();
  });
  janela.GerarNFe1->trigger();
  EXPECT_EQ(aberta, QStringLiteral("Gerar NFe"));
  EXPECT_EQ(janela.FrmGeraNFe, nullptr);
  uitest::quandoModalAbrir([&](QDialog* dialogo) {
    aberta = dialogo->windowTitle();
    dialogo->accept();
  });
  janela.InutilizarNmerao1->trigger();
  EXPECT_EQ(aberta, QStringLiteral("Inutilização de NFe"));
  EXPECT_EQ(janela.FrmInutiliza, nullptr);
  uitest::quandoModalAbrir([&](QDialog* dialogo) {
    aberta = dialogo->windowTitle();
    dialogo->accept();
  });
  janela.CreditoSimples1->trigger();
  EXPECT_EQ(aberta, QStringLiteral("Tributação da empresa"));
  EXPECT_EQ(janela.FrmCreditoSimples, nullptr);
  janela.SpeedButton2->click();
  EXPECT_EQ(encerramentos_, 1);
}

TEST_F(MainWindow, ToolbarButtonsHaveIconAndCaptionAndSairEndsFromMenuAndToolbar) {
  ui::TFrmMenuNFe janela(contexto());
  for (QToolButton* botao : {janela.SpeedButton1, janela.SpeedButton2}) {
    SCOPED_TRACE(botao->objectName().toStdString());
    EXPECT_FALSE(botao->icon().isNull());
    EXPECT_EQ(botao->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  }
  EXPECT_EQ(janela.SpeedButton1->text(), QStringLiteral("Gerar NFe"));
  EXPECT_EQ(janela.SpeedButton2->text(), QStringLiteral("Sair"));
  janela.Sair1->trigger();
  EXPECT_EQ(encerramentos_, 1);
  janela.SpeedButton2->click();
  EXPECT_EQ(encerramentos_, 2);
}

TEST_F(MainWindow, AnErrorInsideAHandlerIsShownOnceAndTheWindowStays) {
  ui::MenuNFeContexto falhando = contexto();
  falhando.leArquivoINI = [] { throw std::runtime_error("ArqVerifica.ini ilegível"); };
  falhando.login = []() -> std::optional<app::SessaoLogin> {
    throw app::EDatabaseError(QStringLiteral("conexão perdida"));
  };
  ui::TFrmMenuNFe janela(std::move(falhando));
  janela.show();
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{QStringLiteral("Erro: ArqVerifica.ini ilegível")});
  janela.Timer1->start(0);  // the start-up through the timer's own connection
  QElapsedTimer espera;
  espera.start();
  while (dialogs_.texts().size() < 2 && espera.elapsed() < 5000)
    QCoreApplication::processEvents();
  ASSERT_EQ(dialogs_.texts().size(), 2u);
  EXPECT_FALSE(janela.Timer1->isActive());
  EXPECT_EQ(dialogs_.texts().back(), QStringLiteral("Erro: conexão perdida"));
  EXPECT_TRUE(janela.isVisible());
  EXPECT_EQ(encerramentos_, 0);
}

}  // namespace
