// The company's NF-e configuration put into the component module: every configured column
// against its target, the refused environment, the DANFE of each model, the folders beside the
// program, a second run, and the certificate chosen by its serial number signing a note and
// calling the local tax-authority simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QVariant>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/tests/dm_torvane_fixture.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

using Colunas = std::vector<std::pair<const char*, QVariant>>;
using Acao = std::function<void(app::TDmFiscal&)>;

// Decodes the literal as UTF-8, so accented values reach the database intact. A plain QVariant()
// in the tables binds NULL instead, which is a different case from a blank text.
QVariant txt(const char* value) {
  return QString::fromUtf8(value);
}

// The configuration columns read here, at neutral values.
const Colunas kBase = {
    {"NFE_WS_AMBIENTE", 1},
    {"WSAJAGUARDACONSULTA", 0},
    {"WSINTERTENTATIVAS", 0},
    {"WSNUMTENTAIVAS", 0},
    {"WSTIMEOUT", 0},
    {"NFE_VERSAODF", 3},
    {"NFE_TOKEN", QVariant()},
    {"NFE_IDTOKEN", QVariant()},
    {"NFE_FORMA_EMISS", 1},
    {"NFE_WS_UF", txt("SP")},
    {"NFE_WS_UF_AUX", QVariant()},
    {"NFE_USAR_AUX_NFCE", txt("N")},
    {"NFE_WS_HOST", QVariant()},
    {"NFE_WS_PORTA", QVariant()},
    {"NFE_WS_USUARIO", QVariant()},
    {"NFE_WS_SENHA", QVariant()},
    {"NFE_SALVAR_ARQ", txt("F")},
    {"SALVARWS", txt("N")},
    {"AJUSTARAUT", txt("N")},
    {"ATUALIZARXML", txt("N")},
    {"EXIBEERROSCHEMA", txt("N")},
    {"RETIRARACENTOS", txt("N")},
    {"NFE_WS_VISUALIZAR", txt("N")},
    {"NFE_PATH_ARQUIVO", QVariant()},
    {"NFE_SCHEMAS", QVariant()},
    {"NFE_DANFE_PREVIEW", txt("N")},
    {"NFE_PATH_LOGOMARCA", QVariant()},
    {"SSLTYPE", 0},
    {"SSLLIB", 0},
    {"CRYPTLIB", 0},
    {"HTTPLIB", 0},
    {"XMLSIGNLIB", 0},
    {"NFE_SERIE_CERTF", QVariant()},
    {"NFE_SENHA_CERTF", QVariant()},
    {"NFE_PATH_CERTF", QVariant()},
};

// DANFE layouts as they come from above the application layer, recording their template.
class LayoutNFe final : public fiscal::TFiscalNFeDANFEClass {
 public:
  std::string ClassName() const override { return "LayoutNFe"; }
  // Filled through the DefinirFastFileNFe callback that novoModulo installs. It stays empty until
  // the application picks a template, which is how the model 65 case shows that the NF-e layout
  // was not touched.
  std::string FastFile;
};
// Fills both NFC-e places of the module, Fortes and ESC/POS, as two separate objects, so a test
// can tell which one was linked.
class LayoutNFCe final : public fiscal::TFiscalNFeDANFCEClass {
 public:
  std::string ClassName() const override { return "LayoutNFCe"; }
};

// Each test writes columns to the database, registers a new module with dm_, loads the company and
// applies the configuration, then reads the settings back from the component. The database,
// dialogs and dm_ last for the whole test, while modules are replaced; that is why aplica resets
// the columns on every call.
class AtualizaConfigFiscalTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the folder made next lies inside its appFolder_.
    DmTorvaneTest::SetUp();
    // With this folder present, applying the configuration does not raise the missing-schemas
    // warning, so the dialog list stays free for the test that looks for it.
    fs::create_directory(appFolder_.path() / "Schemas");
    create();
  }

  fs::path pasta() const { return appFolder_.path(); }
  // A slash at the end of `nome` is kept, so "NFeDownload/" and "NFe" give expected values with
  // and without the final separator.
  std::string naPasta(const std::string& nome) const { return (pasta() / nome).string(); }

  // Overlays columns on company 1's row and leaves the others as they were, so a later call wins
  // over an earlier one. The row must already exist, since an update that matches nothing changes
  // nothing.
  void configura(const Colunas& colunas) {
    for (const auto& [coluna, valor] : colunas) {
      // A column name cannot be a bound parameter, so it is put into the statement text; the value
      // is bound and keeps its type or NULL.
      database().execute(QStringLiteral("update config set %1 = ? where id_empresa = 1")
                             .arg(QLatin1String(coluna)),
                         {valor});
    }
  }

  // A new component module whose printers are `impressoras`.
  std::unique_ptr<app::TDmFiscal> novoModulo(const std::vector<std::string>& impressoras = {}) {
    app::TDanfesFiscais danfes;
    auto nfe = std::make_unique<LayoutNFe>();
    // Taken before the move, because `nfe` is null afterwards and the callback still needs to
    // reach the layout.
    LayoutNFe* layout = nfe.get();
    danfes.FiscalNFeDANFEFR1 = std::move(nfe);
    // The captured pointer does not own the layout. It stays valid because the layout is handed
    // over in the same `danfes` and lives on in the module.
    danfes.DefinirFastFileNFe = [layout](const std::string& arquivo) {
      layout->FastFile = arquivo;
    };
    danfes.FiscalNFeDANFCeFortes1 = std::make_unique<LayoutNFCe>();
    danfes.FiscalNFeDANFeESCPOS1 = std::make_unique<LayoutNFCe>();
    auto modulo = std::make_unique<app::TDmFiscal>(
        pasta(), dialogs_, clock_, std::move(danfes), [impressoras](const std::string& nome) {
          // Replaces the system's printer lookup with an exact match in the given list. With the
          // default empty list no printer exists, whatever the machine running the test has
          // installed.
          return std::find(impressoras.begin(), impressoras.end(), nome) != impressoras.end();
        });
    // AtualizaConfigFiscal takes no module argument and works on the one registered here, so the
    // caller must keep the returned pointer alive until the last dm_ call that uses it.
    dm_->setFiscal(*modulo);
    return modulo;
  }

  // The neutral configuration with `colunas` on top, loaded after login and applied to a new
  // module (after `antes`) for `modelo`.
  std::unique_ptr<app::TDmFiscal> aplica(const Colunas& colunas, int modelo = 0,
                                         const Acao& antes = {}) {
    // The neutral values go in first, which wipes what an earlier case in the same test left in
    // the row; swapping these two calls would erase the case's own columns.
    configura(kBase);
    configura(colunas);
    auto modulo = novoModulo();
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_TRUE(dm_->Dados_Empresa(1));
    // Reads the row again after the updates above; the apply step then works from the loaded
    // company.
    dm_->CarregaDadosEmpresa();
    // Runs between loading and applying, so a preset value in the module is either overwritten or
    // seen to survive. Without it, a setting that was never written could pass for one that was
    // set to its default.
    if (antes) antes(*modulo);
    dm_->AtualizaConfigFiscal(1, modelo);
    return modulo;
  }

  // These four shortcuts return references into the module itself, so they show its live settings
  // and must not outlive it.
  static fiscal::TGeralConfNFe& geral(app::TDmFiscal& m) {
    return m.FiscalNFe1.Configuracoes().Geral();
  }
  static fiscal::TWebServicesConf& ws(app::TDmFiscal& m) {
    return m.FiscalNFe1.Configuracoes().WebServices();
  }
  static fiscal::TArquivosConfNFe& arquivos(app::TDmFiscal& m) {
    return m.FiscalNFe1.Configuracoes().Arquivos();
  }
  static fiscal::TCertificadosConf& certificados(app::TDmFiscal& m) {
    return m.FiscalNFe1.Configuracoes().Certificados();
  }
};

// Table-driven: every row gets its own module and a reset database row, so rows neither depend on
// their order nor see each other's settings. A failing check is reported under the row's name.
TEST_F(AtualizaConfigFiscalTest, EachConfiguredColumnReachesItsTarget) {
  // The file only has to exist for its path to be accepted; the row that uses it checks the path
  // and never opens a certificate.
  const std::string pfx = naPasta("empresa.pfx");
  testsupport::writeFile(pfx, "PKCS#12");
  // `modelo` is the argument passed to AtualizaConfigFiscal: 0 selects model 55 and 1 selects
  // model 65. `conferir` runs after the configuration was applied.
  struct Linha {
    std::string nome;
    Colunas colunas;
    int modelo;
    Acao conferir;
    // Empty unless a row needs a preset; aplica tests it before calling.
    Acao antes = {};
  };
  // Not const, because the waits, layouts and emission types are appended further down from their
  // own tables.
  std::vector<Linha> linhas = {
      {"environment 0: production",
       {{"NFE_WS_AMBIENTE", 0}},
       0,
       [](app::TDmFiscal& m) { EXPECT_EQ(ws(m).Ambiente, fiscal::taProducao); }},
      {"environment 1: homologation",
       {{"NFE_WS_AMBIENTE", 1}},
       0,
       [](app::TDmFiscal& m) { EXPECT_EQ(ws(m).Ambiente, fiscal::taHomologacao); }},
      {"time-out and retries",
       {{"WSTIMEOUT", 7000}, {"WSNUMTENTAIVAS", 3}},
       0,
       [](app::TDmFiscal& m) {
         EXPECT_EQ(ws(m).TimeOut(), 7000);
         // The time-out is held in two places, the web-service settings and the SSL object that
         // does the calls, and both must agree.
         EXPECT_EQ(m.FiscalNFe1.SSL().TimeOut, 7000);
         EXPECT_EQ(ws(m).Tentativas(), 3);
       }},
      {"negative time-out, no retries",
       {{"WSTIMEOUT", -1}, {"WSNUMTENTAIVAS", 0}},
       0,
       [](app::TDmFiscal& m) {
         // A negative time-out is raised to 0, and 0 retries becomes 5, so neither value is stored
         // as configured.
         EXPECT_EQ(ws(m).TimeOut(), 0);
         EXPECT_EQ(ws(m).Tentativas(), 5);
       }},
      {"layout 4 keeps the version",
       {{"NFE_VERSAODF", 4}},
       0,
       [](app::TDmFiscal& m) { EXPECT_EQ(geral(m).VersaoDF, fiscal::ve310); },
       [](app::TDmFiscal& m) { geral(m).VersaoDF = fiscal::ve310; }},
      {"empty token leaves the CSC",
       {{"NFE_TOKEN", txt("")}, {"NFE_IDTOKEN", txt("7")}},
       0,
       [](app::TDmFiscal& m) {
         // With no token the identifier is ignored as well: the configured 7 does not appear, and
         // the preset 1 reads back padded to six digits as 000001.
         EXPECT_EQ(geral(m).IdCSC(), "000001");
         EXPECT_EQ(geral(m).CSC(), "ANTIGO");
       },
       [](app::TDmFiscal& m) {
         geral(m).SetIdCSC("1");
         geral(m).SetCSC("ANTIGO");
       }},
      {"token and its identifier",
       {{"NFE_TOKEN", txt(" ABC123 ")}, {"NFE_IDTOKEN", txt("2")}},
       0,
       [](app::TDmFiscal& m) {
         // The identifier 2 is padded to 000002, and the blanks around the token are trimmed away.
         EXPECT_EQ(geral(m).IdCSC(), "000002");
         EXPECT_EQ(geral(m).CSC(), "ABC123");
       }},
      {"NF-e: main state, model 55",
       {{"NFE_WS_UF", txt("MG")}, {"NFE_WS_UF_AUX", txt("RS")}, {"NFE_USAR_AUX_NFCE", txt("S")}},
       0,
       [](app::TDmFiscal& m) {
         // The auxiliary state is switched on in this row too, but it applies to NFC-e only, so
         // model 55 keeps MG.
         EXPECT_EQ(ws(m).UF(), "MG");
         EXPECT_EQ(geral(m).ModeloDF(), fiscal::moNFe);
       }},
      {"NFC-e with the auxiliary state",
       {{"NFE_WS_UF", txt("MG")}, {"NFE_WS_UF_AUX", txt("RS")}, {"NFE_USAR_AUX_NFCE", txt("S")}},
       1,
       [](app::TDmFiscal& m) {
         // The auxiliary state needs both model 65 and an upper-case S in NFE_USAR_AUX_NFCE. The
         // next row has a lower-case s and stays with MG.
         EXPECT_EQ(ws(m).UF(), "RS");
         EXPECT_EQ(geral(m).ModeloDF(), fiscal::moNFCe);
       }},
      {"NFC-e, auxiliary state not on",
       {{"NFE_WS_UF", txt("MG")}, {"NFE_WS_UF_AUX", txt("RS")}, {"NFE_USAR_AUX_NFCE", txt("s")}},
       1,
       [](app::TDmFiscal& m) { EXPECT_EQ(ws(m).UF(), "MG"); }},
      {"proxy",
       {{"NFE_WS_HOST", txt("proxy.local")},
        {"NFE_WS_PORTA", txt("3128")},
        {"NFE_WS_USUARIO", txt("operador")},
        {"NFE_WS_SENHA", txt("senha-proxy")}},
       0,
       [](app::TDmFiscal& m) {
         EXPECT_EQ(ws(m).ProxyHost(), "proxy.local");
         EXPECT_EQ(ws(m).ProxyPort(), "3128");
         EXPECT_EQ(ws(m).ProxyUser(), "operador");
         EXPECT_EQ(ws(m).ProxyPass(), "senha-proxy");
         // The proxy must reach the SSL object as well, not just the web-service settings.
         EXPECT_EQ(m.FiscalNFe1.SSL().ProxyHost, "proxy.local");
       }},
      {"flags on",
       {{"NFE_SALVAR_ARQ", txt("T")},
        {"SALVARWS", txt("S")},
        {"AJUSTARAUT", txt("S")},
        {"ATUALIZARXML", txt("S")},
        {"EXIBEERROSCHEMA", txt("S")},
        {"RETIRARACENTOS", txt("S")},
        {"NFE_WS_VISUALIZAR", txt("S")}},
       0,
       [](app::TDmFiscal& m) {
         // NFE_SALVAR_ARQ is the odd one out: it is switched on by T, while the other flags here
         // need S.
         EXPECT_TRUE(geral(m).Salvar);
         EXPECT_TRUE(ws(m).Salvar);
         EXPECT_TRUE(ws(m).AjustaAguardaConsultaRet);
         EXPECT_TRUE(geral(m).AtualizarXMLCancelado);
         EXPECT_TRUE(geral(m).ExibirErroSchema);
         EXPECT_TRUE(geral(m).RetirarAcentos);
         EXPECT_TRUE(ws(m).Visualizar);
       }},
      {"flags off: only T saves files, only S is on",
       {{"NFE_SALVAR_ARQ", txt("S")},
        {"SALVARWS", txt("T")},
        {"AJUSTARAUT", txt("s")},
        {"ATUALIZARXML", QVariant()},
        {"EXIBEERROSCHEMA", txt("N")},
        {"RETIRARACENTOS", txt(" ")},
        {"NFE_WS_VISUALIZAR", txt("N")}},
       0,
       [](app::TDmFiscal& m) {
         // The letters are swapped on purpose: S where T is expected, T where S is expected, then
         // a lower-case s, NULL, N and a blank. None of them may switch a flag on.
         EXPECT_FALSE(geral(m).Salvar);
         EXPECT_FALSE(ws(m).Salvar);
         EXPECT_FALSE(ws(m).AjustaAguardaConsultaRet);
         EXPECT_FALSE(geral(m).AtualizarXMLCancelado);
         EXPECT_FALSE(geral(m).ExibirErroSchema);
         EXPECT_FALSE(geral(m).RetirarAcentos);
         EXPECT_FALSE(ws(m).Visualizar);
       }},
      {"paths, file settings, alert format and QR-code version",
       {{"NFE_PATH_ARQUIVO", txt("/dados/nfe/Docs")}, {"NFE_SCHEMAS", txt("/dados/nfe/Schemas")}},
       0,
       [this](app::TDmFiscal& m) {
         fiscal::TArquivosConfNFe& a = arquivos(m);
         // The accessors add a final slash to the configured path, while PathNFe, PathInu and
         // PathEvento below hold the folder without one.
         EXPECT_EQ(a.PathSalvar(), "/dados/nfe/Docs/");
         EXPECT_EQ(a.PathSchemas(), "/dados/nfe/Schemas/");
         // Notes, voided numbers and events share one folder beside the program, independent of
         // the configured NFE_PATH_ARQUIVO.
         EXPECT_EQ(a.PathNFe, naPasta("NFe"));
         EXPECT_EQ(a.PathInu, naPasta("NFe"));
         EXPECT_EQ(a.PathEvento, naPasta("NFe"));
         EXPECT_EQ(a.DownloadNFe.PathDownload, naPasta("NFeDownload/"));
         EXPECT_TRUE(a.Salvar);
         EXPECT_TRUE(a.SepararPorMes());
         EXPECT_FALSE(a.AdicionarLiteral);
         EXPECT_TRUE(a.EmissaoPathNFe);
         EXPECT_TRUE(a.SalvarEvento);
         EXPECT_FALSE(a.SepararPorCNPJ);
         EXPECT_TRUE(a.SepararPorModelo);
         EXPECT_EQ(geral(m).FormatoAlerta(), "Campo:%DESCRICAO% - %MSG%");
         EXPECT_EQ(geral(m).VersaoQRCode, fiscal::veqr200);
       }},
      {"TLS 1.2 and the OpenSSL preset",
       {{"SSLTYPE", 5}, {"SSLLIB", 1}, {"CRYPTLIB", 1}, {"HTTPLIB", 3}, {"XMLSIGNLIB", 4}},
       0,
       [](app::TDmFiscal& m) {
         // The column is an index into the enumeration: 5 gives TLS 1.2, and 0 in the next row
         // gives LT_all.
         EXPECT_EQ(m.FiscalNFe1.SSL().SSLType, fiscal::LT_TLSv1_2);
         EXPECT_EQ(geral(m).SSLLib(), fiscal::libOpenSSL);
         // Read from the SSL object rather than from the general settings, to show that the
         // choices were passed on to the part that uses them.
         EXPECT_EQ(m.FiscalNFe1.SSL().SSLCryptLib(), fiscal::cryOpenSSL);
         EXPECT_EQ(m.FiscalNFe1.SSL().SSLHttpLib(), fiscal::httpOpenSSL);
         EXPECT_EQ(m.FiscalNFe1.SSL().SSLXmlSignLib(), fiscal::xsLibXml2);
       }},
      {"the three choices override the preset",
       {{"SSLTYPE", 0}, {"SSLLIB", 1}, {"CRYPTLIB", 3}, {"HTTPLIB", 2}, {"XMLSIGNLIB", 2}},
       0,
       [](app::TDmFiscal& m) {
         EXPECT_EQ(m.FiscalNFe1.SSL().SSLType, fiscal::LT_all);
         // SSLLIB 1 alone would set the OpenSSL preset, so these results also fix the order: the
         // preset first, then the three single choices over it.
         EXPECT_EQ(geral(m).SSLCryptLib(), fiscal::cryWinCrypt);
         EXPECT_EQ(geral(m).SSLHttpLib(), fiscal::httpWinHttp);
         EXPECT_EQ(geral(m).SSLXmlSignLib(), fiscal::xsMsXml);
         // The setting reads back as WinCrypt, yet the class doing the work is the OpenSSL store.
         EXPECT_EQ(m.FiscalNFe1.SSL().SSLCryptClass().ClassName(), "TDFeOpenSSLStore");
       }},
      {"xmlsec is signed by our signer",
       {{"XMLSIGNLIB", 1}},
       0,
       [](app::TDmFiscal& m) { EXPECT_EQ(geral(m).SSLXmlSignLib(), fiscal::xsLibXml2); }},
      {"indexes outside their enumeration",
       {{"SSLTYPE", 7}, {"SSLLIB", 6}, {"CRYPTLIB", -1}, {"HTTPLIB", 5}, {"XMLSIGNLIB", 9}},
       0,
       [](app::TDmFiscal& m) {
         // Values below or above the enumeration fall back to LT_all or to the "none" member
         // instead of being cast blindly. SSLLIB starts as libOpenSSL here, so libNone proves that
         // the bad index was written over it.
         EXPECT_EQ(m.FiscalNFe1.SSL().SSLType, fiscal::LT_all);
         EXPECT_EQ(geral(m).SSLLib(), fiscal::libNone);
         EXPECT_EQ(geral(m).SSLCryptLib(), fiscal::cryNone);
         EXPECT_EQ(geral(m).SSLHttpLib(), fiscal::httpNone);
         EXPECT_EQ(geral(m).SSLXmlSignLib(), fiscal::xsNone);
       },
       [](app::TDmFiscal& m) { geral(m).SetSSLLib(fiscal::libOpenSSL); }},
      {"certificate from the store by serial, with its password",
       {{"NFE_SERIE_CERTF", txt(" 1a2b 3c ")},
        {"NFE_SENHA_CERTF", txt("segredo")},
        {"NFE_PATH_CERTF", txt("/nao/existe.pfx")}},
       0,
       [this](app::TDmFiscal& m) {
         // Blanks are removed, inside as well as around, and letters are raised to upper case: "
         // 1a2b 3c " becomes 1A2B3C.
         EXPECT_EQ(certificados(m).NumeroSerie(), "1A2B3C");
         EXPECT_EQ(certificados(m).Senha(), "segredo");
         // The configured file does not exist, so its path is dropped and the serial number alone
         // selects the certificate.
         EXPECT_EQ(certificados(m).ArquivoPFX(), "");
         EXPECT_EQ(m.FiscalNFe1.SSL().Senha(), "segredo");
         EXPECT_EQ(m.FiscalNFe1.SSL().PastaCertificados, naPasta("Certificados"));
       }},
      {"certificate file that exists",
       {{"NFE_PATH_CERTF", QString::fromStdString(pfx)}},
       0,
       [pfx](app::TDmFiscal& m) { EXPECT_EQ(certificados(m).ArquivoPFX(), pfx); }},
  };
  // Waits configured in seconds below 1000, in milliseconds from 1000 on.
  const struct {
    int configurado;
    // Below 1000 the value is multiplied by 1000, so 5 gives 5000 and 999 gives 999000, while 1000
    // and 1500 are taken as they are. The negative -4 becomes 0, which matters because the target
    // is unsigned.
    unsigned espera;
    unsigned intervalo;  // never below 1000 ms
  } esperas[] = {{0, 0, 1000},       {5, 5000, 5000},    {999, 999000, 999000},
                 {1000, 1000, 1000}, {1500, 1500, 1500}, {-4, 0, 1000}};
  for (const auto& e : esperas) {
    // Both columns get the same number, so one row shows the two rules side by side: for 0 the
    // first wait is 0 but the interval is lifted to 1000.
    linhas.push_back(
        {"waits of " + std::to_string(e.configurado),
         {{"WSAJAGUARDACONSULTA", e.configurado}, {"WSINTERTENTATIVAS", e.configurado}},
         0,
         [e](app::TDmFiscal& m) {
           EXPECT_EQ(ws(m).AguardarConsultaRet, e.espera);
           EXPECT_EQ(ws(m).IntervaloTentativas(), e.intervalo);
         }});
  }
  // Indexed by NFE_VERSAODF, from 0 to 3. The value 4 lies past the end and is covered by its own
  // row above, where the version is left alone.
  const fiscal::TpcnVersaoDF versoes[] = {fiscal::ve200, fiscal::ve300, fiscal::ve310,
                                          fiscal::ve400};
  for (int i = 0; i < 4; ++i) {
    linhas.push_back({"layout " + std::to_string(i),
                      {{"NFE_VERSAODF", i}},
                      0,
                      [v = versoes[i]](app::TDmFiscal& m) { EXPECT_EQ(geral(m).VersaoDF, v); },
                      [](app::TDmFiscal& m) { geral(m).VersaoDF = fiscal::ve310; }});
  }
  // Indexed by the configured code: 1 to 9 each have a form, for example 4 gives teDPEC and 9
  // gives teOffLine. The codes just outside, 0 and 10, fall back to teNormal, and the teFSDA
  // preset shows that the fallback is really written.
  const fiscal::TpcnTipoEmissao formas[] = {
      fiscal::teNormal, fiscal::teNormal,  fiscal::teContingencia, fiscal::teSCAN,
      fiscal::teDPEC,   fiscal::teFSDA,    fiscal::teSVCAN,        fiscal::teSVCRS,
      fiscal::teSVCSP,  fiscal::teOffLine, fiscal::teNormal};
  for (int codigo = 0; codigo <= 10; ++codigo) {
    linhas.push_back(
        {"emission type " + std::to_string(codigo),
         {{"NFE_FORMA_EMISS", codigo}},
         0,
         [f = formas[codigo]](app::TDmFiscal& m) { EXPECT_EQ(geral(m).FormaEmissao, f); },
         [](app::TDmFiscal& m) { geral(m).FormaEmissao = fiscal::teFSDA; }});
  }
  for (const auto& linha : linhas) {
    SCOPED_TRACE(linha.nome);
    // The module must stay in this variable until `conferir` has run, since the checks read from
    // it.
    const auto modulo = aplica(linha.colunas, linha.modelo, linha.antes);
    linha.conferir(*modulo);
  }
}

// The environment has to be checked before any other setting is written, so a refused
// configuration leaves the module as it was created.
TEST_F(AtualizaConfigFiscalTest, AnUnknownEnvironmentIsRefusedBeforeAnythingChanges) {
  // One value on each side of the accepted 0 and 1.
  for (const int ambiente : {2, -1}) {
    SCOPED_TRACE(ambiente);
    configura(kBase);
    // The state and the SSL library also differ from the module's starting values, so a partly
    // applied configuration would show in the checks below.
    configura({{"NFE_WS_AMBIENTE", ambiente}, {"NFE_WS_UF", txt("MG")}, {"SSLLIB", 1}});
    // The steps of aplica are written out here because the exception has to be caught around the
    // last call alone, with the module still at hand.
    const auto modulo = novoModulo();
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    dm_->CarregaDadosEmpresa();
    EXPECT_THAT([&] { dm_->AtualizaConfigFiscal(1, 0); },
                ThrowsMessage<app::EConfiguracaoFiscal>(
                    "Ambiente da NF-e inválido na configuração da empresa. Verifique!"));
    // These are the values of a new module, not of the database row, which asks for MG and SSLLIB
    // 1.
    EXPECT_EQ(ws(*modulo).Ambiente, fiscal::taHomologacao);
    EXPECT_EQ(ws(*modulo).UF(), "SP");
    EXPECT_EQ(geral(*modulo).SSLLib(), fiscal::libNone);
    EXPECT_EQ(modulo->FiscalNFe1.DANFE(), nullptr);
  }
}

TEST_F(AtualizaConfigFiscalTest, TheDanfeOfTheModelIsLinkedAndConfigured) {
  // These three columns come from the company table, not from config, and end up in Fax, Email and
  // Site of the linked DANFE.
  database().execute(QStringLiteral("update empresa set telefax = ?, email = ?, site = ? "
                                    "where id = 1"),
                     {QStringLiteral("1133334444"), QStringLiteral("contato@empresa.test"),
                      QStringLiteral("www.empresa.test")});
  // The operator's name is taken from the shared PAF state and becomes the DANFE's user.
  paf_.operador = QStringLiteral("MARIA");
  const Colunas colunas = {{"NFE_PATH_ARQUIVO", txt("/dados/pdf")},
                           {"NFE_DANFE_PREVIEW", txt("S")},
                           {"NFE_PATH_LOGOMARCA", txt("/dados/logo.png")}};
  // What the linked DANFE gets in either model.
  const auto conferirLigado = [](const fiscal::TFiscalDFeDANFeReport& d) {
    EXPECT_EQ(d.Sistema, "EMISSOR8.exe");
    EXPECT_EQ(d.Usuario, "MARIA");
    EXPECT_TRUE(d.MostraPreview);
    EXPECT_EQ(d.NumCopias(), 1);
    EXPECT_EQ(d.Fax, "1133334444");
    EXPECT_EQ(d.Email, "contato@empresa.test");
    EXPECT_EQ(d.Site, "www.empresa.test");
    EXPECT_EQ(d.Logo, "/dados/logo.png");
    EXPECT_EQ(d.PathPDFInformado(), "/dados/pdf/");
  };
  // What the DANFE left unlinked keeps from the start.
  const auto conferirIntocado = [](const fiscal::TFiscalDFeDANFeReport& d, double esquerda) {
    EXPECT_EQ(d.FiscalNFe(), nullptr);
    EXPECT_EQ(d.TipoDANFE(), fiscal::tiSemGeracao);
    EXPECT_DOUBLE_EQ(d.MargemEsquerda, esquerda);
    EXPECT_EQ(d.Sistema, app::kCreditoDANFE);
    EXPECT_EQ(d.PathPDFInformado(), "");
    EXPECT_FALSE(d.ImprimeEmUmaLinha);
  };
  {
    SCOPED_TRACE("model 55");
    const auto m = aplica(colunas, 0);
    // The cast holds because novoModulo put a LayoutNFe in this place; it gives access to the
    // recorded template.
    auto& nfe = static_cast<LayoutNFe&>(m->FiscalNFeDANFEFR1());
    // The link is checked from both ends: the component points to its DANFE and the DANFE points
    // back to the component.
    EXPECT_EQ(m->FiscalNFe1.DANFE(), &nfe);
    EXPECT_EQ(nfe.FiscalNFe(), &m->FiscalNFe1);
    EXPECT_EQ(nfe.TipoDANFE(), fiscal::tiRetrato);
    EXPECT_EQ(nfe.FastFile, naPasta("Relatorios/DANFeRetrato_2019.fr3"));
    EXPECT_TRUE(nfe.ImprimeDescPorPercentual);
    EXPECT_FALSE(nfe.ImprimeEmUmaLinha);
    EXPECT_EQ(nfe.Impressora, "");  // no printer "Laser": the system's default
    conferirLigado(nfe);
    conferirIntocado(m->FiscalNFeDANFCeFortes1(), 0.2);
    EXPECT_EQ(m->FiscalNFeDANFCeFortes1().LarguraBobina, 280);
    conferirIntocado(m->FiscalNFeDANFeESCPOS1(), 0.6);
  }
  {
    SCOPED_TRACE("model 65");
    const auto m = aplica(colunas, 1);
    fiscal::TFiscalNFeDANFCEClass& nfce = m->FiscalNFeDANFCeFortes1();
    EXPECT_EQ(m->FiscalNFe1.DANFE(), &nfce);
    EXPECT_EQ(nfce.TipoDANFE(), fiscal::tiNFCe);
    // Set for model 65 only; the model 55 block above expects false.
    EXPECT_TRUE(nfce.ImprimeEmUmaLinha);
    conferirLigado(nfce);
    auto& nfe = static_cast<LayoutNFe&>(m->FiscalNFeDANFEFR1());
    EXPECT_EQ(nfe.FiscalNFe(), nullptr);
    EXPECT_EQ(nfe.TipoDANFE(), fiscal::tiSemGeracao);
    EXPECT_EQ(nfe.FastFile, "");
    EXPECT_TRUE(nfe.ImprimeDescPorPercentual);  // whichever model
    EXPECT_EQ(nfe.Sistema, app::kCreditoDANFE);
  }
  {
    SCOPED_TRACE("model 55 after 65, with a printer called Laser");
    configura(kBase);
    configura(colunas);
    // Company 1 is still selected in dm_ from the blocks above, so only its data has to be loaded
    // again for the new module.
    const auto m = novoModulo({"Laser"});
    dm_->CarregaDadosEmpresa();
    // Linking model 65 first gives the second call something to undo: the NFC-e layout must lose
    // its component when the NF-e layout takes over.
    dm_->AtualizaConfigFiscal(1, 1);
    dm_->AtualizaConfigFiscal(1, 0);
    EXPECT_EQ(m->FiscalNFe1.DANFE(), &m->FiscalNFeDANFEFR1());
    EXPECT_EQ(m->FiscalNFeDANFCeFortes1().FiscalNFe(), nullptr);
    EXPECT_EQ(m->FiscalNFeDANFEFR1().Impressora, "Laser");
  }
}

TEST_F(AtualizaConfigFiscalTest, FoldersBesideTheProgram) {
  // Takes away the folder that SetUp made, to provoke the warning.
  fs::remove_all(pasta() / "Schemas");
  // Makes sure that the folder found at the end was created by the run and was not there before.
  ASSERT_FALSE(fs::exists(pasta() / "NFe"));
  const auto m = aplica({{"NFE_WS_UF", txt("PR")}});
  EXPECT_EQ(
      dialogs_.texts(),
      std::vector<QString>{QStringLiteral("Não foi localizado a pasta de schemas. Verifique!")});
  // A missing schemas folder is a warning and not an error: the state below is still applied and
  // the NFe folder is still created.
  EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::warning);
  EXPECT_EQ(ws(*m).UF(), "PR");  // work went on
  EXPECT_TRUE(fs::is_directory(pasta() / "NFe"));

  fs::create_directory(pasta() / "Schemas");
  // The dialogs gather over the whole test, so a count still at 1 means that this second run, with
  // the folder back, showed nothing.
  aplica({});
  EXPECT_EQ(dialogs_.texts().size(), 1u);
}

TEST_F(AtualizaConfigFiscalTest, CarregaDadosEmpresaHandsTheSatValuesToTheModule) {
  configura({{"COD_ATV_SAT", txt("Ativação1")}});
  database().execute(
      QStringLiteral("insert into dados_tecnicos (id, swh_assinatura) values (1, ?)"),
      {QStringLiteral("ASSINATURA-SH")});
  // The module must be registered before the load, because CarregaDadosEmpresa itself hands over
  // the two values; AtualizaConfigFiscal is never called here.
  const auto m = novoModulo();
  ASSERT_TRUE(dm_->Dados_Empresa(1));
  dm_->CarregaDadosEmpresa();
  EXPECT_EQ(m->sCodAtivacao, QStringLiteral("Ativação1"));
  EXPECT_EQ(m->sSwHAssinatura, QStringLiteral("ASSINATURA-SH"));
}

// The store of the test certificates beside the program, and the component configured to take
// the valid one by its serial number.
class CertificadoPorSerieTest : public AtualizaConfigFiscalTest {
 protected:
  void SetUp() override {
    AtualizaConfigFiscalTest::SetUp();
    const auto& c = dfetest::certificates();
    // Stops the set-up with the generator's own message when the test certificates could not be
    // made.
    ASSERT_EQ(c.error, "");
    fs::create_directory(pasta() / "Certificados");
    // The files are copied under their own names into the folder that the module uses as
    // PastaCertificados, which is where a certificate is looked up by serial number.
    for (const auto& entry : fs::directory_iterator(c.store))
      fs::copy_file(entry.path(), pasta() / "Certificados" / entry.path().filename());
  }

  // Asks for WinCrypt and WinHTTP (CRYPTLIB 3, HTTPLIB 2), as a configured Windows installation
  // might, and signs with libxml2. State, environment and layout come from kBase: SP, homologation
  // and version 4.00.
  std::unique_ptr<app::TDmFiscal> configuraCertificado() {
    return aplica({{"NFE_SERIE_CERTF", txt(dfetest::kValidSerial)},
                   {"NFE_SENHA_CERTF", txt(dfetest::kPassword)},
                   {"SSLLIB", 4},
                   {"CRYPTLIB", 3},
                   {"HTTPLIB", 2},
                   {"XMLSIGNLIB", 4},
                   {"WSTIMEOUT", 5000},
                   {"NFE_SCHEMAS", QString::fromStdString(testsupport::schemasDir().string())},
                   {"NFE_PATH_ARQUIVO", QString::fromStdString(naPasta("Docs"))}});
  }
};

TEST_F(CertificadoPorSerieTest, RunningTwiceGivesTheSameSettingsAndUnloadsTheCertificate) {
  const auto m = configuraCertificado();
  // Joins the saved settings with DANFE and SSL values into one text, so two runs can be compared
  // in a single step. It dereferences the linked DANFE, so the configuration must have been
  // applied before.
  const auto retrato = [&] {
    fiscal::IniStore ini;
    m->FiscalNFe1.Configuracoes().GravarIni(ini);
    const auto& d = *m->FiscalNFe1.DANFE();
    return ini.text() + d.Sistema + d.Usuario + d.PathPDFInformado() + d.Logo +
           std::to_string(m->FiscalNFe1.SSL().SSLType);
  };
  const std::string primeiro = retrato();
  for (int vez = 0; vez < 2; ++vez) {
    // Loaded on purpose before each run, since otherwise there would be nothing to unload and the
    // check after it would prove nothing.
    m->FiscalNFe1.SSL().CarregarCertificado();
    ASSERT_TRUE(m->FiscalNFe1.SSL().CertificadoLido());
    dm_->AtualizaConfigFiscal(1, 0);
    EXPECT_FALSE(m->FiscalNFe1.SSL().CertificadoLido());
    EXPECT_EQ(retrato(), primeiro);
  }
}

TEST_F(CertificadoPorSerieTest, SignsANoteAndCallsTheAuthorityWithThatCertificate) {
  // The signature is checked by an outside program, and without it the test is skipped rather than
  // failed.
  if (!testsupport::haveProgram("xmlsec1")) GTEST_SKIP() << "xmlsec1 missing";
  const auto m = configuraCertificado();
  fiscal::TFiscalNFe& nfe = m->FiscalNFe1;
  nfe.SetRelogio(&clock_);
  nfe.Configuracoes().WebServices().TimeZoneConf.setModoDeteccao(
      fiscal::TTimeZoneModoDeteccao::tzPCN);

  fiscal::NotaFiscal& nota = nfe.NotasFiscais().Add();
  // Assign fills the component's own note from the shared fixture.
  nota.NFe().Assign(nfetest::notaBase());
  nota.Assinar();
  // Read after signing, to show that the certificate in use is the one picked by serial number
  // from the folder.
  EXPECT_EQ(nfe.SSL().CertNumeroSerie(), dfetest::kValidSerial);
  const std::string arquivo = naPasta("nota-assinada.xml");
  testsupport::writeFile(arquivo, nota.XMLAssinado());
  // The option --id-attr tells xmlsec1 that Id on infNFe is an identifier. Without a DTD it cannot
  // know this, and the signature's reference to that element would not resolve.
  const auto verificacao = testsupport::runCommand(
      {"xmlsec1", "--verify", "--trusted-pem", dfetest::certificates().caPem.string(),
       "--id-attr:Id", std::string(fiscal::kNFeNameSpaceURI) + ":infNFe", arquivo});
  EXPECT_EQ(verificacao.exitCode, 0) << verificacao.errors;

  // The status service of the configured state, pointed at the local simulator.
  const auto& pki = fiscal::testing::testPki();
  // The simulator gets its own server certificate and key, and also the authority of the test
  // certificates, against which the client's certificate is checked.
  fiscal::testing::SefazSimulator simulador(pki.serverCertFile, pki.serverKeyFile,
                                            dfetest::certificates().caPem.string());
  // The section and key match what the component will look for: state SP, homologation, and the
  // status service in version 4.00.
  testsupport::writeFile(pasta() / "servicos.ini",
                         "[NFe_SP_H]\nNfeStatusServico_4.00=" + simulador.url() + "\n");
  auto& config = nfe.Configuracoes();
  config.Arquivos().SetIniServicos(naPasta("servicos.ini"));
  // Emptied before the reload, so that no address from an earlier service list is left beside the
  // simulator's.
  config.WebServices().Params.clear();
  // The simulator's certificate comes from another authority than the client's, and the component
  // has to trust it for the connection to succeed.
  config.WebServices().SetCABundle(pki.caFile);
  config.WebServices().SetTimeOut(fiscal::testing::kClientTimeOutMs);
  nfe.CarregarParamsServicos(false);
  double versao = 4.00;
  std::string url;
  std::string servico;
  std::string acao;
  nfe.LerServicoDeParams(fiscal::LayNfeStatusServico, versao, url, servico, acao);
  // An ASSERT, so that nothing is sent if the address is not that of the local simulator.
  ASSERT_EQ(url, simulador.url());
  // The answer must be queued before the call, because Enviar waits for the reply.
  simulador.enqueue({200, "<retConsStatServ><cStat>107</cStat></retConsStatServ>"});
  const std::string resposta = nfe.SSL().Enviar(
      R"(<consStatServ versao="4.00"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>)"
      "</consStatServ>",
      url, acao);
  EXPECT_THAT(resposta, HasSubstr("<cStat>107</cStat>"));
  const auto pedidos = simulador.requests();
  ASSERT_EQ(pedidos.size(), 1u);
  // The subject seen on the server's side carries the CNPJ of the test certificate, which proves
  // that the client presented it during the TLS handshake.
  EXPECT_THAT(pedidos[0].clientSubject, HasSubstr(dfetest::kCnpj));
  EXPECT_THAT(pedidos[0].body, HasSubstr("<xServ>STATUS</xServ>"));
}

}  // namespace
}  // namespace apptest
