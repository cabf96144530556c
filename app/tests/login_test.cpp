/*
 * Checks the rules of the user login and of the supervisor release without a window or a database.
 * Each attempt goes through confirmar(), which looks the user up in a MemoryUsers table, reports
 * refusals to a scripted dialog service and leaves its outcome in public members that the tests
 * read. The login object carries a count of attempts from call to call, so the order of attempts
 * matters until reinicia() starts again. The release shares the table but judges users
 * differently: a deactivated account may still release.
 */
#include "app/startup/login.h"

#include <gtest/gtest.h>

#include "app/tests/memory_users.h"

namespace {

using apptest::MemoryUsers;

// Values are key, name, plain password, active flag, type and profile. The release test depends on
// the types: 0 and 1 may release, 2 may not. Each caller gets a table of its own.
MemoryUsers usuarios() {
  return MemoryUsers(
      {{7, QStringLiteral("Maria"), QStringLiteral("Se9ha"), QStringLiteral("T"), 2, 4},
       {8, QStringLiteral("INATIVO"), QStringLiteral("123"), QStringLiteral("F"), 0, 1},
       {9, QStringLiteral("CHEFE"), QStringLiteral("abc"), QStringLiteral("T"), 1, 2}});
}

TEST(Login, AnswersEachAttemptAsTheRulesSay) {
  const QString invalido = QStringLiteral("Usuário ou senha inválidos. Verifique!!!");
  const struct {
    const char* name;
    QString usuario;
    QString senha;
    // The value confirmar() returns, which says whether the window closes. It is kept apart from
    // ok because a third failure closes without a login.
    bool fecha;
    bool ok;
    QString mensagem;
  } cases[] = {
      {"user typed in lower case",
       QStringLiteral("maria"),
       QStringLiteral("Se9ha"),
       true,
       true,
       {}},
      {"password in another case", QStringLiteral("MARIA"), QStringLiteral("SE9HA"), false, false,
       invalido},
      {"unknown user", QStringLiteral("JOAO"), QStringLiteral("Se9ha"), false, false, invalido},
      {"empty user name", QString(), QString(), false, false, invalido},
      {"deactivated user", QStringLiteral("inativo"), QStringLiteral("123"), false, false,
       QStringLiteral("Usuário Desativado. verifique!!!")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryUsers tabela = usuarios();
    app::ScriptedDialogService dialogs;
    app::TLoginUsuario login(tabela, dialogs);
    login.reinicia();
    EXPECT_EQ(login.confirmar(c.usuario, c.senha, 5), c.fecha);
    EXPECT_EQ(login.sOK, c.ok);
    // A successful attempt is counted as well, so the counter is 1 in each case.
    EXPECT_EQ(login.sContador, 1);
    if (c.mensagem.isEmpty()) {
      EXPECT_TRUE(dialogs.shown().empty());
    } else {
      ASSERT_EQ(dialogs.shown().size(), 1u);
      EXPECT_EQ(dialogs.shown()[0].text, c.mensagem);
      EXPECT_EQ(dialogs.shown()[0].icon, app::MessageIcon::warning);
    }
  }
}

TEST(Login, SuccessChoosesTheCompanyAndTakesProfileAndTypeOfTheUser) {
  MemoryUsers tabela = usuarios();
  app::ScriptedDialogService dialogs;
  app::TLoginUsuario login(tabela, dialogs);
  ASSERT_TRUE(login.confirmar(QStringLiteral("Maria"), QStringLiteral("Se9ha"), 2));
  // The company is the one passed to confirmar(), while profile and type come from the row of the
  // user found.
  EXPECT_EQ(login.sessao.idEmpresa, 2);
  EXPECT_EQ(login.sessao.idPerfil, 4);
  EXPECT_EQ(login.sessao.tipoUsuario, 2);
  // After the login the user dataset still stands on the row of the user who entered, so later
  // code can read it there.
  EXPECT_EQ(tabela.CdsUsuarios().fieldByName(QStringLiteral("ID")).asInteger(), 7);
}

TEST(Login, ThirdFailureClosesWithoutLoginButDeactivatedUserNeverCloses) {
  MemoryUsers tabela = usuarios();
  app::ScriptedDialogService dialogs;
  app::TLoginUsuario login(tabela, dialogs);
  EXPECT_FALSE(login.confirmar(QStringLiteral("MARIA"), QStringLiteral("x"), 1));
  EXPECT_FALSE(login.confirmar(QStringLiteral("MARIA"), QStringLiteral("y"), 1));
  // The third attempt returns true as a success would, so the caller must look at sOK to tell the
  // two apart.
  EXPECT_TRUE(login.confirmar(QStringLiteral("MARIA"), QStringLiteral("z"), 1));
  EXPECT_FALSE(login.sOK);
  // The third refusal ends the program: the operator is told so, not left to guess.
  ASSERT_EQ(dialogs.shown().size(), 4u);
  // The first three boxes belong to the three refusals; this fourth one follows the last of them.
  EXPECT_EQ(dialogs.shown()[3].text,
            QStringLiteral("Três tentativas de acesso sem sucesso. O programa será encerrado."));

  // Without this the counter would go on from 3, and the check for 5 below would fail.
  login.reinicia();
  for (int tentativa = 1; tentativa <= 5; ++tentativa) {
    SCOPED_TRACE(tentativa);
    EXPECT_FALSE(login.confirmar(QStringLiteral("INATIVO"), QStringLiteral("123"), 1));
  }
  // Attempts of a deactivated user are counted although they do not close the window. The next
  // wrong password is then the sixth attempt, past the limit of three.
  EXPECT_EQ(login.sContador, 5);
  // After deactivated attempts a wrong password is at once the last one.
  EXPECT_TRUE(login.confirmar(QStringLiteral("MARIA"), QStringLiteral("x"), 1));
}

TEST(SupervisorRelease, ReleasesOnlyAdministratorsAndSupervisors) {
  const struct {
    const char* name;
    QString usuario;
    QString senha;
    // A user without the right to release also gives fecha, with sOk false, so the result alone
    // does not say that a release was granted.
    app::TLiberacao::Resultado resultado;
    bool ok;
    // The key of the user who released; it stays 0 in the refused cases.
    int id;
    QString mensagem;
  } cases[] = {
      {"supervisor",
       QStringLiteral("chefe"),
       QStringLiteral("abc"),
       app::TLiberacao::Resultado::fecha,
       true,
       9,
       {}},
      {"deactivated administrator still releases",
       QStringLiteral("INATIVO"),
       QStringLiteral("123"),
       app::TLiberacao::Resultado::fecha,
       true,
       8,
       {}},
      {"operator of type 2", QStringLiteral("MARIA"), QStringLiteral("Se9ha"),
       app::TLiberacao::Resultado::fecha, false, 0,
       QStringLiteral("A liberação deve ser realizada por um administrador ou supervisor!")},
      {"unknown user", QStringLiteral("NINGUEM"), QStringLiteral("abc"),
       app::TLiberacao::Resultado::usuarioNaoEncontrado, false, 0,
       QStringLiteral("Usuário não encontrado. Tente novamente!")},
      {"wrong password", QStringLiteral("CHEFE"), QStringLiteral("ABC"),
       app::TLiberacao::Resultado::senhaInvalida, false, 0,
       QStringLiteral("Senha Inválida. Tente novamente!")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryUsers tabela = usuarios();
    app::ScriptedDialogService dialogs;
    app::TLiberacao liberacao(tabela, dialogs);
    // The user name is matched in any case, "chefe" finding CHEFE, but the password is not: "ABC"
    // fails against "abc".
    EXPECT_EQ(liberacao.confirmar(c.usuario, c.senha), c.resultado);
    EXPECT_EQ(liberacao.sOk, c.ok);
    EXPECT_EQ(liberacao.sIDUsuario, c.id);
    if (c.mensagem.isEmpty())
      EXPECT_TRUE(dialogs.texts().empty());
    else
      EXPECT_EQ(dialogs.texts(), std::vector<QString>{c.mensagem});
  }
}

}  // namespace
