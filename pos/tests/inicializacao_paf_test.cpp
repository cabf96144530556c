// The start-up's signed list of program files with the real PAF-ECF object and the component
// module's signer: the wait window, the file, the digest kept for the notes, and the login that
// follows also when the list cannot be made.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/startup/startup.h"
#include "app/startup/startup_data.h"
#include "app/tests/chave_ead_teste.h"
#include "app/tests/database_fixture.h"
#include "pos/funcoes_paf.h"
#include "testsupport/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the real start-up routine over a temporary folder, a fixed clock and a screen that records
// what it is asked, then compares the whole sequence of events. The screen takes its copy of the
// digest and looks for the list at the moment the login is shown, because a look after the run
// could not tell whether they were ready in time. The fixture builds the signer, the PAF object
// and the data modules in that order and releases them in reverse, since the later ones are given
// the earlier ones.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Notes the pause and returns at once, so the tests check its length without spending it.
class EsperaAnotada final : public fiscal::Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) const override { esperas.push_back(duration); }
  // Mutable because sleep() is const in the interface it overrides.
  mutable std::vector<std::chrono::milliseconds> esperas;
};

// The window's side, recorded with the messages shown so far and what the list left when the
// login is shown.
class TelaAnotada final : public app::StartupScreen {
 public:
  // Keeps references to the PAF object and the dialogs, so both must outlive the screen; the path
  // is its own copy.
  TelaAnotada(const pos::TFuncoesPAF& paf, fs::path lista,
              const app::ScriptedDialogService& dialogs)
      : paf_(paf), lista_(std::move(lista)), dialogs_(dialogs) {}
  void mostraEspera(const QString& texto) override { eventos.push_back(q("espera: ") + texto); }
  // The running message count is part of the event text, so a message shown too early changes the
  // expected line.
  void fechaEspera() override { eventos.push_back(q("fecha espera") + mensagens()); }
  std::optional<app::SessaoLogin> executaLogin() override {
    eventos.push_back(q("login") + mensagens());
    md5NoLogin = paf_.gMD5;
    listaNoLogin = fs::exists(lista_);
    // An engaged optional with a default session, which is not the same answer as nullopt.
    return app::SessaoLogin{};
  }
  void mostraStatus(int /*painel*/, const QString& /*texto*/) override {}
  // Recorded so that an unexpected shutdown breaks the exact event lists below.
  void encerraAplicacao() override { eventos.push_back(q("encerra")); }

  std::vector<QString> eventos;
  QString md5NoLogin;
  bool listaNoLogin = false;

 private:
  QString mensagens() const { return q(", mensagens: %1").arg(dialogs_.texts().size()); }

  const pos::TFuncoesPAF& paf_;
  fs::path lista_;
  const app::ScriptedDialogService& dialogs_;
};

class InicializacaoPAF : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    testsupport::writeFile(pasta_ / "emissor-nfe", "o programa\n");
    fs::permissions(pasta_ / "emissor-nfe", fs::perms::owner_all);
    // The key goes into the folder the signer is given; the second test removes it from there to
    // make the signing fail.
    apptest::gravaChaveEAD(pasta_.path());
    fiscal_ = std::make_unique<app::TDmFiscal>(pasta_.path(), dialogs_, relogio_);
    paf_ = pos::TFuncoesPAF::CrieInstancia(pasta_.path(), &database());
    paf_->ConectarEAD(fiscal_->FiscalEAD1);
    paf_->setEspera(espera_);
    torvane_ = std::make_unique<app::TDmTorvane>(database(), dialogs_, pasta_ / "emissor-nfe",
                                                 *paf_, relogio_);
    clientes_ = std::make_unique<app::TDmClientes>(database(), dialogs_, QString(), relogio_);
    dados_ = std::make_unique<app::DataModulesStartup>(*clientes_, *torvane_);
    tela_ = std::make_unique<TelaAnotada>(*paf_, pasta_ / "ArqMD5.txt", dialogs_);
  }
  // Reverse order of SetUp, and before the base class ends, because the modules were given its
  // database.
  void TearDown() override {
    tela_.reset();
    dados_.reset();
    clientes_.reset();
    torvane_.reset();
    paf_.reset();
    fiscal_.reset();
    DatabaseTest::TearDown();
  }

  testsupport::TempDir pasta_;
  fiscal::FixedClock relogio_{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0})};
  EsperaAnotada espera_;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<pos::TFuncoesPAF> paf_;
  std::unique_ptr<app::TDmTorvane> torvane_;
  std::unique_ptr<app::TDmClientes> clientes_;
  std::unique_ptr<app::DataModulesStartup> dados_;
  std::unique_ptr<TelaAnotada> tela_;
};

// The event list is matched whole, so an extra window, message or shutdown would fail it too.
TEST_F(InicializacaoPAF, TheListIsSignedBehindTheWaitWindowAndItsDigestKept) {
  app::ExecutaInicializacao(*dados_, *tela_, dialogs_);
  EXPECT_THAT(tela_->eventos,
              ElementsAre(q("espera: Aguarde... enquanto o sistema é inicializado!"),
                          q("fecha espera, mensagens: 0"), q("login, mensagens: 0")));
  EXPECT_EQ(espera_.esperas,
            std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
  // The digest is worked out a second time by the system's md5sum, whose line starts with 32
  // hexadecimal digits.
  const auto md5sum = testsupport::runCommand({"md5sum", (pasta_ / "ArqMD5.txt").string()});
  ASSERT_EQ(md5sum.exitCode, 0) << md5sum.errors;
  std::string digest = md5sum.output.substr(0, 32);
  // md5sum writes lower case while gMD5 is kept in upper case; the unsigned char keeps toupper
  // within its valid range.
  std::transform(digest.begin(), digest.end(), digest.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_EQ(tela_->md5NoLogin.toStdString(), digest);
  EXPECT_EQ(paf_->ArqTextoMD5.toStdString(), (pasta_ / "ArqMD5.txt").string());
  EXPECT_THAT(testsupport::readFile(pasta_ / "ArqMD5.txt"), HasSubstr("N3emissor-nfe "));
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(InicializacaoPAF, AListThatCannotBeMadeIsShownAndTheLoginFollows) {
  fs::remove(pasta_ / "ChavePrivadaEAD.pem");
  // Emptied first, so that an empty digest at the login speaks for this run.
  paf_->gMD5.clear();
  app::ExecutaInicializacao(*dados_, *tela_, dialogs_);
  // The message comes once the wait window is gone, before the login.
  EXPECT_THAT(tela_->eventos,
              ElementsAre(q("espera: Aguarde... enquanto o sistema é inicializado!"),
                          q("fecha espera, mensagens: 0"), q("login, mensagens: 1")));
  ASSERT_EQ(dialogs_.texts().size(), 1u);
  EXPECT_THAT(dialogs_.texts().front().toStdString(),
              HasSubstr("Chave privada do EAD não encontrada!"));
  EXPECT_EQ(tela_->md5NoLogin, QString());
  // A failed signing leaves no list behind in the folder.
  EXPECT_FALSE(tela_->listaNoLogin);
}

}  // namespace
