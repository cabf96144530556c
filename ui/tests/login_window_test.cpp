#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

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
  EXPECT_EQ(dialogs.texts(),
            std::vector<QString>(3, QStringLiteral("Usuário ou senha inválidos. Verifique!!!")));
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
