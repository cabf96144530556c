#include "app/startup/startup.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/startup/startup_data.h"
#include "app/tests/dm_torvane_fixture.h"

namespace {

// The main window's side of the start-up, recorded; the login is played by `tentativas` typed
// into the login rules, as the dialog would pass them.
class ScriptedScreen final : public app::StartupScreen {
 public:
  ScriptedScreen(app::UsuariosLookup& usuarios, app::DialogService& dialogs)
      : usuarios_(usuarios), dialogs_(dialogs) {}

  void mostraEspera(const QString& texto) override {
    eventos.push_back(QStringLiteral("espera: ") + texto);
  }
  void fechaEspera() override { eventos.push_back(QStringLiteral("fecha espera")); }
  std::optional<app::SessaoLogin> executaLogin() override {
    eventos.push_back(QStringLiteral("login"));
    app::TLoginUsuario login(usuarios_, dialogs_);
    login.reinicia();
    for (const auto& [usuario, senha] : tentativas)
      if (login.confirmar(usuario, senha, empresaEscolhida)) break;
    if (!login.sOK) return std::nullopt;
    return login.sessao;
  }
  void mostraStatus(int painel, const QString& texto) override { status[painel] = texto; }
  void encerraAplicacao() override { eventos.push_back(QStringLiteral("encerra")); }

  std::vector<std::pair<QString, QString>> tentativas;
  int empresaEscolhida = 1;
  std::vector<QString> eventos;
  std::map<int, QString> status;

 private:
  app::UsuariosLookup& usuarios_;
  app::DialogService& dialogs_;
};

class StartupSequence : public apptest::DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    clientes_ = std::make_unique<app::TDmClientes>(database(), dialogs_, QString(), clock_);
    dados_ = std::make_unique<app::DataModulesStartup>(*clientes_, create());
    tela_ = std::make_unique<ScriptedScreen>(*dados_, dialogs_);
  }
  void TearDown() override {
    tela_.reset();
    dados_.reset();
    clientes_.reset();
    DmTorvaneTest::TearDown();
  }
  void run() { app::ExecutaInicializacao(*dados_, *tela_, dialogs_); }

  std::unique_ptr<app::TDmClientes> clientes_;
  std::unique_ptr<app::DataModulesStartup> dados_;
  std::unique_ptr<ScriptedScreen> tela_;
};

TEST_F(StartupSequence, EmptyUserTableGetsAdminWhoLogsInAndSeesUserAndCompany) {
  ASSERT_EQ(scalar(QStringLiteral("select count(*) from usuarios")), QStringLiteral("0"));
  tela_->tentativas = {{QStringLiteral("admin"), app::TDmClientes::senhaPadrao()}};
  run();

  EXPECT_EQ(scalar(QStringLiteral("select usuario || ativo || tipo_usuario from usuarios")),
            QStringLiteral("ADMINT0"));
  EXPECT_EQ(
      tela_->eventos,
      (std::vector<QString>{QStringLiteral("espera: Aguarde... enquanto o sistema é inicializado!"),
                            QStringLiteral("fecha espera"), QStringLiteral("login")}));
  EXPECT_EQ(tela_->status[app::kPainelUsuario], QStringLiteral("ADMIN"));
  EXPECT_EQ(tela_->status[app::kPainelEmpresa],
            scalar(QStringLiteral("select razao_social from empresa where id = 1")));
  EXPECT_EQ(paf_.operador, QStringLiteral("ADMIN"));
  EXPECT_EQ(app::gRazaoSocial, tela_->status[app::kPainelEmpresa]) << "configuration loaded";
  EXPECT_TRUE(dialogs_.shown().empty());
}

TEST_F(StartupSequence, ExistingUsersAreLeftAlone) {
  database().execute(
      QStringLiteral("insert into usuarios (id, usuario, senha, ativo, tipo_usuario, id_perfil) "
                     "values (50, 'JOSE', 'x', 'T', 1, 0)"));
  run();
  EXPECT_EQ(scalar(QStringLiteral("select list(usuario) from usuarios")), QStringLiteral("JOSE"));
}

TEST_F(StartupSequence, WithoutCompanyAsksForConfigurationAndEndsBeforeLogin) {
  database().execute(QStringLiteral("delete from config"));
  database().execute(QStringLiteral("delete from empresa"));
  run();
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{QStringLiteral("É necessário configurar o sistema!!!")});
  EXPECT_EQ(dialogs_.shown().at(0).icon, app::MessageIcon::warning);
  EXPECT_EQ(tela_->eventos, std::vector<QString>{QStringLiteral("encerra")});
  EXPECT_TRUE(tela_->status.empty());
}

TEST_F(StartupSequence, ThreeFailedLoginsEndTheProgramAfterTheCompanyIsRead) {
  tela_->tentativas = {{QStringLiteral("ADMIN"), QStringLiteral("1")},
                       {QStringLiteral("ADMIN"), QStringLiteral("2")},
                       {QStringLiteral("ADMIN"), QStringLiteral("3")},
                       {QStringLiteral("ADMIN"), app::TDmClientes::senhaPadrao()}};
  run();
  ASSERT_EQ(dialogs_.texts().size(), 4u);
  EXPECT_EQ(dialogs_.texts().back(),
            QStringLiteral("Três tentativas de acesso sem sucesso. O programa será encerrado."));
  EXPECT_EQ(tela_->eventos.back(), QStringLiteral("encerra"));
  EXPECT_EQ(tela_->status.count(app::kPainelUsuario), 0u);
  EXPECT_FALSE(tela_->status[app::kPainelEmpresa].isEmpty());
  EXPECT_TRUE(paf_.operador.isEmpty());
}

TEST_F(StartupSequence, ANameLongerThanTheColumnIsAnOrdinaryFailedAttempt) {
  tela_->tentativas = {{QString(app::kTamanhoUsuario + 1, u'A'), QStringLiteral("x")},
                       {QStringLiteral("ADMIN"), app::TDmClientes::senhaPadrao()}};
  run();
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{QStringLiteral("Usuário ou senha inválidos. Verifique!!!")});
  EXPECT_EQ(tela_->status[app::kPainelUsuario], QStringLiteral("ADMIN"));
}

TEST_F(StartupSequence, LoginChoosesTheCompanyShownInTheStatusBar) {
  database().execute(
      QStringLiteral("insert into empresa (id, razao_social, crt, cod_assin, perfil_pafecf) "
                     "values (2, 'SEGUNDA LTDA', 1, 0, 'V')"));
  tela_->tentativas = {{QStringLiteral("ADMIN"), app::TDmClientes::senhaPadrao()}};
  tela_->empresaEscolhida = 2;
  run();
  EXPECT_EQ(app::gIDEmpresa, 2);
  EXPECT_EQ(tela_->status[app::kPainelEmpresa], QStringLiteral("SEGUNDA LTDA"));
}

}  // namespace
