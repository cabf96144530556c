#include <gtest/gtest.h>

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
  EXPECT_EQ(testsupport::readFile(configFile()),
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
  const struct {
    const char* name;
    const char* config;  // nullptr: no file, the default database beside the program is missing
  } cases[] = {
      {"first start in an empty folder", nullptr},
      {"a bad path", "[DADOS]\r\nPATH=/nao/existe/DADOS.GDB\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_ = {};
    std::filesystem::remove(configFile());
    if (c.config != nullptr) testsupport::writeFile(configFile(), c.config);
    app::TDmConexao module(executableDir_.path(), dialogs_);
    EXPECT_FALSE(module.DataModuleCreate());
    EXPECT_NE(module.exitStatus(), 0);
    EXPECT_EQ(app::gConexao, nullptr);
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::warning);
    EXPECT_TRUE(dialogs_.shown()[0].text.startsWith(QStringLiteral("Erro: ")));
    EXPECT_TRUE(dialogs_.shown()[0].text.contains(QStringLiteral("DADOS.GDB")))
        << dialogs_.shown()[0].text.toStdString();
  }
}

TEST_F(ConexaoTest, TheSecondDatabaseConnectsOnDemandAndReportsItsFailure) {
  placeDatabase("Dados/DADOS.GDB");
  app::TDmConexao module(executableDir_.path(), dialogs_);
  ASSERT_TRUE(module.DataModuleCreate());
  EXPECT_FALSE(module.ConectaBancoKORDEL());  // Dados/BASE.GDB is not there
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_FALSE(dialogs_.shown()[0].text.startsWith(QStringLiteral("Erro: ")));
  EXPECT_TRUE(module.ConexaoDBX.isOpen());

  placeDatabase("Dados/BASE.GDB");
  EXPECT_TRUE(module.ConectaBancoKORDEL());
  EXPECT_TRUE(module.ConectaBancoKORDEL());  // reconnects
}

}  // namespace
}  // namespace apptest
