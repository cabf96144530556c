// emissor-emissao and the signed list of the program folder's files: made when a note is made,
// and by no command that makes none, however large the program files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/dm_torvane_fixture.h"
#include "app/tests/emissao_fixture.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

namespace fs = std::filesystem;
using fiscal::testing::AuthoritySimulator;
using ::testing::HasSubstr;

// Runs the emissor-emissao tool as a separate process on a temporary program folder and checks
// when ArqMD5.txt appears there. SetUp joins the three things the tool needs: the folder, the test
// database that config.ini points to, and a local authority simulator. The test then drives
// everything through roda, first with commands that must leave the list absent, then with validar,
// so the order of the runs matters.
class EmissorEmissaoListaTest : public apptest::DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    // Stops here if the test certificates could not be made, because the simulator is built from
    // their CA on the next line.
    ASSERT_EQ(dfetest::certificates().error, "");
    simulador_ = std::make_unique<AuthoritySimulator>(dfetest::certificates().caPem.string());
    apptest::preparaPastaPrograma(pasta_.path(), fiscal::testing::testPki().caFile,
                                  simulador_->servicesTable("NFe_SP_P"));
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    apptest::insereEmpresaEClientes(database());
    apptest::ConfiguracaoDeTeste configuracao;
    configuracao.pastaArquivos = pasta_ / "Docs";
    configuracao.ambiente = 0;
    apptest::configuraEmissao(database(), configuracao);
    // A program file of the folder.
    testsupport::writeFile(pasta_ / "emissor-nfe", "o programa\n");
    fs::permissions(pasta_ / "emissor-nfe", fs::perms::owner_all);
  }

  testsupport::CommandResult roda(std::vector<std::string> argumentos) {
    // The folder and user options go in front, so callers pass just the command and its arguments.
    argumentos.insert(argumentos.begin(), {EMISSOR_EMISSAO_TOOL, "--pasta", pasta_.path().string(),
                                           "--usuario", "MARIA"});
    return runTool(argumentos, testsupport::kToolTimeOutSeconds);
  }

  testsupport::TempDir pasta_;
  std::unique_ptr<AuthoritySimulator> simulador_;
};

// The commands that make no note neither read the program files nor write their list; the
// first note made writes it, and its digest opens the note's complementary information.
TEST_F(EmissorEmissaoListaTest, OnlyACommandThatMakesANoteMakesTheList) {
  apptest::inserePedido(database(), 1);
  const fs::path lista = pasta_ / "ArqMD5.txt";
  const std::vector<std::vector<std::string>> semNota = {
      {"status"},       {"localizar", "01/03/2024", "31/03/2024"},
      {"numero", "55"}, {"consultar", "1"},
      {"contingencia"},
  };
  for (const auto& comando : semNota) {
    SCOPED_TRACE(comando.front());
    const auto resultado = roda(comando);
    // Exit 1 is accepted: consulting order 1 before its validation is a refusal, yet the command
    // did run. Exit 2 would mean a usage or system failure, making the missing list prove nothing.
    EXPECT_NE(resultado.exitCode, 2) << resultado.output << resultado.errors;
    EXPECT_FALSE(fs::exists(lista)) << resultado.output;
  }

  const auto validada = roda({"validar", "1"});
  ASSERT_EQ(validada.exitCode, 0) << validada.output << validada.errors;
  ASSERT_TRUE(fs::exists(lista));
  EXPECT_THAT(testsupport::readFile(lista), HasSubstr("N3emissor-nfe "));
  const auto md5sum = testsupport::runCommand({"md5sum", lista.string()});
  ASSERT_EQ(md5sum.exitCode, 0) << md5sum.errors;
  std::string digest = md5sum.output.substr(0, 32);
  // md5sum prints lower-case hex while the note carries upper case. The unsigned char cast keeps
  // toupper within its defined range.
  for (char& c : digest)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string arquivo = [&] {
    const std::size_t inicio = validada.output.find("arquivo=");
    // The 8 is the length of "arquivo=". With "arquivo=/a/b.xml" at position 0 and the newline at
    // 16, the length is 16 - 0 - 8 = 8, giving "/a/b.xml".
    return validada.output.substr(inicio + 8, validada.output.find('\n', inicio) - inicio - 8);
  }();
  EXPECT_THAT(testsupport::readFile(arquivo), HasSubstr("<infCpl>MD-5: " + digest));
}

}  // namespace
