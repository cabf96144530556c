/*
 * Checks how a folder is found to hold the simulator's files and when such a folder is refused.
 * The first test lays out one temporary folder per table row and compares the names reported with
 * those expected. The second pairs the demonstration's mark with the presence of those files and
 * checks whether an exception is thrown and what it tells the user. The certificates the first
 * test writes are made by openssl on first use and then shared, as text, for the rest of the
 * process.
 */
#include "fiscal/dfe/pasta_do_simulador.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// An authority named as the simulator names its own, and a server certificate it issued, made by
// the openssl command as the simulator makes them.
struct CertificadosDoSimulador {
  // autoridade and servidor hold PEM text, not paths. When a command fails both stay empty and
  // erro takes that command's error output.
  std::string autoridade, servidor, erro;
};
// The folder is declared before the certificates because their initialiser writes into it. Both
// are static, so openssl runs once however often this is called.
const CertificadosDoSimulador& certificadosDoSimulador() {
  static const testsupport::TempDir pasta;
  static const CertificadosDoSimulador certificados = [] {
    const auto d = [](const char* nome) { return (pasta / nome).string(); };
    // The order matters: the second command signs the server certificate with the ca.pem and
    // ca.key that the first one writes.
    const std::vector<std::string> comandos[] = {
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d("ca.key"), "-out",
         d("ca.pem"), "-days", "30", "-subj",
         std::string("/C=BR/O=Simulador/CN=") + kAutoridadeDoSimulador, "-addext",
         "basicConstraints=critical,CA:TRUE"},
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d("servidor.key"),
         "-out", d("servidor.pem"), "-days", "30", "-subj", "/CN=127.0.0.1", "-CA", d("ca.pem"),
         "-CAkey", d("ca.key")},
    };
    // Stops at the first failure, so the server certificate is not attempted without its
    // authority.
    for (const auto& comando : comandos) {
      const testsupport::CommandResult r = testsupport::runCommand(comando, {}, 60);
      if (r.exitCode != 0) return CertificadosDoSimulador{{}, {}, r.errors};
    }
    return CertificadosDoSimulador{
        testsupport::readFile(pasta / "ca.pem"), testsupport::readFile(pasta / "servidor.pem"), {}};
  }();
  return certificados;
}

TEST(PastaDoSimulador, NamesWhatSendsToThisMachineOrTrustsTheSimulator) {
  // Checked before the table is built: an empty certificate text would mean "write no file" there,
  // and the rows about the simulator's certificates would no longer test them.
  ASSERT_EQ(certificadosDoSimulador().erro, "");
  ASSERT_EQ(dfetest::certificates().error, "");
  const std::string cadeia = testsupport::readFile(dfetest::certificates().caPem);
  const std::string& simulador = certificadosDoSimulador().autoridade;
  const char* sefaz =
      "[NFe_SP_H]\nNfeStatusServico_4.00=https://homologacao.nfe.fazenda.sp.gov.br/ws/"
      "nfestatusservico4.asmx\n";
  const struct {
    const char* caso;
    std::string tabela;  // FiscalNFeServicos.ini; empty: none
    std::string pem;     // ICP-Brasil.pem; empty: none
    bool pastaDoSimulador;
    // Expected names in the order they must be returned; the folder is listed with its closing
    // slash, "simulador/".
    std::vector<std::string> arquivos;
  } casos[] = {
      {"an empty folder", "", "", false, {}},
      {"the authority's addresses and the ICP-Brasil chain", sefaz, cadeia, false, {}},
      {"127.0.0.1 with a port",
       "[NFe_SP_H]\nNfeStatusServico_4.00=https://127.0.0.1:44123/NFeStatusServico4\n",
       "",
       false,
       {"FiscalNFeServicos.ini"}},
      {"another address of the 127 network, after spaces",
       std::string(sefaz) + "NFeAutorizacao_4.00=  https://127.3.2.1/ws\n",
       "",
       false,
       {"FiscalNFeServicos.ini"}},
      {"localhost in capitals over http",
       "[NFe_SP_P]\nNfeConsulta_4.00=HTTP://LocalHost/ws\n",
       "",
       false,
       {"FiscalNFeServicos.ini"}},
      {"IPv6 loopback",
       "[NFe_SP_P]\nNfeConsulta_4.00=https://[::1]:8443/ws\n",
       "",
       false,
       {"FiscalNFeServicos.ini"}},
      {"a name that only starts like the 127 network",
       "[NFe_SP_P]\nNfeConsulta_4.00=https://127.0.0.1.sefaz.example/ws\n",
       "",
       false,
       {}},
      {"this machine after the host",
       "[NFe_SP_P]\nNfeConsulta_4.00=https://nfe.sp.example/ws?"
       "volta=https://127.0.0.1/\n",
       "",
       false,
       {}},
      {"a line commented out",
       std::string(sefaz) + ";NfeConsulta_4.00=https://127.0.0.1/ws\n",
       "",
       false,
       {}},
      {"the simulator's authority", "", simulador, false, {"ICP-Brasil.pem"}},
      {"the chain with the simulator's authority after it",
       "",
       cadeia + simulador,
       false,
       {"ICP-Brasil.pem"}},
      {"a certificate the simulator issued",
       "",
       certificadosDoSimulador().servidor,
       false,
       {"ICP-Brasil.pem"}},
      {"text that is no certificate", "", "não é um certificado\n", false, {}},
      {"the simulator's folder alone", "", "", true, {"simulador/"}},
      {"everything the simulator writes",
       "[NFe_SP_H]\nNfeStatusServico_4.00=https://127.0.0.1:44123/NFeStatusServico4\n",
       simulador,
       true,
       {"FiscalNFeServicos.ini", "ICP-Brasil.pem", "simulador/"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // A new folder for each row, so that no file of an earlier row can be reported in a later one.
    const testsupport::TempDir pasta;
    if (!c.tabela.empty()) testsupport::writeFile(pasta / "FiscalNFeServicos.ini", c.tabela);
    if (!c.pem.empty()) testsupport::writeFile(pasta / "ICP-Brasil.pem", c.pem);
    // Left empty: the folder's existence alone is enough to be named.
    if (c.pastaDoSimulador) fs::create_directories(pasta / "simulador");
    EXPECT_THAT(ArquivosDoSimulador(pasta.path()), ElementsAreArray(c.arquivos));
  }
}

// Only the demonstration's folder may send to the simulator; any other folder holding its files is
// refused with each file named and the demonstration's road.
TEST(PastaDoSimulador, OnlyTheDemonstrationsFolderMayHoldTheSimulatorsFiles) {
  // The four rows are every combination of mark and files; only files without the mark lead to
  // refusal.
  const struct {
    const char* caso;
    bool marcada;
    bool arquivos;
    bool recusada;
  } casos[] = {
      {"a real folder without them", false, false, false},
      {"a real folder with them", false, true, true},
      {"the demonstration's folder with them", true, true, false},
      {"the demonstration's folder before the simulator's first start", true, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const testsupport::TempDir pasta;
    if (c.marcada) MarcaPastaDaDemonstracao(pasta.path());
    // Asked before any file is written, so the answer can come from the mark alone; unmarked rows
    // check that it is false.
    EXPECT_EQ(EPastaDaDemonstracao(pasta.path()), c.marcada);
    if (c.arquivos) {
      testsupport::writeFile(pasta / "FiscalNFeServicos.ini",
                             "[NFe_SP_H]\nNfeStatusServico_4.00=https://127.0.0.1:4443/ws\n");
      fs::create_directories(pasta / "simulador");
    }
    if (c.recusada) {
      // The paths are matched as one piece of text, which fixes their order, the comma between
      // them and the full path of each. No ICP-Brasil.pem is written here, so only the table and
      // the folder appear.
      EXPECT_THAT([&] { RecusaPastaComOSimulador(pasta.path()); },
                  ThrowsMessage<EPastaComOSimulador>(
                      AllOf(HasSubstr("Nada foi enviado"),
                            HasSubstr("Apague " + (pasta / "FiscalNFeServicos.ini").string() +
                                      ", " + (pasta / "simulador/").string() + " e tente de novo"),
                            HasSubstr("./run.sh --demonstracao"))));
    } else {
      EXPECT_NO_THROW(RecusaPastaComOSimulador(pasta.path()));
    }
  }
}

}  // namespace
}  // namespace fiscal
