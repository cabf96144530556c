#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/data/database.h"
#include "app/tests/memory_users.h"
#include "ui/frm_liberacao.h"
#include "ui/frm_login_usuario.h"

namespace {

using apptest::MemoryUsers;

MemoryUsers tabela() {
  return MemoryUsers(
      {{3, QStringLiteral("ANA"), QStringLiteral("senha"), QStringLiteral("T"), 2, 5},
       {4, QStringLiteral("CHEFE"), QStringLiteral("abc"), QStringLiteral("T"), 1, 1}},
      {{1, QStringLiteral("PRIMEIRA LTDA")}, {2, QStringLiteral("SEGUNDA LTDA")}});
}

void digita(QWidget* campo, Qt::Key tecla) {
  QKeyEvent evento(QEvent::KeyPress, tecla, Qt::NoModifier);
  QCoreApplication::sendEvent(campo, &evento);
}

// Types `texto` into the focused widget of `janela`, one key at a time.
void escreve(QWidget* janela, const QString& texto) {
  for (const QChar letra : texto) {
    QKeyEvent evento(QEvent::KeyPress, 0, Qt::NoModifier, QString(letra));
    QCoreApplication::sendEvent(janela->focusWidget(), &evento);
  }
}

// A user table whose database refuses every lookup.
class TabelaComDefeito final : public app::UsuariosLookup {
 public:
  bool Dados_Usuarios(const QString& /*fUsuario*/) override {
    throw app::EDatabaseError(QStringLiteral("conexão perdida"));
  }
  app::ClientDataSet& CdsUsuarios() override { return cds_; }

 private:
  app::ClientDataSet cds_;
};

TEST(LoginWindow, LayoutWithAndWithoutTheCompanyChoice) {
  MemoryUsers usuarios = tabela();
  app::ScriptedDialogService dialogs;
  ui::TFrmLoginUsuario login(usuarios, usuarios, dialogs);
  login.show();
  EXPECT_EQ(login.windowTitle(), QStringLiteral("VERANTIX 18"));
  EXPECT_EQ(login.size(), QSize(498, 351));
  EXPECT_EQ(login.ComboEmpresa->count(), 2);
  EXPECT_EQ(login.ComboEmpresa->currentText(), QStringLiteral("PRIMEIRA LTDA"));
  EXPECT_TRUE(login.ComboEmpresa->isVisible());
  login.hide();

  login.sSelEmpresa = false;
  login.show();
  EXPECT_EQ(login.size(), QSize(498, 314));
  EXPECT_FALSE(login.ComboEmpresa->isVisible());
  EXPECT_FALSE(login.LbEmpresa->isVisible());
}

TEST(LoginWindow, ConfirmedLoginTakesTheChosenCompany) {
  MemoryUsers usuarios = tabela();
  app::ScriptedDialogService dialogs;
  ui::TFrmLoginUsuario login(usuarios, usuarios, dialogs);
  login.show();
  login.EdtUsuario->setText(QStringLiteral("ana"));
  login.EdtSenha->setText(QStringLiteral("senha"));
  login.ComboEmpresa->setCurrentIndex(1);
  login.BtnConfirmar->click();
  EXPECT_TRUE(login.sOK());
  EXPECT_FALSE(login.isVisible());
  EXPECT_EQ(login.sessao().idEmpresa, 2);
  EXPECT_EQ(login.sessao().tipoUsuario, 2);
  EXPECT_EQ(login.EdtSenha->echoMode(), QLineEdit::Password);
}

TEST(LoginWindow, StaysOpenUntilTheThirdFailure) {
  MemoryUsers usuarios = tabela();
  app::ScriptedDialogService dialogs;
  ui::TFrmLoginUsuario login(usuarios, usuarios, dialogs);
  login.show();
  login.EdtUsuario->setText(QStringLiteral("ANA"));
  login.EdtSenha->setText(QStringLiteral("errada"));
  for (int tentativa = 1; tentativa <= 2; ++tentativa) {
    login.BtnConfirmar->click();
    EXPECT_TRUE(login.isVisible()) << tentativa;
  }
  login.BtnConfirmar->click();
  EXPECT_FALSE(login.isVisible());
  EXPECT_FALSE(login.sOK());
  // The third refusal ends the program, and the operator is told so.
  std::vector<QString> esperadas(3, QStringLiteral("Usuário ou senha inválidos. Verifique!!!"));
  esperadas.push_back(
      QStringLiteral("Três tentativas de acesso sem sucesso. O programa será encerrado."));
  EXPECT_EQ(dialogs.texts(), esperadas);
}

TEST(LoginWindow, EnterMovesFromUserToPasswordAndCancelCloses) {
  MemoryUsers usuarios = tabela();
  app::ScriptedDialogService dialogs;
  ui::TFrmLoginUsuario login(usuarios, usuarios, dialogs);
  login.show();
  login.EdtUsuario->setFocus();
  digita(login.EdtUsuario, Qt::Key_Return);
  EXPECT_EQ(login.focusWidget(), login.EdtSenha);
  EXPECT_TRUE(login.isVisible());
  login.BtnCancelar->click();
  EXPECT_FALSE(login.isVisible());
  EXPECT_FALSE(login.sOK());
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST(LoginWindow, TheKeyboardAloneLogsInWithEnterOnConfirmar) {
  MemoryUsers usuarios = tabela();
  app::ScriptedDialogService dialogs;
  ui::TFrmLoginUsuario login(usuarios, usuarios, dialogs);
  login.show();
  EXPECT_TRUE(login.BtnConfirmar->isDefault());
  EXPECT_EQ(login.focusWidget(), login.EdtUsuario);
  escreve(&login, QStringLiteral("ana"));
  digita(login.EdtUsuario, Qt::Key_Return);
  escreve(&login, QStringLiteral("senha"));
  digita(login.EdtSenha, Qt::Key_Return);
  digita(login.ComboEmpresa, Qt::Key_Return);
  ASSERT_EQ(login.focusWidget(), login.BtnConfirmar);
  EXPECT_TRUE(login.isVisible());
  digita(login.BtnConfirmar, Qt::Key_Return);
  EXPECT_FALSE(login.isVisible());
  EXPECT_TRUE(login.sOK());
  EXPECT_EQ(login.EdtUsuario->text(), QStringLiteral("ANA"));
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST(LoginWindow, BoxesHoldWhatTheirColumnsHold) {
  MemoryUsers usuarios = tabela();
  app::ScriptedDialogService dialogs;
  ui::TFrmLoginUsuario login(usuarios, usuarios, dialogs);
  login.show();
  escreve(&login, QString(app::kTamanhoUsuario + 1, u'a'));
  EXPECT_EQ(login.EdtUsuario->text(), QString(app::kTamanhoUsuario, u'A'));
  login.EdtSenha->setFocus();
  escreve(&login, QString(app::kTamanhoSenha + 5, u'x'));
  EXPECT_EQ(login.EdtSenha->text().size(), app::kTamanhoSenha);
  login.BtnConfirmar->click();
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(dialogs.texts(),
            std::vector<QString>{QStringLiteral("Usuário ou senha inválidos. Verifique!!!")});
}

TEST(LoginWindow, AnErrorInsideConfirmarIsShownOnceAndTheDialogStays) {
  MemoryUsers empresas = tabela();
  TabelaComDefeito usuarios;
  app::ScriptedDialogService dialogs;
  ui::TFrmLoginUsuario login(usuarios, empresas, dialogs);
  login.show();
  login.EdtUsuario->setText(QStringLiteral("ANA"));
  login.BtnConfirmar->click();
  EXPECT_TRUE(login.isVisible());
  EXPECT_FALSE(login.sOK());
  EXPECT_EQ(dialogs.texts(), std::vector<QString>{QStringLiteral("Erro: conexão perdida")});
  EXPECT_EQ(dialogs.shown()[0].icon, app::MessageIcon::error);
}

TEST(ReleaseWindow, EnterInThePasswordDecidesAndEscapeRefuses) {
  const struct {
    const char* name;
    QString usuario;
    QString senha;
    bool aberto;
    bool ok;
    int id;
  } cases[] = {
      {"supervisor", QStringLiteral("chefe"), QStringLiteral("abc"), false, true, 4},
      {"operator", QStringLiteral("ANA"), QStringLiteral("senha"), false, false, 0},
      {"wrong password keeps it open", QStringLiteral("CHEFE"), QStringLiteral("x"), true, false,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryUsers usuarios = tabela();
    app::ScriptedDialogService dialogs;
    ui::TFrmLiberacao liberacao(usuarios, dialogs);
    liberacao.show();
    EXPECT_EQ(liberacao.windowTitle(), QStringLiteral("MÓDULO SUPERVISOR DE CAIXA"));
    EXPECT_EQ(liberacao.size(), QSize(374, 152));
    liberacao.EdtUsuario->setText(c.usuario);
    liberacao.EdtSenha->setText(c.senha);
    digita(liberacao.EdtSenha, Qt::Key_Return);
    EXPECT_EQ(liberacao.isVisible(), c.aberto);
    EXPECT_EQ(liberacao.sOk(), c.ok);
    EXPECT_EQ(liberacao.sIDUsuario(), c.id);
    if (c.aberto) {
      digita(liberacao.EdtSenha, Qt::Key_Escape);
      EXPECT_FALSE(liberacao.isVisible());
      EXPECT_FALSE(liberacao.sOk());
    }
  }
}

}  // namespace
