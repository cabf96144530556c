// The component module: the start settings of its components (also on DANFEs handed in from
// above), the fiscal-printer handlers over a printer whose clock passes midnight, the paper
// message, the SAT callbacks' bytes and the EAD key file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

// A DANFE layout from above the application layer, as far as the module can tell.
class LayoutNFe final : public fiscal::TFiscalNFeDANFEClass {
 public:
  std::string ClassName() const override { return "LayoutNFe"; }
};
class LayoutNFCe final : public fiscal::TFiscalNFeDANFCEClass {
 public:
  std::string ClassName() const override { return "LayoutNFCe"; }
};

// A fiscal printer whose clock answers the given instants one read after the other.
class ImpressoraDeTeste final : public app::FiscalPrinterClock {
 public:
  explicit ImpressoraDeTeste(std::vector<fiscal::DateTime> leituras)
      : leituras_(std::move(leituras)) {}
  fiscal::DateTime DataHora() override {
    if (leituras_.empty()) throw std::runtime_error("Impressora não responde");
    const fiscal::DateTime agora = leituras_.front();
    if (leituras_.size() > 1) leituras_.erase(leituras_.begin());
    ++lidas;
    return agora;
  }
  int lidas = 0;

 private:
  std::vector<fiscal::DateTime> leituras_;
};

fiscal::DateTime instante(int ano, unsigned mes, unsigned dia, unsigned hora, unsigned minuto,
                          unsigned segundo, unsigned milissegundo = 0) {
  return *fiscal::DateTime::fromParts({ano, mes, dia, hora, minuto, segundo, milissegundo});
}

class DmFiscalTest : public ::testing::Test {
 protected:
  app::ScriptedDialogService dialogs_;
  fiscal::FixedClock clock_{instante(2024, 3, 15, 10, 30, 0)};
  testsupport::TempDir pasta_;
};

TEST_F(DmFiscalTest, TheDanfesGetTheirStartSettingsWhateverTheirClass) {
  struct Esperado {
    double margens[4];  // bottom, top, left, right
  };
  const auto conferir = [](const fiscal::TFiscalDFeDANFeReport& danfe, const Esperado& e) {
    EXPECT_DOUBLE_EQ(danfe.MargemInferior, e.margens[0]);
    EXPECT_DOUBLE_EQ(danfe.MargemSuperior, e.margens[1]);
    EXPECT_DOUBLE_EQ(danfe.MargemEsquerda, e.margens[2]);
    EXPECT_DOUBLE_EQ(danfe.MargemDireita, e.margens[3]);
    EXPECT_EQ(danfe.CasasDecimais().Formato, fiscal::tdetInteger);
    EXPECT_EQ(danfe.CasasDecimais().qCom(), 2);
    EXPECT_EQ(danfe.CasasDecimais().vUnCom(), 2);
    EXPECT_EQ(danfe.CasasDecimais().MaskqCom, ",0.00");
    EXPECT_EQ(danfe.CasasDecimais().MaskvUnCom, ",0.00");
    EXPECT_EQ(danfe.TipoDANFE(), fiscal::tiSemGeracao);
    EXPECT_EQ(danfe.FiscalNFe(), nullptr);
  };
  for (const bool entregues : {false, true}) {
    SCOPED_TRACE(entregues ? "layouts handed in" : "base classes");
    app::TDanfesFiscais danfes;
    std::vector<std::string> fastFiles;
    if (entregues) {
      danfes.FiscalNFeDANFEFR1 = std::make_unique<LayoutNFe>();
      danfes.DefinirFastFileNFe = [&](const std::string& arquivo) { fastFiles.push_back(arquivo); };
      danfes.FiscalNFeDANFCeFortes1 = std::make_unique<LayoutNFCe>();
      danfes.FiscalNFeDANFeESCPOS1 = std::make_unique<LayoutNFCe>();
    }
    app::TDmFiscal dm(pasta_.path(), dialogs_, clock_, std::move(danfes));
    EXPECT_EQ(dm.FiscalNFeDANFEFR1().ClassName(), entregues ? "LayoutNFe" : "TFiscalNFeDANFEClass");
    EXPECT_EQ(dm.FiscalNFeDANFCeFortes1().ClassName(),
              entregues ? "LayoutNFCe" : "TFiscalNFeDANFCEClass");

    conferir(dm.FiscalNFeDANFEFR1(), {{0.8, 0.8, 0.6, 0.51}});
    EXPECT_TRUE(dm.FiscalNFeDANFEFR1().ExibeTotalTributosItem);
    EXPECT_EQ(dm.FiscalNFeDANFEFR1().Sistema, app::kCreditoDANFE);
    conferir(dm.FiscalNFeDANFCeFortes1(), {{0.8, 0.8, 0.2, 0.2}});
    EXPECT_EQ(dm.FiscalNFeDANFCeFortes1().LarguraBobina, 280);
    conferir(dm.FiscalNFeDANFeESCPOS1(), {{0.8, 0.8, 0.6, 0.51}});
    EXPECT_EQ(dm.FiscalNFeDANFeESCPOS1().LarguraBobina, 302);
    EXPECT_EQ(dm.FiscalNFe1.DANFE(), nullptr);

    dm.DefinirFastFileDANFEFR1("modelo.fr3");  // without a layout's setter: nothing to set
    EXPECT_EQ(fastFiles,
              entregues ? std::vector<std::string>{"modelo.fr3"} : std::vector<std::string>{});
  }
}

TEST_F(DmFiscalTest, TheOtherComponentsStartWithTheirSettings) {
  app::TDmFiscal dm(pasta_.path(), dialogs_, clock_);
  fiscal::TConfiguracoesNFe& config = dm.FiscalNFe1.Configuracoes();
  EXPECT_EQ(config.Geral().SSLLib(), fiscal::libNone);
  EXPECT_EQ(config.Geral().SSLCryptLib(), fiscal::cryNone);
  EXPECT_EQ(config.Geral().SSLHttpLib(), fiscal::httpNone);
  EXPECT_EQ(config.Geral().SSLXmlSignLib(), fiscal::xsNone);
  EXPECT_EQ(config.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_EQ(config.Geral().VersaoQRCode, fiscal::veqr000);
  EXPECT_EQ(config.WebServices().UF(), "SP");
  EXPECT_EQ(config.WebServices().AguardarConsultaRet, 0u);
  EXPECT_EQ(config.WebServices().QuebradeLinha, "|");
  EXPECT_EQ(dm.FiscalNFe1.MAIL(), nullptr);

  EXPECT_EQ(dm.DEDeDevi1.Host, "localhost");
  EXPECT_EQ(dm.DEDeDevi1.Port, "25");
  EXPECT_FALSE(dm.DEDeDevi1.SetSSL);
  EXPECT_FALSE(dm.DEDeDevi1.SetTLS);
  EXPECT_EQ(dm.DEDeDevi1.Attempts, 3);
  EXPECT_EQ(dm.DEDeDevi1.CABundle, (pasta_ / "ICP-Brasil.pem").string());

  // GTIN, punctuation ignored.
  dm.FiscalValidador1.setDocumento("400638.133393-1");
  EXPECT_TRUE(dm.FiscalValidador1.Validar()) << dm.FiscalValidador1.MsgErro();
  dm.FiscalValidador1.setDocumento("4006381333932");
  EXPECT_FALSE(dm.FiscalValidador1.Validar());

  EXPECT_FALSE(dm.ImpressoraExiste("Laser"));
  const app::TDmFiscal comImpressoras(pasta_.path(), dialogs_, clock_, {},
                                      [](const std::string& nome) { return nome == "Laser"; });
  EXPECT_TRUE(comImpressoras.ImpressoraExiste("Laser"));
  EXPECT_FALSE(comImpressoras.ImpressoraExiste("Outra"));
}

TEST_F(DmFiscalTest, PrinterHandlersReadTheClockOnceAndKeepOneInstant) {
  using Handler = std::function<void(app::TDmFiscal&)>;
  const QString texto = QStringLiteral("x");
  const struct {
    const char* name;
    Handler handler;
  } cases[] = {
      {"AbreCupom", [&](app::TDmFiscal& d) { d.FiscalECF1DepoisAbreCupom(texto, texto, texto); }},
      {"LeituraX", [](app::TDmFiscal& d) { d.FiscalECF1DepoisLeituraX(); }},
      {"ReducaoZ", [](app::TDmFiscal& d) { d.FiscalECF1DepoisReducaoZ(); }},
      {"AbreRelatorioGerencial",
       [](app::TDmFiscal& d) { d.FiscalECF1DepoisAbreRelatorioGerencial(2); }},
      {"FechaRelatorio", [](app::TDmFiscal& d) { d.FiscalECF1DepoisFechaRelatorio(); }},
      {"FechaCupom", [&](app::TDmFiscal& d) { d.FiscalECF1DepoisFechaCupom(texto, 0); }},
      {"FechaNaoFiscal", [&](app::TDmFiscal& d) { d.FiscalECF1DepoisFechaNaoFiscal(texto, 0); }},
      {"Sangria", [&](app::TDmFiscal& d) { d.FiscalECF1DepoisSangria(10.5, texto, texto, texto); }},
      {"Suprimento",
       [&](app::TDmFiscal& d) { d.FiscalECF1DepoisSuprimento(10.5, texto, texto, texto); }},
  };
  // The clock passes midnight between the first read and a second one.
  const fiscal::DateTime antes = instante(2024, 3, 15, 23, 59, 59, 600);
  const fiscal::DateTime depois = instante(2024, 3, 16, 0, 0, 0, 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::gDataUltimoDocECF = {};
    app::gHoraUltimoDocECF = {};
    ImpressoraDeTeste impressora({antes, depois});
    app::TDmFiscal dm(pasta_.path(), dialogs_, clock_);
    dm.SetFiscalECF1(&impressora);
    c.handler(dm);
    EXPECT_EQ(impressora.lidas, 1);
    EXPECT_EQ(app::gDataUltimoDocECF, *fiscal::DateTime::fromDate(2024, 3, 15));
    EXPECT_EQ(app::gHoraUltimoDocECF, instante(1899, 12, 30, 23, 59, 59));
  }
}

TEST_F(DmFiscalTest, PrinterHandlersPassOnAPrinterThatDoesNotAnswer) {
  app::TDmFiscal dm(pasta_.path(), dialogs_, clock_);
  app::gDataUltimoDocECF = instante(2024, 1, 2, 0, 0, 0);
  // The module's own printer answers only once activated.
  EXPECT_THROW(dm.FiscalECF1DepoisReducaoZ(), app::EFiscalECF);
  dm.SetFiscalECF1(nullptr);
  EXPECT_THROW(dm.FiscalECF1DepoisReducaoZ(), std::logic_error);
  ImpressoraDeTeste semResposta({});
  dm.SetFiscalECF1(&semResposta);
  EXPECT_THROW(dm.FiscalECF1DepoisLeituraX(), std::runtime_error);
  EXPECT_EQ(app::gDataUltimoDocECF, instante(2024, 1, 2, 0, 0, 0));
}

TEST_F(DmFiscalTest, OutOfPaperShowsItsMessageAndTheOtherEventsDoNothing) {
  app::TDmFiscal dm(pasta_.path(), dialogs_, clock_);
  dm.FiscalECF1ErrorSemPapel();
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, QStringLiteral("ECF Sem papel. Verifique!"));
  EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::none);

  bool tratado = false;
  dm.FiscalECF1ErrorFechaNaoFiscal(tratado);
  dm.FiscalECF1ErrorCancelaNaoFiscal(tratado);
  dm.FiscalECF1ErrorFechaRelatorio(tratado);
  EXPECT_FALSE(tratado);
  dm.FiscalECF1MsgAguarde(QStringLiteral("Aguarde"));
  dm.FiscalECF1MsgPoucoPapel();
  EXPECT_EQ(dialogs_.shown().size(), 1u);
}

TEST_F(DmFiscalTest, SatCallbacksAnswerWindows1252Bytes) {
  app::TDmFiscal dm(pasta_.path(), dialogs_, clock_);
  const struct {
    const char* name;
    QString valor;
    std::string bytes;
  } cases[] = {
      {"plain", QStringLiteral("123456789"), "123456789"},
      {"accents", QStringLiteral("Ativação Sé"), "Ativa\xE7\xE3o S\xE9"},
      {"euro and dash", QStringLiteral("€ – ok"), "\x80 \x96 ok"},
      {"empty", QString(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dm.sCodAtivacao = c.valor;
    dm.sSwHAssinatura = c.valor;
    std::string codigo = "antes";
    std::string assinatura = "antes";
    dm.FiscalSAT1GetcodigoDeAtivacao(codigo);
    dm.FiscalSAT1GetsignAC(assinatura);
    EXPECT_EQ(codigo, c.bytes);
    EXPECT_EQ(assinatura, c.bytes);
  }
}

TEST_F(DmFiscalTest, EadKeyComesFromTheFileBesideTheProgram) {
  app::TDmFiscal dm(pasta_.path(), dialogs_, clock_);
  std::string chave = "antes";
  dm.FiscalEAD1GetChavePrivada(chave);
  EXPECT_EQ(chave, "");
  const std::string pem =
      "-----BEGIN RSA PRIVATE KEY-----\r\nMIICXAIBAAKBgQC\r\n-----END RSA PRIVATE KEY-----\r\n";
  testsupport::writeFile(pasta_ / app::kArquivoChaveEAD, pem);
  dm.FiscalEAD1GetChavePrivada(chave);
  EXPECT_EQ(chave, pem);
}

}  // namespace
}  // namespace apptest
