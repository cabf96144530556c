// The fuel station's link to the pump concentrator, against the simulated concentrator on a
// loopback TCP port and on a pseudo-terminal named as a serial port.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/concentrador.h"
#include "app/tests/posto_fixture.h"
#include "testsupport/concentrador_simulado.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

class ConcentradorTest : public PostoTest {
 protected:
  // The station's settings row: TIPO_CBC, PORTA_CBC, IP_CBC and PORTA_IP_CBC.
  void configura(int tipo, int porta, const char* ip, int portaIp) {
    exec("delete from config_posto");
    exec(
        "insert into config_posto (id, porta_cbc, ip_cbc, tipo_cbc, porta_ip_cbc) "
        "values (1, ?, ?, ?, ?)",
        {porta, q(ip), tipo, portaIp});
  }
  void naRede() { configura(1, 0, "127.0.0.1", rede_.porta()); }
  // Our own link with `pasta` as the device folder, waiting `espera` for each answer: by default
  // long enough for the simulated concentrator on a loaded machine (an answer ends the wait).
  void usaLink(const std::filesystem::path& pasta = "/dev",
               std::chrono::milliseconds espera = std::chrono::minutes(1)) {
    posto_->setConcentrador(std::make_unique<app::LinkConcentrator>(pasta, espera));
  }

  testsupport::ConcentradorRede rede_;
};

TEST_F(ConcentradorTest, WithoutAConcentratorNothingIsAskedAndTheReadingIsZero) {
  rede_.responde("01", "0001000,000");
  usaLink();
  for (const bool linha : {false, true}) {
    SCOPED_TRACE(linha ? "TIPO_CBC 0" : "no settings row");
    if (linha) configura(0, 0, "127.0.0.1", rede_.porta());
    EXPECT_FALSE(posto_->ConectaConcentrador());
    EXPECT_EQ(posto_->RetornaEncBicoConcentrador(q("01")), 0);
    posto_->DesconectaConcentrador();
  }
  EXPECT_EQ(rede_.conexoes(), 0);
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(ConcentradorTest, SerialPortThreeIsTheThirdSerialDevice) {
  const testsupport::TempDir dispositivos;
  testsupport::ConcentradorSerial serial(dispositivos.path(), 3);
  serial.responde("02", "0004321,250");
  configura(1, 3, "", 2001);
  usaLink(dispositivos.path());

  EXPECT_DOUBLE_EQ(posto_->RetornaEncBicoConcentrador(q("02")), 4321.25);
  EXPECT_EQ(serial.pedidos(), std::vector<std::string>{"LE L 02"});
  // Port 2 is another device, which does not exist here.
  configura(1, 2, "", 2001);
  EXPECT_FALSE(posto_->ConectaConcentrador());
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(ConcentradorTest, TheNetworkLinkReadsANozzlesTotaliser) {
  rede_.responde("01", "0001002,500");
  naRede();
  usaLink();
  EXPECT_DOUBLE_EQ(posto_->RetornaEncBicoConcentrador(q("01")), 1002.5);
  EXPECT_EQ(rede_.pedidos(), std::vector<std::string>{"LE L 01"});
  EXPECT_EQ(rede_.conexoes(), 1);
  // The link made at the first use is our own (the module was given none).
  posto_->setConcentrador(nullptr);
  EXPECT_DOUBLE_EQ(posto_->RetornaEncBicoConcentrador(q("01")), 1002.5);
  EXPECT_EQ(rede_.conexoes(), 2);
}

TEST_F(ConcentradorTest, AnswersAreReadAsDecimalTexts) {
  const struct {
    const char* nome;
    std::optional<std::string> resposta;
    double leitura;
  } casos[] = {
      {"blanks around, comma", "  009876,543  ", 9876.543},
      {"point", "9876.5", 9876.5},
      {"no separator", "9876", 9876},
      {"twelve decimals", "1234,567890123456", 1234.567890123456},
      {"failure", "FALHA", 0},
      {"failure with blanks", " FALHA ", 0},
      {"no digits", "ERRO", 0},
      {"empty", "", 0},
      {"two separators", "12,345,6", 0},
      {"text around digits", "ENC 1234,5", 0},
  };
  naRede();
  usaLink();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    rede_.responde("03", caso.resposta);
    EXPECT_DOUBLE_EQ(posto_->RetornaEncBicoConcentrador(q("03")), caso.leitura);
  }
  // A nozzle the concentrator does not know is answered "FALHA".
  EXPECT_EQ(posto_->RetornaEncBicoConcentrador(q("09")), 0);
  // No answer in time: a link with a short wait gives up.
  usaLink("/dev", 300ms);
  rede_.responde("03", std::nullopt);
  EXPECT_DOUBLE_EQ(posto_->RetornaEncBicoConcentrador(q("03")), 0);
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(ConcentradorTest, DecimalPlacesCountTheDigitsAfterTheSeparator) {
  const struct {
    const char* texto;
    double divisor;
  } casos[] = {{"9876,543", 1000}, {"9876", 1}, {"1,5", 10}, {"1.", 1}, {"0,0000000001", 1e10}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.texto);
    EXPECT_EQ(app::TDmPosto::RetornaCasasDecimais(q(caso.texto)), caso.divisor);
  }
}

TEST_F(ConcentradorTest, EachReadingClosesThePreviousLinkAndClosingEndsTheLast) {
  rede_.responde("01", "0001000,000");
  rede_.responde("02", "0000500,000");
  naRede();
  usaLink();
  for (int i = 0; i < 4; ++i)
    EXPECT_GT(posto_->RetornaEncBicoConcentrador(q(i % 2 == 0 ? "01" : "02")), 0);
  EXPECT_TRUE(posto_->ConectaConcentrador());
  EXPECT_TRUE(rede_.aguardaConexoes(5, 60s));
  EXPECT_EQ(rede_.conexoes(), 5);
  EXPECT_EQ(rede_.maximoAbertas(), 1);

  // In network mode too, closing ends the link.
  posto_->DesconectaConcentrador();
  EXPECT_TRUE(rede_.aguardaFechadas(60s));
}

// A concentrator whose link cannot be set up or closed.
class ConcentradorQuebrado final : public app::PumpConcentrator {
 public:
  bool InicializaSerial(int) override { throw app::EConcentrador("porta"); }
  bool InicializaSocket(const std::string&, int) override { throw app::EConcentrador("rede"); }
  std::string LeSTEncerrante(const std::string&, const std::string&) override { return "1"; }
  void FechaSerial() override { throw app::EConcentrador("fechamento"); }
  bool Conectado() const override { return false; }
};

TEST_F(ConcentradorTest, OnlyOpeningAndClosingErrorsAreShown) {
  naRede();
  posto_->setConcentrador(std::make_unique<ConcentradorQuebrado>());
  EXPECT_EQ(posto_->RetornaEncBicoConcentrador(q("01")), 0);
  posto_->DesconectaConcentrador();
  EXPECT_THAT(dialogs_.texts(),
              ::testing::ElementsAre(q("Erro ao executar comando de conexão com o concentrador!"),
                                     q("Erro ao executar comando de desconexão com o "
                                       "concentrador!")));
  ASSERT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::warning);

  // A port nobody listens on is a reading of 0 without a message.
  dialogs_ = app::ScriptedDialogService();
  configura(1, 0, "127.0.0.1", 1);
  usaLink();
  EXPECT_EQ(posto_->RetornaEncBicoConcentrador(q("01")), 0);
  EXPECT_TRUE(dialogs_.texts().empty());
}

}  // namespace
}  // namespace apptest
