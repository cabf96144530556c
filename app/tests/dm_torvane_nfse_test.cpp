// The NFS-e settings: "Config_NFSe.ini" read into the module's fields, and the fields applied to
// the NFS-e component with its city's provider loaded from the two INI files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/devices/fiscal_nfse.h"
#include "app/net/smtp_client.h"
#include "app/tests/periferia_fixture.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

class NFSeTest : public PeriferiaTest {
 protected:
  app::TFiscalNFSe& nfse() { return fiscal_->FiscalNFSe1; }
  void escreveConfig(const std::string& texto) {
    testsupport::writeFile(appFolder_ / "Config_NFSe.ini", texto);
  }
};

TEST_F(NFSeTest, TheFileFillsEveryField) {
  escreveConfig(
      "[Certificado]\r\nCaminho=/certificados/nfse.pfx\r\nSenha=segredo\r\nNumSerie=1A2B3C\r\n"
      "[Emitente]\r\nCNPJ=11222333000181\r\nIM=1234567\r\nRazaoSocial=MERCADO BOM PRECO LTDA\r\n"
      "Fantasia=BOM PRECO\r\nFone=1133334444\r\nCEP=01001000\r\nLogradouro=RUA DAS FLORES\r\n"
      "Numero=7\r\nComplemento=LOJA 2\r\nBairro=CENTRO\r\nCidade=SAO PAULO\r\nUF=SP\r\n"
      "CodCidade=3550308\r\n"
      "[Geral]\r\nSchemas=/schemas/nfse\r\nLogoMarca=/imagens/logo.png\r\n"
      "PrestLogo=/imagens/prestador.png\r\nSalvar=0\r\nPathSalvar=/nfse/logs\r\n"
      "Prefeitura=PREFEITURA DE SAO PAULO\r\nPathINI=/nfse/ini\r\n"
      "[WebService]\r\nAmbiente=1\r\nVisualizar=1\r\nSenhaWeb=web-senha\r\nUserWeb=web-usuario\r\n"
      "SalvarSoap=-1\r\n"
      "[Proxy]\r\nHost=proxy.local\r\nPorta=3128\r\nUser=proxy-usuario\r\nPass=proxy-senha\r\n"
      "[Email]\r\nHost=smtp.local\r\nPort=465\r\nUser=mail-usuario\r\nPass=mail-senha\r\n"
      "Assunto=NFS-e emitida\r\nSSL=1\r\nTLS=0\r\nRemetente=nfse@bompreco.com.br\r\n");
  dm_->LerConfiguracaoNFSe();
  EXPECT_TRUE(dialogs_.texts().empty());
  const std::pair<const char*, QString> textos[] = {
      {"Caminho", dm_->sNFSeCaminho},
      {"Senha", dm_->sNFSeCertSenha},
      {"NumSerie", dm_->sNFSeNumSerie},
      {"CNPJ", dm_->sNFSeEmitCNPJ},
      {"IM", dm_->sNFSeEmitIM},
      {"RazaoSocial", dm_->sNFSeEmitRazao},
      {"Fantasia", dm_->sNFSeEmitFantasia},
      {"Fone", dm_->sNFSeEmitFone},
      {"CEP", dm_->sNFSeEmitCEP},
      {"Logradouro", dm_->sNFSeEmitLogradouro},
      {"Numero", dm_->sNFSeEmitNumero},
      {"Complemento", dm_->sNFSeEmitComp},
      {"Bairro", dm_->sNFSeEmitBairro},
      {"Cidade", dm_->sNFSeEmitCidade},
      {"UF", dm_->sNFSeEmitUF},
      {"CodCidade", dm_->sNFSeCodCidade},
      {"Schemas", dm_->sNFSeSchemas},
      {"LogoMarca", dm_->sNFSeLogoMarca},
      {"PrestLogo", dm_->sNFSePrestLogo},
      {"PathSalvar", dm_->sNFSePathLogs},
      {"Prefeitura", dm_->sNFSePrefeitura},
      {"PathINI", dm_->sNFSeArqINI},
      {"SenhaWeb", dm_->sNFSeSenhaWeb},
      {"UserWeb", dm_->sNFSeUserWeb},
      {"Proxy Host", dm_->sNFSeProxyHost},
      {"Proxy Porta", dm_->sNFSeProxyPorta},
      {"Proxy User", dm_->sNFSeProxyUser},
      {"Proxy Pass", dm_->sNFSeProxySenha},
      {"Email Host", dm_->sNFSeSmtpHost},
      {"Email Port", dm_->sNFSeSmtpPort},
      {"Email User", dm_->sNFSeSmtpUser},
      {"Email Pass", dm_->sNFSeSmtpPass},
      {"Assunto", dm_->sNFSeEmailAssunto},
      {"Remetente", dm_->sNFSeEmailRemetente},
  };
  const char* const esperados[] = {"/certificados/nfse.pfx",
                                   "segredo",
                                   "1A2B3C",
                                   "11222333000181",
                                   "1234567",
                                   "MERCADO BOM PRECO LTDA",
                                   "BOM PRECO",
                                   "1133334444",
                                   "01001000",
                                   "RUA DAS FLORES",
                                   "7",
                                   "LOJA 2",
                                   "CENTRO",
                                   "SAO PAULO",
                                   "SP",
                                   "3550308",
                                   "/schemas/nfse",
                                   "/imagens/logo.png",
                                   "/imagens/prestador.png",
                                   "/nfse/logs",
                                   "PREFEITURA DE SAO PAULO",
                                   "/nfse/ini",
                                   "web-senha",
                                   "web-usuario",
                                   "proxy.local",
                                   "3128",
                                   "proxy-usuario",
                                   "proxy-senha",
                                   "smtp.local",
                                   "465",
                                   "mail-usuario",
                                   "mail-senha",
                                   "NFS-e emitida",
                                   "nfse@bompreco.com.br"};
  ASSERT_EQ(std::size(textos), std::size(esperados));
  for (std::size_t i = 0; i < std::size(textos); ++i) {
    SCOPED_TRACE(textos[i].first);
    EXPECT_EQ(textos[i].second, QString::fromUtf8(esperados[i]));
  }
  EXPECT_FALSE(dm_->sNFSeSalvar);
  EXPECT_EQ(dm_->sNFSeTipoAmb, 1);
  EXPECT_TRUE(dm_->sNFSeVisualizar);
  EXPECT_TRUE(dm_->sNFSeSalvarSoap);  // any integer but 0 is on
  EXPECT_TRUE(dm_->sNFSeEmailSSL);
  EXPECT_FALSE(dm_->sNFSeEmailTLS);
}

TEST_F(NFSeTest, ValuesThatAreNoIntegersGiveTheDefaults) {
  escreveConfig(
      "[Geral]\r\nSalvar=nao\r\n[WebService]\r\nAmbiente=homologacao\r\nVisualizar=sim\r\n"
      "SalvarSoap=1.5\r\n[Email]\r\nSSL=true\r\nTLS=\r\n");
  dm_->LerConfiguracaoNFSe();
  EXPECT_TRUE(dm_->sNFSeSalvar);
  EXPECT_EQ(dm_->sNFSeTipoAmb, 0);
  EXPECT_FALSE(dm_->sNFSeVisualizar);
  EXPECT_FALSE(dm_->sNFSeSalvarSoap);
  EXPECT_FALSE(dm_->sNFSeEmailSSL);
  EXPECT_FALSE(dm_->sNFSeEmailTLS);
}

TEST_F(NFSeTest, AMissingFileIsSaidAndGivesTheDefaults) {
  dm_->sNFSeNumSerie = QStringLiteral("antigo");
  dm_->sNFSeSalvar = false;
  dm_->LerConfiguracaoNFSe();
  EXPECT_EQ(dialogs_.texts(), std::vector<QString>{QStringLiteral(
                                  "Não foi localizado o arquivo de configuração de NFSe!")});
  EXPECT_EQ(dm_->sNFSeNumSerie, QString());
  EXPECT_TRUE(dm_->sNFSeSalvar);
  EXPECT_EQ(dm_->sNFSeTipoAmb, 0);
}

// ---------------------------------------------------------------------------------------------
// The component

class ConfiguraNFSeTest : public NFSeTest {
 protected:
  void SetUp() override {
    NFSeTest::SetUp();
    const auto ini = appFolder_ / "ini";
    std::filesystem::create_directory(ini);
    testsupport::writeFile(ini / "Cidades.ini",
                           "[3550308]\r\nNome=São Paulo\r\nUF=SP\r\nProvedor=Municipal\r\n");
    testsupport::writeFile(ini / "Provedor.ini",
                           "[Municipal]\r\nVersao=2.03\r\nURLProducao=https://nfse.sp/ws\r\n"
                           "URLHomologacao=https://hom.nfse.sp/ws\r\n");
    dm_->sNFSeNumSerie = QStringLiteral("1A2B3C");
    dm_->sNFSePathLogs = QString::fromStdString((appFolder_ / "logs").string());
    dm_->sNFSeSchemas = QStringLiteral("/schemas/nfse");
    dm_->sNFSeSalvar = false;
    dm_->sNFSeArqINI = QString::fromStdString(ini.string());
    dm_->sNFSeCodCidade = QStringLiteral(" 3550308 ");
    dm_->sNFSeSenhaWeb = QStringLiteral("web-senha");
    dm_->sNFSeUserWeb = QStringLiteral("web-usuario");
    dm_->sNFSeEmitCNPJ = QStringLiteral("11222333000181");
    dm_->sNFSeEmitIM = QStringLiteral("1234567");
    dm_->sNFSeEmitRazao = QStringLiteral("MERCADO BOM PRECO LTDA");
    dm_->sNFSeSalvarSoap = true;
    dm_->sNFSeTipoAmb = 1;
    dm_->sNFSeVisualizar = true;
    dm_->sNFSeProxyHost = QStringLiteral("proxy.local");
    dm_->sNFSeProxyPorta = QStringLiteral("3128");
    dm_->sNFSeProxyUser = QStringLiteral("proxy-usuario");
    dm_->sNFSeProxySenha = QStringLiteral("proxy-senha");
    dm_->sNFSeLogoMarca = QStringLiteral("/imagens/logo.png");
    dm_->sNFSePrestLogo = QStringLiteral("/imagens/prestador.png");
    dm_->sNFSePrefeitura = QStringLiteral("PREFEITURA DE SAO PAULO");
    dm_->sNFSeSmtpHost = QStringLiteral("smtp.local");
    dm_->sNFSeSmtpPort = QStringLiteral("465");
    dm_->sNFSeSmtpUser = QStringLiteral("mail-usuario");
    dm_->sNFSeSmtpPass = QStringLiteral("mail-senha");
    dm_->sNFSeEmailRemetente = QStringLiteral("nfse@bompreco.com.br");
    dm_->sNFSeEmailSSL = true;
    dm_->sNFSeEmailTLS = false;
  }
};

TEST_F(ConfiguraNFSeTest, EachFieldReachesItsTarget) {
  app::TFiscalNFSeDANFSe danfse;
  app::TDEDeDevi mail(clock_);
  nfse().DANFSE = &danfse;
  nfse().MAIL = &mail;
  dm_->ConfiguraComponenteNFSe();

  const app::TNFSeConfiguracoes& c = nfse().Configuracoes;
  const std::string pasta = (appFolder_ / "logs").string() + "/202403/NFSe/";
  const std::pair<const char*, std::string> alvos[] = {
      {"Certificados.NumeroSerie", c.Certificados.NumeroSerie},
      {"Arquivos.PathGer", c.Arquivos.PathGer},
      {"Arquivos.PathSchemas", c.Arquivos.PathSchemas},
      {"Arquivos.PathCan", c.Arquivos.PathCan},
      {"Arquivos.PathSalvar", c.Arquivos.PathSalvar},
      {"Geral.PathIniCidades", c.Geral.PathIniCidades},
      {"Geral.PathIniProvedor", c.Geral.PathIniProvedor},
      {"Geral.CodigoMunicipio", std::to_string(c.Geral.CodigoMunicipio)},
      {"Geral.SenhaWeb", c.Geral.SenhaWeb},
      {"Geral.UserWeb", c.Geral.UserWeb},
      {"Emitente.CNPJ", c.Geral.Emitente.CNPJ},
      {"Emitente.InscMun", c.Geral.Emitente.InscMun},
      {"Emitente.RazSocial", c.Geral.Emitente.RazSocial},
      {"Emitente.WebUser", c.Geral.Emitente.WebUser},
      {"Emitente.WebSenha", c.Geral.Emitente.WebSenha},
      {"Emitente.WebFraseSecr", c.Geral.Emitente.WebFraseSecr},
      {"WebServices.Ambiente", std::to_string(c.WebServices.Ambiente)},
      {"WebServices.ProxyHost", c.WebServices.ProxyHost},
      {"WebServices.ProxyPort", c.WebServices.ProxyPort},
      {"WebServices.ProxyUser", c.WebServices.ProxyUser},
      {"WebServices.ProxyPass", c.WebServices.ProxyPass},
      {"cidade", c.Geral.xMunicipio},
      {"provedor", c.Geral.xProvedor},
      {"versao do provedor", c.Geral.VersaoProvedor},
      {"URL de homologacao", c.Geral.URLHomologacao},
      {"DANFSE.Logo", danfse.Logo},
      {"DANFSE.PrestLogo", danfse.PrestLogo},
      {"DANFSE.Prefeitura", danfse.Prefeitura},
      {"DANFSE.PathPDF", danfse.PathPDF},
      {"MAIL.Host", mail.Host},
      {"MAIL.Port", mail.Port},
      {"MAIL.Username", mail.Username},
      {"MAIL.Password", mail.Password},
      {"MAIL.From", mail.From},
      {"MAIL.FromName", mail.FromName},
  };
  const std::string esperados[] = {"1A2B3C",
                                   (appFolder_ / "logs").string(),
                                   "/schemas/nfse",
                                   pasta,
                                   pasta,
                                   (appFolder_ / "ini").string(),
                                   (appFolder_ / "ini").string(),
                                   "3550308",
                                   "web-senha",
                                   "web-usuario",
                                   "11222333000181",
                                   "1234567",
                                   "MERCADO BOM PRECO LTDA",
                                   "web-usuario",
                                   "web-senha",
                                   "",
                                   "1",  // homologation
                                   "proxy.local",
                                   "3128",
                                   "proxy-usuario",
                                   "proxy-senha",
                                   "São Paulo",
                                   "Municipal",
                                   "2.03",
                                   "https://hom.nfse.sp/ws",
                                   "/imagens/logo.png",
                                   "/imagens/prestador.png",
                                   "PREFEITURA DE SAO PAULO",
                                   pasta,
                                   "smtp.local",
                                   "465",
                                   "mail-usuario",
                                   "mail-senha",
                                   "nfse@bompreco.com.br",
                                   "MERCADO BOM PRECO LTDA"};
  ASSERT_EQ(std::size(alvos), std::size(esperados));
  for (std::size_t i = 0; i < std::size(alvos); ++i) {
    SCOPED_TRACE(alvos[i].first);
    EXPECT_EQ(alvos[i].second, esperados[i]);
  }
  const std::pair<const char*, bool> ligados[] = {
      {"Certificados.VerificarValidade", c.Certificados.VerificarValidade == true},
      {"Arquivos.AdicionarLiteral", c.Arquivos.AdicionarLiteral == true},
      {"Arquivos.EmissaoPathNFSe", c.Arquivos.EmissaoPathNFSe == true},
      {"Arquivos.SepararPorMes", c.Arquivos.SepararPorMes() == true},
      {"Arquivos.SepararPorCNPJ", c.Arquivos.SepararPorCNPJ == false},
      {"Arquivos.Salvar", c.Arquivos.Salvar == true},
      {"Geral.Salvar", c.Geral.Salvar == false},
      {"WebServices.Salvar", c.WebServices.Salvar == true},
      {"WebServices.Visualizar", c.WebServices.Visualizar == true},
      {"DANFSE.TipoDANFSE", danfse.TipoDANFSE == app::tpPadrao},
      {"MAIL.SetSSL", mail.SetSSL == true},
      {"MAIL.SetTLS", mail.SetTLS == false},
  };
  for (const auto& [nome, certo] : ligados)
    EXPECT_TRUE(certo) << nome;
}

TEST_F(ConfiguraNFSeTest, EnvironmentCityAndMail) {
  const struct {
    int tipoAmb;
    fiscal::TpcnTipoAmbiente ambiente;
  } ambientes[] = {{0, fiscal::taProducao}, {1, fiscal::taHomologacao}, {7, fiscal::taProducao}};
  for (const auto& a : ambientes) {
    SCOPED_TRACE(a.tipoAmb);
    dm_->sNFSeTipoAmb = a.tipoAmb;
    dm_->ConfiguraComponenteNFSe();
    EXPECT_EQ(nfse().Configuracoes.WebServices.Ambiente, a.ambiente);
  }

  // A city code with digits that is not a number gives no city; one without digits is not set.
  dm_->sNFSeCodCidade = QStringLiteral("35A");
  dm_->ConfiguraComponenteNFSe();
  EXPECT_EQ(nfse().Configuracoes.Geral.CodigoMunicipio, 0);
  EXPECT_EQ(nfse().Configuracoes.Geral.xProvedor, "");
  nfse().Configuracoes.Geral.CodigoMunicipio = 3550308;
  dm_->sNFSeCodCidade = QStringLiteral("  ");
  dm_->ConfiguraComponenteNFSe();
  EXPECT_EQ(nfse().Configuracoes.Geral.CodigoMunicipio, 3550308);

  // A city the file does not hold is refused.
  dm_->sNFSeCodCidade = QStringLiteral("3304557");
  EXPECT_THAT([&] { dm_->ConfiguraComponenteNFSe(); },
              ThrowsMessage<app::ENFSeConfiguracao>(HasSubstr("[3304557]")));

  // The mail sender is set only with host, port, user and password all given.
  dm_->sNFSeCodCidade = QStringLiteral("3550308");
  app::TDEDeDevi mail(clock_);
  nfse().MAIL = &mail;
  dm_->sNFSeSmtpPass = QStringLiteral("  ");
  dm_->ConfiguraComponenteNFSe();
  EXPECT_EQ(mail.Host, "localhost");
  dm_->sNFSeSmtpPass = QStringLiteral("mail-senha");
  dm_->ConfiguraComponenteNFSe();
  EXPECT_EQ(mail.Host, "smtp.local");
  // Without a sender linked (as the program runs) the mail step does nothing.
  nfse().MAIL = nullptr;
  dm_->ConfiguraComponenteNFSe();
}

}  // namespace
}  // namespace apptest
