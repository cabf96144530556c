// AtualizaConfigFiscal: the company's NF-e configuration, as CarregaDadosEmpresa cached it, put
// into the component module's NF-e component, and the DANFE of the document model linked to it.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "fiscal/base/codes/codes_identification.h"

namespace app {

namespace {

namespace fs = std::filesystem;

std::string texto(const QString& value) {
  return value.toStdString();
}

// A flag of the configuration is on when it holds exactly "S".
bool ligado(const QString& flag) {
  return flag == QLatin1String("S");
}

// The value at `posicao` of an enumeration whose last value is `ultimo`; `padrao` outside it.
template <typename Enum>
Enum naPosicao(int posicao, Enum ultimo, Enum padrao) {
  return posicao >= 0 && posicao <= static_cast<int>(ultimo) ? static_cast<Enum>(posicao) : padrao;
}

// Waits are configured in seconds below 1000 and in milliseconds from 1000 on; a negative value
// waits nothing.
unsigned milissegundos(int configurado) {
  if (configurado <= 0) return 0;
  const auto valor = static_cast<unsigned>(configurado);
  return valor >= 1000 ? valor : valor * 1000;
}

void criaPastaNFe(const fs::path& pasta) {
  std::error_code ignorado;  // the first note saved there reports a folder it cannot write to
  if (!fs::exists(pasta, ignorado)) fs::create_directory(pasta, ignorado);
}

}  // namespace

void TDmTorvane::AtualizaConfigFiscal(int idEmpresa, int modeloDocumento) {
  if (fiscal_ == nullptr) throw std::logic_error("AtualizaConfigFiscal sem o módulo fiscal");
  // Checked before anything changes: a refused configuration leaves the component as it was.
  if (sAmbiente != 0 && sAmbiente != 1) {
    throw EConfiguracaoFiscal("Ambiente da NF-e inválido na configuração da empresa. Verifique!");
  }
  TDmFiscal& dm = *fiscal_;
  fiscal::TFiscalNFe& nfe = dm.FiscalNFe1;
  fiscal::TConfiguracoesNFe& config = nfe.Configuracoes();
  const fs::path pasta = executablePath_.parent_path();

  // Folders beside the program.
  criaPastaNFe(pasta / "NFe");
  std::error_code erro;
  if (!fs::is_directory(pasta / "Schemas", erro))
    dialogs_.warning(QStringLiteral("Não foi localizado a pasta de schemas. Verifique!"));

  Dados_Empresa(idEmpresa);
  Dados_Config(idEmpresa);

  // Certificate: from the store by its serial number, or from the configured file when it
  // exists, opened with the configured password; unloaded, so the next use loads this one.
  fiscal::TCertificadosConf& certificados = config.Certificados();
  const std::string arquivoPFX = texto(sCertificado.trimmed());
  certificados.SetArquivoPFX(
      !arquivoPFX.empty() && fs::is_regular_file(arquivoPFX, erro) ? arquivoPFX : std::string());
  certificados.SetNumeroSerie(texto(sSerial));
  certificados.SetSenha(texto(sSenha));
  nfe.SSL().PastaCertificados = (pasta / "Certificados").string();
  nfe.SSL().DescarregarCertificado();

  // Libraries: the preset first, then the three choices that override it. Our signer stands in
  // for the xmlsec library.
  nfe.SSL().SSLType = naPosicao(sSSLType, fiscal::LT_SSHv2, fiscal::LT_all);
  fiscal::TGeralConfNFe& geral = config.Geral();
  geral.SetSSLLib(naPosicao(sSSLLib, fiscal::libCustom, fiscal::libNone));
  geral.SetSSLCryptLib(naPosicao(sCryptLib, fiscal::cryWinCrypt, fiscal::cryNone));
  geral.SetSSLHttpLib(naPosicao(sHttpLib, fiscal::httpIndy, fiscal::httpNone));
  const fiscal::TSSLXmlSignLib assinatura =
      naPosicao(sXmlSignLib, fiscal::xsLibXml2, fiscal::xsNone);
  geral.SetSSLXmlSignLib(assinatura == fiscal::xsXmlSec ? fiscal::xsLibXml2 : assinatura);

  const auto forma = fiscal::StrToTipoEmissao(std::to_string(sFormas));
  geral.FormaEmissao = forma.ok ? forma.value : fiscal::teNormal;
  geral.Salvar = sSalvaArq;
  if (!sToken.isEmpty()) {
    geral.SetIdCSC(texto(sIDToken));
    geral.SetCSC(texto(sToken));
  }
  geral.SetModeloDF(fiscal::moNFe);
  if (modeloDocumento == 1) geral.SetModeloDF(fiscal::moNFCe);
  if (sVersaoDF >= 0 && sVersaoDF <= static_cast<int>(fiscal::ve400))
    geral.VersaoDF = static_cast<fiscal::TpcnVersaoDF>(sVersaoDF);
  geral.AtualizarXMLCancelado = ligado(sAtualizarXML);
  geral.ExibirErroSchema = ligado(sExibeErroSchema);
  geral.RetirarAcentos = ligado(sRetirarAcentos);
  geral.SetFormatoAlerta("Campo:%DESCRICAO% - %MSG%");
  geral.VersaoQRCode = fiscal::veqr200;

  fiscal::TArquivosConfNFe& arquivos = config.Arquivos();
  arquivos.Salvar = true;
  arquivos.SetSepararPorMes(true);
  arquivos.AdicionarLiteral = false;
  arquivos.EmissaoPathNFe = true;
  arquivos.SalvarEvento = true;
  arquivos.SepararPorCNPJ = false;
  arquivos.SepararPorModelo = true;
  // Empty: the folders of the program folder this module was given (the component's own
  // defaults lie beside the running executable, which a tool may not share).
  arquivos.SetPathSalvar(sPathArq.trimmed().isEmpty() ? (pasta / "Docs").string()
                                                      : texto(sPathArq));
  arquivos.SetPathSchemas(sPathShemas.trimmed().isEmpty() ? (pasta / "Schemas").string()
                                                          : texto(sPathShemas));
  const std::string pastaNFe = (pasta / "NFe").string();
  arquivos.PathNFe = pastaNFe;
  arquivos.PathInu = pastaNFe;
  arquivos.PathEvento = pastaNFe;
  arquivos.DownloadNFe.PathDownload = pastaNFe + "Download/";
  // The services table and the authorities' certificates beside the program, as the defaults
  // name them for the running program; set here for the program folder this module was given.
  arquivos.SetIniServicos((pasta / (config.WebServices().ResourceName + ".ini")).string());

  fiscal::TWebServicesConf& webServices = config.WebServices();
  webServices.SetUF(texto(modeloDocumento == 1 && ligado(sUsarWSAux) ? sUFWSAux : sUFWS));
  webServices.Ambiente = sAmbiente == 0 ? fiscal::taProducao : fiscal::taHomologacao;
  webServices.Visualizar = ligado(sWSVisualizar);
  webServices.SetProxyHost(texto(sHost));
  webServices.SetProxyPort(texto(sPorta));
  webServices.SetProxyUser(texto(sUsuario));
  webServices.SetProxyPass(texto(sSenhaWS));
  webServices.Salvar = ligado(sSalvarWS);
  webServices.AjustaAguardaConsultaRet = ligado(sAjustarAut);
  webServices.AguardarConsultaRet = milissegundos(sWSAjAguardaConsulta);
  webServices.SetTentativas(sWSNumTentaivas);
  webServices.SetIntervaloTentativas(milissegundos(sWSInterTentativas));
  webServices.SetTimeOut(std::max(sWSTimeOut, 0));
  webServices.SetCABundle((pasta / "ICP-Brasil.pem").string());

  // The DANFE of the model becomes the component's DANFE.
  const std::string pathPDF = texto(sPathArq);
  if (modeloDocumento == 0) {
    fiscal::TFiscalNFeDANFEClass& danfe = dm.FiscalNFeDANFEFR1();
    danfe.SetFiscalNFe(&nfe);
    danfe.SetPathPDF(pathPDF);
    dm.DefinirFastFileDANFEFR1((pasta / "Relatorios" / "DANFeRetrato_2019.fr3").string());
    danfe.SetTipoDANFE(fiscal::tiRetrato);
  } else {
    fiscal::TFiscalNFeDANFCEClass& danfe = dm.FiscalNFeDANFCeFortes1();
    danfe.SetFiscalNFe(&nfe);
    danfe.SetPathPDF(pathPDF);
    danfe.SetTipoDANFE(fiscal::tiNFCe);
    danfe.ImprimeEmUmaLinha = true;
  }
  fiscal::TFiscalDFeDANFeReport& danfe = *nfe.DANFE();
  danfe.Sistema = executablePath_.filename().string();
  danfe.Usuario = texto(PAFECF->operatorName());
  danfe.Impressora = dm.ImpressoraExiste("Laser") ? "Laser" : "";  // empty: the system's default
  danfe.MostraPreview = ligado(sVisualizaDanfe);
  danfe.SetNumCopias(1);
  danfe.Fax = texto(CdsEmpresa.fieldByName(QStringLiteral("TELEFAX")).asString());
  danfe.Email = texto(CdsEmpresa.fieldByName(QStringLiteral("EMAIL")).asString());
  danfe.Site = texto(CdsEmpresa.fieldByName(QStringLiteral("SITE")).asString());
  dm.FiscalNFeDANFEFR1().ImprimeDescPorPercentual = true;
  danfe.Logo = texto(sLogoMarca);
  danfe.SetPathPDF(pathPDF);
}

}  // namespace app
