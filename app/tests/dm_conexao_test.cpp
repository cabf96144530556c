#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <filesystem>

#include "app/modules/dm_conexao.h"
#include "app/routines/library.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

// An executable's folder, away from the working folder.
class ConexaoTest : public ::testing::Test {
 protected:
  std::filesystem::path configFile() const { return executableDir_.path() / "config.ini"; }
  QString folder() const { return QString::fromStdString(executableDir_.path().string()); }
  void placeDatabase(const std::filesystem::path& relative) {
    std::filesystem::create_directories((executableDir_.path() / relative).parent_path());
    std::filesystem::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, executableDir_.path() / relative);
  }

  testsupport::TempDir executableDir_;
  app::ScriptedDialogService dialogs_;
};

TEST_F(ConexaoTest, FirstStartWritesTheDefaultsAndConnects) {
  placeDatabase("Dados/DADOS.GDB");
  app::TDmConexao module(executableDir_.path(), dialogs_);
  ASSERT_TRUE(module.DataModuleCreate()) << dialogs_.texts().front().toStdString();
  // The connection's section first; the fiscal files' sections follow with their defaults.
  const std::string config = testsupport::readFile(configFile());
  EXPECT_THAT(config, ::testing::HasSubstr("\r\n\r\n[SPED]\r\nCOD_VER=19\r\n"));
  EXPECT_THAT(config, ::testing::HasSubstr("\r\n\r\n[SPEDPC]\r\nCOD_VERPC=5\r\n"));
  EXPECT_EQ(config.substr(0, config.find("[SPED]")),
            "[DADOS]\r\n"
            "PATH=" +
                folder().toStdString() +
                "/Dados/DADOS.GDB\r\n"
                "PATHV15=" +
                folder().toStdString() +
                "/Dados/BASE.GDB\r\n"
                "USUARIO=SYSDBA\r\n"
                "SENHA=plumbroot\r\n"
                "\r\n");
  EXPECT_EQ(app::gConexao, &module.ConexaoDBX);
  const int first = app::ProximoID(QStringLiteral("CONTATO"));
  EXPECT_EQ(app::ProximoID(QStringLiteral("CONTATO")), first + 1);
  EXPECT_FALSE(module.ConexaoKORDEL.isOpen());  // only on demand
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_EQ(module.exitStatus(), 0);
  // The start is counted (a copy an upgrade cut short left is never put back over it); the
  // database tool's, whose start is the upgrade, is not.
  const auto starts = [&] {
    QSqlQuery query = module.ConexaoDBX.execute(
        QStringLiteral("select gen_id(INICIOS_DO_PROGRAMA, 0) from rdb$database"));
    return query.next() ? query.value(0).toInt() : -1;
  };
  EXPECT_EQ(starts(), 1);
  ASSERT_TRUE(module.DataModuleCreate(false));
  EXPECT_EQ(starts(), 1);
  ASSERT_TRUE(module.DataModuleCreate());
  EXPECT_EQ(starts(), 2);
}

TEST_F(ConexaoTest, AnExistingFileIsReadAndNeverRewritten) {
  placeDatabase("Outra/BANCO.FDB");
  const std::string text =
      "; configurado na instalação\r\n"
      "[dados]\r\n"
      "path=Outra/BANCO.FDB\r\n"
      "[SPED]\r\n"
      "PASTA=x\r\n";
  testsupport::writeFile(configFile(), text);
  app::TDmConexao module(executableDir_.path(), dialogs_);
  ASSERT_TRUE(module.DataModuleCreate());
  EXPECT_EQ(testsupport::readFile(configFile()), text);
  EXPECT_EQ(module.sPath, QStringLiteral("Outra/BANCO.FDB"));
  EXPECT_EQ(module.sPathV15, folder() + QStringLiteral("/Dados/BASE.GDB"));  // defaults for
  EXPECT_EQ(module.sUser, QStringLiteral("SYSDBA"));                         // missing keys
  EXPECT_EQ(module.sPass, QStringLiteral("plumbroot"));
}

TEST(ResolveDatabasePath, LocalPathsFromTheExecutablesFolderServerPathsAsWritten) {
  const std::filesystem::path exe = "/opt/emissor";
  const struct {
    const char* value;
    const char* opened;
  } cases[] = {
      {"Dados/DADOS.GDB", "/opt/emissor/Dados/DADOS.GDB"},
      {"Dados\\DADOS.GDB", "/opt/emissor/Dados/DADOS.GDB"},
      {"/srv/firebird/DADOS.FDB", "/srv/firebird/DADOS.FDB"},
      {"servidor:/srv/firebird/DADOS.FDB", "servidor:/srv/firebird/DADOS.FDB"},
      {"192.168.0.10/3051:C:\\Dados\\DADOS.GDB", "192.168.0.10/3051:C:\\Dados\\DADOS.GDB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(app::resolveDatabasePath(QString::fromUtf8(c.value), exe),
              QString::fromUtf8(c.opened));
  }
}

TEST_F(ConexaoTest, AFailedConnectionShowsOneErrorAndEndsTheProgram) {
  const QString pasta = folder();
  const struct {
    const char* name;
    const char* config;  // nullptr: no file, the default database beside the program is missing
    QString message;     // the box's text
  } cases[] = {
      {"first start in an empty folder", nullptr,
       QStringLiteral("Erro: Banco de dados não encontrado: ") + pasta +
           QStringLiteral("/Dados/DADOS.GDB. Verifique o PATH em config.ini.")},
      {"a bad path", "[DADOS]\r\nPATH=/nao/existe/DADOS.GDB\r\n",
       QStringLiteral(
           "Erro: Banco de dados não encontrado: /nao/existe/DADOS.GDB. Verifique o PATH "
           "em config.ini.")},
      {"a folder as the path", "[DADOS]\r\nPATH=Dados\r\n",
       QStringLiteral("Erro: Banco de dados não encontrado: ") + pasta +
           QStringLiteral("/Dados. Verifique o PATH em config.ini.")},
      {"a file that is no database", "[DADOS]\r\nPATH=Dados/texto.txt\r\n",
       QStringLiteral("Erro: O arquivo não é um banco de dados: ") + pasta +
           QStringLiteral("/Dados/texto.txt. Verifique o PATH em config.ini.")},
      {"an empty PATH", "[DADOS]\r\nPATH=  \r\n",
       QStringLiteral("Erro: O PATH do banco de dados está vazio em config.ini: ") + pasta +
           QStringLiteral("/config.ini.")},
      // A damaged file never silently opens the default database beside the program.
      {"no PATH key", "[DADOS]\r\nUSUARIO=SYSDBA\r\n",
       QStringLiteral("Erro: config.ini não tem a chave PATH na seção [DADOS]: ") + pasta +
           QStringLiteral("/config.ini. Verifique o arquivo.")},
      {"a garbage file", "\x7f\x45\x4c\x46\x02\x01 lixo = [",
       QStringLiteral("Erro: config.ini não tem a chave PATH na seção [DADOS]: ") + pasta +
           QStringLiteral("/config.ini. Verifique o arquivo.")},
  };
  testsupport::writeFile(executableDir_.path() / "Dados" / "texto.txt",
                         std::string(4096, 'x'));  // larger than a database header
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_ = {};
    std::filesystem::remove(configFile());
    if (c.config != nullptr) testsupport::writeFile(configFile(), c.config);
    app::TDmConexao module(executableDir_.path(), dialogs_);
    EXPECT_FALSE(module.DataModuleCreate());
    EXPECT_EQ(module.exitStatus(), 1);
    EXPECT_EQ(app::gConexao, nullptr);
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::warning);
    EXPECT_EQ(dialogs_.shown()[0].text, c.message);
  }
}

TEST_F(ConexaoTest, AConfigIniThatCannotBeReadIsNamed) {
  std::filesystem::create_directory(configFile());
  app::TDmConexao module(executableDir_.path(), dialogs_);
  EXPECT_FALSE(module.DataModuleCreate());
  EXPECT_EQ(module.exitStatus(), 1);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_TRUE(dialogs_.shown()[0].text.startsWith(QStringLiteral("Erro: Não foi possível ler "
                                                                 "config.ini: ") +
                                                  QString::fromStdString(configFile().string()) +
                                                  QStringLiteral(".\n")))
      << dialogs_.shown()[0].text.toStdString();
}

// A failure it names is told in Portuguese, with the system's error the client quotes in the
// program's words and never the client's English; only a failure it cannot name keeps that text.
TEST(ConnectionFailureMessage, NamesTheCommonFailuresAndKeepsTheClientsTextOnlyForOthers) {
  const struct {
    const char* name;
    const char* path;
    const char* client;
    const char* message;
  } cases[] = {
      {"not a database", "/d/X.GDB", "file /d/X.GDB is not a valid database",
       "O arquivo não é um banco de dados: /d/X.GDB. Verifique o PATH em config.ini."},
      {"opened by another program", "/d/X.GDB",
       "I/O error during \"lock\" operation for file \"/d/X.GDB\" - Database already opened with "
       "engine instance, incompatible with current",
       "O banco de dados já está aberto por outro programa: /d/X.GDB."},
      {"locked by another engine", "/d/X.GDB",
       "I/O error during \"lock\" operation for file \"/d/X.GDB\" - Resource temporarily "
       "unavailable",
       "O banco de dados já está aberto por outro programa: /d/X.GDB.\nO arquivo está bloqueado "
       "por outro programa."},
      {"not allowed to open it", "/d/X.GDB",
       "I/O error during \"open\" operation for file \"/d/X.GDB\" - Error while trying to open "
       "file - Permission denied",
       "Não foi possível abrir o banco de dados: /d/X.GDB. Verifique config.ini.\nPermissão "
       "negada."},
      {"server not answering", "servidor/3051:/d/X.FDB",
       "Unable to complete network request to host \"servidor\". - Failed to establish a "
       "connection.",
       "Não foi possível conectar ao servidor de banco de dados servidor (servidor/3051:/d/X.FDB). "
       "Verifique o PATH em config.ini e se o servidor está ligado."},
      {"host the client could not name", "servidor:/d/X.FDB",
       "Unable to complete network request - connection lost",
       "Não foi possível conectar ao servidor de banco de dados servidor (servidor:/d/X.FDB). "
       "Verifique o PATH em config.ini e se o servidor está ligado."},
      {"user or password refused", "servidor:/d/X.FDB",
       "Your user name and password are not defined. Ask your database administrator to set up a "
       "Firebird login.",
       "Usuário ou senha do banco de dados recusados: servidor:/d/X.FDB. Verifique USUARIO e SENHA "
       "em config.ini."},
      {"anything else", "servidor:/d/X.FDB", "connection shutdown",
       "Não foi possível abrir o banco de dados: servidor:/d/X.FDB. Verifique config.ini.\n"
       "connection shutdown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::connectionFailureMessage(QString::fromUtf8(c.path), QString::fromUtf8(c.client)),
              QString::fromUtf8(c.message));
  }
}

TEST_F(ConexaoTest, TheSecondDatabaseConnectsOnDemandAndReportsItsFailure) {
  placeDatabase("Dados/DADOS.GDB");
  app::TDmConexao module(executableDir_.path(), dialogs_);
  ASSERT_TRUE(module.DataModuleCreate());
  EXPECT_FALSE(module.ConectaBancoKORDEL());  // Dados/BASE.GDB is not there
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_FALSE(dialogs_.shown()[0].text.startsWith(QStringLiteral("Erro: ")));
  // In the program's words, as the first database's failure, never the client's English.
  const QString base = QString::fromStdString((executableDir_.path() / "Dados/BASE.GDB").string());
  EXPECT_EQ(dialogs_.shown()[0].text,
            app::connectionFailureMessage(base, QStringLiteral("No such file or directory")));
  EXPECT_FALSE(dialogs_.shown()[0].text.contains(QStringLiteral("operation")));
  EXPECT_TRUE(module.ConexaoDBX.isOpen());

  placeDatabase("Dados/BASE.GDB");
  EXPECT_TRUE(module.ConectaBancoKORDEL());
  EXPECT_TRUE(module.ConectaBancoKORDEL());  // reconnects
}

}  // namespace
}  // namespace apptest
