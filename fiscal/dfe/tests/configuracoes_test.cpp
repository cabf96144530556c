/*
 * Checks an NF-e configuration through a minimal component: its defaults, the rules its setters
 * apply, and where its values go. Setters of certificate, transport and library choices pass their
 * values on to the component's TDFeSSL, so the tests set on one side and read on the other. The
 * three library choices and their preset are kept in step in both directions. Service parameters
 * come from a file or, when the configured file is absent, from a built-in table. Several tables
 * reuse one object, so the order of their rows matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/dfe/fiscal_dfe.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::ThrowsMessage;

class NFeComponent : public TFiscalDFe {
 public:
  // Criar() runs in this body, not in the base constructor, because virtual calls made during base
  // construction would not reach the overrides below. Both CriarConfiguracoes and GetNameSpaceURI
  // have to be reachable by then.
  NFeComponent() : TFiscalDFe(false) { Criar(); }
  // The cast holds because CriarConfiguracoes below builds exactly this type.
  TConfiguracoesNFe& Config() { return static_cast<TConfiguracoesNFe&>(Configuracoes()); }
  std::string GetNameSpaceURI() const override { return "http://www.portalfiscal.inf.br/nfe"; }

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override {
    return std::make_unique<TConfiguracoesNFe>(this);
  }
};

TEST(Configuracoes, NFeDefaults) {
  NFeComponent component;
  auto& config = component.Config();
  EXPECT_EQ(config.SessaoIni, "NFe");
  EXPECT_EQ(config.ChaveCryptINI, "");

  auto& geral = config.Geral();
  EXPECT_FALSE(geral.IdentarXML);
  EXPECT_EQ(geral.SSLLib(), libNone);
  EXPECT_EQ(geral.FormaEmissao, teNormal);
  EXPECT_EQ(geral.FormaEmissaoCodigo(), 1);
  EXPECT_TRUE(geral.Salvar);
  EXPECT_TRUE(geral.ExibirErroSchema);
  EXPECT_EQ(geral.FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_TRUE(geral.RetirarAcentos);
  EXPECT_TRUE(geral.RetirarEspacos);
  EXPECT_TRUE(geral.ValidarDigest);
  EXPECT_EQ(geral.ModeloDF(), moNFe);
  EXPECT_EQ(geral.ModeloDFCodigo(), 55);
  EXPECT_EQ(geral.VersaoDF, ve400);
  EXPECT_EQ(geral.VersaoQRCode, veqr000);
  EXPECT_TRUE(geral.CamposFatObrigatorios);
  EXPECT_EQ(geral.ForcarGerarTagRejeicao938, fgtNunca);

  auto& ws = config.WebServices();
  EXPECT_EQ(ws.ResourceName, "FiscalNFeServicos");
  EXPECT_EQ(ws.SSLType(), LT_all);
  EXPECT_EQ(ws.TimeOut(), 5000);
  EXPECT_FALSE(ws.TimeOutPorThread());
  EXPECT_EQ(ws.UF(), "SP");
  EXPECT_EQ(ws.UFCodigo(), 35);
  EXPECT_EQ(ws.Ambiente, taHomologacao);
  // The code is the number used in the fiscal documents, separate from the enumeration's position.
  EXPECT_EQ(ws.AmbienteCodigo(), 2);
  EXPECT_EQ(ws.AguardarConsultaRet, 0u);
  EXPECT_EQ(ws.Tentativas(), 5);
  EXPECT_EQ(ws.IntervaloTentativas(), 1000u);
  EXPECT_FALSE(ws.Salvar);
  EXPECT_EQ(ws.QuebradeLinha, "|");

  EXPECT_TRUE(config.Certificados().VerificarValidade);
  EXPECT_EQ(config.Certificados().Senha(), "");

  auto& arquivos = config.Arquivos();
  EXPECT_TRUE(arquivos.Salvar);
  // ExeFolder() already ends in a slash, so names are appended directly. The services file takes
  // its name from ResourceName plus .ini.
  EXPECT_EQ(arquivos.PathSalvar(), ExeFolder() + "Docs/");
  EXPECT_EQ(arquivos.PathSchemas(), ExeFolder() + "Schemas/");
  EXPECT_EQ(arquivos.IniServicos(), ExeFolder() + "FiscalNFeServicos.ini");
  EXPECT_EQ(config.RespTec().IdCSRT, 0);
}

TEST(Configuracoes, SettersKeepTheirRules) {
  NFeComponent component;
  auto& ws = component.Config().WebServices();
  // Zero and negative counts leave 5 in place; 1 is the lowest count accepted here.
  const struct {
    int set;
    int read;
  } tentativas[] = {{0, 5}, {-3, 5}, {1, 1}, {7, 7}};
  for (const auto& c : tentativas) {
    SCOPED_TRACE(c.set);
    ws.SetTentativas(c.set);
    EXPECT_EQ(ws.Tentativas(), c.read);
  }
  // 1000 is the floor: 500 reads back as 1000, while 1001 is taken as given.
  const struct {
    unsigned set;
    unsigned read;
  } intervalos[] = {{500, 1000}, {1000, 1000}, {1001, 1001}};
  for (const auto& c : intervalos) {
    SCOPED_TRACE(c.set);
    ws.SetIntervaloTentativas(c.set);
    EXPECT_EQ(ws.IntervaloTentativas(), c.read);
  }

  // Row order matters, since an unknown UF keeps the previous one: XX still reads RS and 43
  // because of the rows before it. Lower case is accepted and stored in upper case.
  const struct {
    const char* set;
    const char* uf;
    int code;
  } ufs[] = {{"RS", "RS", 43}, {"rs", "RS", 43}, {"XX", "RS", 43}, {"AC", "AC", 12}};
  for (const auto& c : ufs) {
    SCOPED_TRACE(c.set);
    ws.SetUF(c.set);
    EXPECT_EQ(ws.UF(), c.uf);
    EXPECT_EQ(ws.UFCodigo(), c.code);
  }

  auto& geral = component.Config().Geral();
  // The identifier is trimmed, then brought to six digits: 42 is padded to 000042, 1234567 loses
  // its last digit, and text that is no number becomes 000000.
  const struct {
    const char* set;
    const char* read;
  } idCsc[] = {{"1", "000001"}, {"abc", "000000"}, {"1234567", "123456"}, {"  42 ", "000042"}};
  for (const auto& c : idCsc) {
    SCOPED_TRACE(c.set);
    geral.SetIdCSC(c.set);
    EXPECT_EQ(geral.IdCSC(), c.read);
  }
  geral.SetCSC("  segredo  ");
  EXPECT_EQ(geral.CSC(), "segredo");
  geral.SetModeloDF(moNFCe);
  EXPECT_EQ(geral.ModeloDFCodigo(), 65);

  // A text without markers, the empty one included, brings back the default format, so alerts do
  // not lose the message.
  const struct {
    const char* set;
    const char* read;
  } formats[] = {{"Campo:%DESCRICAO% - %MSG%", "Campo:%DESCRICAO% - %MSG%"},
                 {"sem marcadores", "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."},
                 {"", "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."}};
  for (const auto& c : formats) {
    SCOPED_TRACE(c.set);
    geral.SetFormatoAlerta(c.set);
    EXPECT_EQ(geral.FormatoAlerta(), c.read);
  }

  auto& arquivos = component.Config().Arquivos();
  // A day level implies a month level. Switching the day on brings the month with it, and
  // switching the month off takes the day away.
  arquivos.SetSepararPorDia(true);
  EXPECT_TRUE(arquivos.SepararPorMes());
  arquivos.SetSepararPorMes(false);
  EXPECT_FALSE(arquivos.SepararPorDia());
}

TEST(Configuracoes, CertificateAndTransportSettingsReachTheSecurityFacade) {
  NFeComponent component;
  // A reference to the live object, so the later setter calls are visible through it without
  // fetching it again.
  const TDFeSSL& ssl = component.SSL();
  // Handed over at creation.
  EXPECT_EQ(ssl.TimeOut, 5000);
  EXPECT_EQ(ssl.CABundle, ExeFolder() + "ICP-Brasil.pem");
  EXPECT_EQ(ssl.NameSpaceURI, "http://www.portalfiscal.inf.br/nfe");

  auto& config = component.Config();
  // Serial numbers lose their blanks and go to upper case before being stored and handed over, so
  // both sides compare equal.
  config.Certificados().SetNumeroSerie(" 0a 1b 2c ");
  config.Certificados().SetSenha("segredo");
  config.Certificados().SetArquivoPFX("/certs/empresa.pfx");
  config.WebServices().SetTimeOut(15000);
  config.WebServices().SetTimeOutPorThread(true);
  config.WebServices().SetSSLType(LT_TLSv1_2);
  config.WebServices().SetProxyHost("proxy.local");
  config.WebServices().SetProxyPort("3128");
  config.WebServices().SetProxyUser("usuario");
  config.WebServices().SetProxyPass("senha do proxy");
  config.WebServices().SetCABundle("/etc/emissor/cadeia.pem");

  EXPECT_EQ(config.Certificados().NumeroSerie(), "0A1B2C");
  EXPECT_EQ(config.Certificados().Senha(), "segredo");
  EXPECT_EQ(ssl.NumeroSerie(), "0A1B2C");
  EXPECT_EQ(ssl.Senha(), "segredo");
  EXPECT_EQ(ssl.ArquivoPFX(), "/certs/empresa.pfx");
  EXPECT_EQ(ssl.TimeOut, 15000);
  EXPECT_TRUE(ssl.TimeOutPorThread);
  EXPECT_EQ(ssl.SSLType, LT_TLSv1_2);
  EXPECT_EQ(ssl.ProxyHost, "proxy.local");
  EXPECT_EQ(ssl.ProxyPort, "3128");
  EXPECT_EQ(ssl.ProxyUser, "usuario");
  EXPECT_EQ(ssl.ProxyPass, "senha do proxy");
  EXPECT_EQ(ssl.CABundle, "/etc/emissor/cadeia.pem");

  config.Certificados().SetDadosPFX("bytes");
  EXPECT_EQ(ssl.DadosPFX(), "bytes");
}

TEST(Configuracoes, LibraryPresetFollowsTheThreeChoices) {
  NFeComponent component;
  auto& geral = component.Config().Geral();
  // One preset fills the three choices, and the component then builds the matching implementation
  // classes.
  geral.SetSSLLib(libOpenSSL);
  EXPECT_EQ(geral.SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(geral.SSLHttpLib(), httpOpenSSL);
  EXPECT_EQ(geral.SSLXmlSignLib(), xsLibXml2);
  EXPECT_EQ(component.SSL().SSLHttpLib(), httpOpenSSL);
  EXPECT_EQ(component.SSL().SSLHttpClass().ClassName(), "TDFeHttpOpenSSL");
  EXPECT_EQ(component.SSL().SSLCryptClass().ClassName(), "TDFeOpenSSL");
  EXPECT_EQ(component.SSL().SSLXmlSignClass().ClassName(), "TDFeSSLXmlSignLibXml2");

  // WinCrypt with the OpenSSL transport matches no preset, so the preset turns into libCustom.
  geral.SetSSLCryptLib(cryWinCrypt);
  EXPECT_EQ(geral.SSLLib(), libCustom);
  geral.SetSSLXmlSignLib(xsMsXml);
  geral.SetSSLHttpLib(httpWinHttp);
  EXPECT_EQ(geral.SSLLib(), libCustom);
  // WinCrypt, WinHttp and LibXml2 together form a preset again, and it is recognised from the
  // individual choices.
  geral.SetSSLXmlSignLib(xsLibXml2);
  EXPECT_EQ(geral.SSLLib(), libWinCrypt);
  EXPECT_EQ(component.SSL().SSLHttpClass().ClassName(), "TDFeHttpWinHttp");
  EXPECT_EQ(component.SSL().SSLCryptClass().ClassName(), "TDFeOpenSSLStore");

  // Choosing libCustom explicitly changes just the label. The three choices stay, and the preset
  // is not recomputed even though they still match libWinCrypt.
  geral.SetSSLLib(libCustom);
  EXPECT_EQ(geral.SSLLib(), libCustom);
  EXPECT_EQ(geral.SSLCryptLib(), cryWinCrypt);
}

TEST(Configuracoes, ParamsComeFromANamedFileOrTheBuiltInTable) {
  NFeComponent component;
  auto& config = component.Config();
  // A file named by the caller must exist; the failed call leaves Params empty.
  EXPECT_THAT([&] { config.LerParams("/nonexistent/servicos.ini"); },
              ThrowsMessage<EFiscalDFeException>(
                  "Arquivo de Parâmetro não encontrado: /nonexistent/servicos.ini"));
  EXPECT_TRUE(config.WebServices().Params.empty());

  testsupport::TempDir folder;
  // Line ends are removed, and section headings stay in the list as ordinary entries.
  testsupport::writeFile(folder / "servicos.ini", "[NFe_XX_P]\r\nNfeStatusServico=https://x\r\n");
  config.LerParams((folder / "servicos.ini").string());
  EXPECT_EQ(config.WebServices().Params,
            (std::vector<std::string>{"[NFe_XX_P]", "NfeStatusServico=https://x"}));

  // Unlike a file passed by name, a missing IniServicos is no error: the table chosen by
  // ResourceName is used instead.
  config.Arquivos().SetIniServicos((folder / "ausente.ini").string());
  config.WebServices().LerParams();
  EXPECT_GT(config.WebServices().Params.size(), 500u);  // the built-in table

  // With the file still absent and no table of this name, there is nothing left to fall back on,
  // so the call throws.
  config.WebServices().ResourceName = "Desconhecido";
  EXPECT_THROW(config.WebServices().LerParams(), EFiscalDFeException);
}

}  // namespace
}  // namespace fiscal
