// The program and its database tool as run.sh starts them: a program folder with the executable,
// "config.ini" and the database beside it; --somente-iniciar ends after the main window shows and
// writes every message to standard error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/database.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

namespace fs = std::filesystem;

// A loopback port nobody listens on.
int portFechada() {
  const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = socketFd >= 0 &&
                     ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (socketFd >= 0) ::close(socketFd);
  if (!bound) throw std::runtime_error("no free loopback port");
  return ntohs(address.sin_port);
}

// Every database file under `folder`.
std::vector<fs::path> bancos(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".GDB" || extension == ".FDB" || extension == ".gdb" || extension == ".fdb")
      found.push_back(entry.path());
  }
  return found;
}

// The program's message on standard error (Qt may write notes of its own before it).
std::string mensagem(const testsupport::CommandResult& result) {
  const std::size_t start = result.errors.find("Erro: ");
  return start == std::string::npos ? std::string() : result.errors.substr(start);
}

// A program folder holding a copy of the executable (the program finds "config.ini" beside
// itself), and the embedded engine's state kept apart from the user's.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    static const testsupport::TempDir engineState;  // named in the environment once per process
    app::prepareEmbeddedEngine(engineState.path());
    fs::copy_file(EMISSOR_PROGRAM, programa());
  }
  fs::path programa() const { return pasta_ / "emissor-nfe"; }
  fs::path config() const { return pasta_ / "config.ini"; }
  std::string textoDaPasta() const { return pasta_.path().string(); }

  testsupport::CommandResult primeiroInicio() {
    return testsupport::runCommand(
        {EMISSOR_CREATE_DATABASE_TOOL, "--dados-iniciais", "--primeiro-inicio", textoDaPasta()}, {},
        testsupport::kToolTimeOutSeconds);
  }
  testsupport::CommandResult inicia() {
    return testsupport::runCommand({programa().string(), "--somente-iniciar"}, {},
                                   testsupport::kToolTimeOutSeconds);
  }

  testsupport::TempDir pasta_;
};

TEST_F(ProgramFolder, FirstStartCreatesConfigAndDatabaseAndLaterStartsKeepThem) {
  const auto criado = primeiroInicio();
  ASSERT_EQ(criado.exitCode, 0) << criado.errors;
  ASSERT_TRUE(fs::exists(pasta_ / "Dados" / "DADOS.GDB"));
  const std::string configuracao = testsupport::readFile(config());
  EXPECT_NE(configuracao.find("PATH=" + textoDaPasta() + "/Dados/DADOS.GDB"), std::string::npos)
      << configuracao;

  // Nothing on the terminal: Qt's notes (one for the XDG_RUNTIME_DIR left unset here, those of
  // the platform without a screen) are in the program's log.
  const auto iniciado = testsupport::runCommand(
      {"env", "-u", "XDG_RUNTIME_DIR", programa().string(), "--somente-iniciar"}, {},
      testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(iniciado.exitCode, 0) << iniciado.errors;
  EXPECT_EQ(iniciado.errors, "");
  EXPECT_THAT(testsupport::readFile(pasta_ / "emissor-nfe.log"),
              ::testing::HasSubstr("XDG_RUNTIME_DIR"));

  // The next start (run.sh runs the tool every time) finds the same files.
  const auto tamanho = fs::file_size(pasta_ / "Dados" / "DADOS.GDB");
  const auto hora = fs::last_write_time(pasta_ / "Dados" / "DADOS.GDB");
  const auto deNovo = primeiroInicio();
  EXPECT_EQ(deNovo.exitCode, 0) << deNovo.errors;
  EXPECT_EQ(deNovo.output, "");
  EXPECT_EQ(testsupport::readFile(config()), configuracao);
  EXPECT_EQ(fs::file_size(pasta_ / "Dados" / "DADOS.GDB"), tamanho);
  EXPECT_EQ(fs::last_write_time(pasta_ / "Dados" / "DADOS.GDB"), hora);
  EXPECT_EQ(inicia().exitCode, 0);
}

TEST_F(ProgramFolder, ABadConfigIniIsReportedAndNeverGetsANewDatabase) {
  const std::string semPath =
      "config.ini não tem a chave PATH na seção [DADOS]: " + textoDaPasta() + "/config.ini.";
  const std::string servidor = "127.0.0.1/" + std::to_string(portFechada()) + ":/srv/DADOS.FDB";
  const struct {
    const char* name;
    std::string config;
    std::string nomeado;  // what the message must name besides "config.ini"
  } cases[] = {
      // A file without PATH is an error of its own: the default database is never taken.
      {"empty file", "", semPath},
      {"random bytes", std::string("\x8f\x00\xff[\x01\xfe=\x7f\n\x9c", 10), semPath},
      {"no DADOS section", "[SPED]\r\nPASTA=/tmp\r\n", semPath},
      {"PATH to a missing file", "[DADOS]\r\nPATH=Outro/BANCO.FDB\r\n",
       textoDaPasta() + "/Outro/BANCO.FDB"},
      {"PATH empty", "[DADOS]\r\nPATH=\r\n", textoDaPasta() + "/config.ini"},
      {"server not answering", "[DADOS]\r\nPATH=" + servidor + "\r\n", "127.0.0.1"},
      {"config.ini that cannot be read", "", textoDaPasta() + "/config.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config());
    if (std::string(c.name) == "config.ini that cannot be read")
      fs::create_directory(config());
    else
      testsupport::writeFile(config(), c.config);

    const auto ferramenta = primeiroInicio();
    EXPECT_EQ(ferramenta.exitCode, 0) << ferramenta.errors;
    const auto iniciado = inicia();
    EXPECT_EQ(iniciado.exitCode, 1);
    const std::string texto = mensagem(iniciado);
    EXPECT_NE(texto, "") << iniciado.errors;
    EXPECT_NE(texto.find("config.ini"), std::string::npos) << texto;
    EXPECT_NE(texto.find(c.nomeado), std::string::npos) << texto;
    EXPECT_EQ(bancos(pasta_.path()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(pasta_ / "Dados"));
  }
}

TEST_F(ProgramFolder, ASecondStartWhileTheDatabaseIsOpenSaysSo) {
  ASSERT_EQ(primeiroInicio().exitCode, 0);
  app::Database aberto(QStringLiteral("outro programa"));
  const QString caminho = QString::fromStdString((pasta_ / "Dados" / "DADOS.GDB").string());
  aberto.open(app::ConnectionSettings{caminho, QStringLiteral("SYSDBA"), {}});

  const auto iniciado = inicia();
  EXPECT_EQ(iniciado.exitCode, 1);
  EXPECT_EQ(mensagem(iniciado).rfind("Erro: O banco de dados já está aberto por outro programa: " +
                                         caminho.toStdString() + ".\n",
                                     0),
            0u)
      << iniciado.errors;
}

}  // namespace
