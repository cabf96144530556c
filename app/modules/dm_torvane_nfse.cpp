// The NFS-e settings of "Config_NFSe.ini" and their application to the NFS-e component.

#include <filesystem>
#include <string>

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/library_text.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/files/ini_store.h"

namespace app {

namespace {

namespace fs = std::filesystem;

std::string s(const QString& text) {
  return text.toStdString();
}

}  // namespace

void TDmTorvane::LerConfiguracaoNFSe() {
  const fs::path arquivo = executablePath_.parent_path() / "Config_NFSe.ini";
  std::error_code erro;
  if (!fs::is_regular_file(arquivo, erro)) {
    dialogs_.showMessage(QStringLiteral("Não foi localizado o arquivo de configuração de NFSe!"));
  }
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(arquivo);
  const auto texto = [&](const char* secao, const char* chave) {
    return QString::fromStdString(ini.readString(secao, chave, ""));
  };
  sNFSeCaminho = texto("Certificado", "Caminho");
  sNFSeCertSenha = texto("Certificado", "Senha");
  sNFSeNumSerie = texto("Certificado", "NumSerie");
  sNFSeEmitCNPJ = texto("Emitente", "CNPJ");
  sNFSeEmitIM = texto("Emitente", "IM");
  sNFSeEmitRazao = texto("Emitente", "RazaoSocial");
  sNFSeEmitFantasia = texto("Emitente", "Fantasia");
  sNFSeEmitFone = texto("Emitente", "Fone");
  sNFSeEmitCEP = texto("Emitente", "CEP");
  sNFSeEmitLogradouro = texto("Emitente", "Logradouro");
  sNFSeEmitNumero = texto("Emitente", "Numero");
  sNFSeEmitComp = texto("Emitente", "Complemento");
  sNFSeEmitBairro = texto("Emitente", "Bairro");
  sNFSeEmitCidade = texto("Emitente", "Cidade");
  sNFSeEmitUF = texto("Emitente", "UF");
  sNFSeCodCidade = texto("Emitente", "CodCidade");
  sNFSeSchemas = texto("Geral", "Schemas");
  sNFSeLogoMarca = texto("Geral", "LogoMarca");
  sNFSePrestLogo = texto("Geral", "PrestLogo");
  sNFSeSalvar = ini.readBool("Geral", "Salvar", true);
  sNFSePathLogs = texto("Geral", "PathSalvar");
  sNFSePrefeitura = texto("Geral", "Prefeitura");
  sNFSeArqINI = texto("Geral", "PathINI");
  sNFSeTipoAmb = ini.readInteger("WebService", "Ambiente", 0);
  sNFSeVisualizar = ini.readBool("WebService", "Visualizar", false);
  sNFSeSenhaWeb = texto("WebService", "SenhaWeb");
  sNFSeUserWeb = texto("WebService", "UserWeb");
  sNFSeSalvarSoap = ini.readBool("WebService", "SalvarSoap", false);
  sNFSeProxyHost = texto("Proxy", "Host");
  sNFSeProxyPorta = texto("Proxy", "Porta");
  sNFSeProxyUser = texto("Proxy", "User");
  sNFSeProxySenha = texto("Proxy", "Pass");
  sNFSeSmtpHost = texto("Email", "Host");
  sNFSeSmtpPort = texto("Email", "Port");
  sNFSeSmtpUser = texto("Email", "User");
  sNFSeSmtpPass = texto("Email", "Pass");
  sNFSeEmailAssunto = texto("Email", "Assunto");
  sNFSeEmailSSL = ini.readBool("Email", "SSL", false);
  sNFSeEmailTLS = ini.readBool("Email", "TLS", false);
  sNFSeEmailRemetente = texto("Email", "Remetente");
}

void TDmTorvane::ConfiguraComponenteNFSe() {
  TFiscalNFSe& nfse = moduloFiscal().FiscalNFSe1;
  TNFSeConfiguracoes& config = nfse.Configuracoes;

  config.Certificados.NumeroSerie = s(sNFSeNumSerie);
  config.Certificados.VerificarValidade = true;

  TNFSeArquivos& arquivos = config.Arquivos;
  arquivos.AdicionarLiteral = true;
  arquivos.EmissaoPathNFSe = true;
  arquivos.SetSepararPorMes(true);
  arquivos.SepararPorCNPJ = false;
  arquivos.PathGer = s(sNFSePathLogs);
  arquivos.PathSchemas = s(sNFSeSchemas);
  const std::string pasta = arquivos.GetPathGer(fiscal::DateTime(), "");
  arquivos.PathCan = pasta;
  arquivos.PathSalvar = pasta;
  arquivos.Salvar = true;

  TNFSeGeral& geral = config.Geral;
  geral.Salvar = sNFSeSalvar;
  geral.PathIniCidades = s(sNFSeArqINI);
  geral.PathIniProvedor = s(sNFSeArqINI);
  if (!SomenteNumeros(s(sNFSeCodCidade.trimmed())).empty()) {
    bool numero = false;
    const int codigo = sNFSeCodCidade.trimmed().toInt(&numero);
    geral.CodigoMunicipio = numero ? codigo : 0;
  }
  geral.SenhaWeb = s(sNFSeSenhaWeb);
  geral.UserWeb = s(sNFSeUserWeb);
  geral.Emitente.CNPJ = s(sNFSeEmitCNPJ);
  geral.Emitente.InscMun = s(sNFSeEmitIM);
  geral.Emitente.RazSocial = s(sNFSeEmitRazao);
  geral.Emitente.WebUser = s(sNFSeUserWeb);
  geral.Emitente.WebSenha = s(sNFSeSenhaWeb);
  geral.Emitente.WebFraseSecr.clear();

  TNFSeWebServices& webServices = config.WebServices;
  webServices.Salvar = sNFSeSalvarSoap;
  const auto ambiente = fiscal::StrToTipoAmbiente(std::to_string(sNFSeTipoAmb + 1));
  webServices.Ambiente = ambiente.ok ? ambiente.value : fiscal::taProducao;
  webServices.Visualizar = sNFSeVisualizar;
  webServices.ProxyHost = s(sNFSeProxyHost);
  webServices.ProxyPort = s(sNFSeProxyPorta);
  webServices.ProxyUser = s(sNFSeProxyUser);
  webServices.ProxyPass = s(sNFSeProxySenha);

  geral.SetConfigMunicipio();

  if (nfse.DANFSE != nullptr) {
    nfse.DANFSE->Logo = s(sNFSeLogoMarca);
    nfse.DANFSE->PrestLogo = s(sNFSePrestLogo);
    nfse.DANFSE->Prefeitura = s(sNFSePrefeitura);
    nfse.DANFSE->PathPDF = pasta;
    nfse.DANFSE->TipoDANFSE = tpPadrao;
  }

  // Without a mail sender linked there is nothing to configure.
  if (nfse.MAIL != nullptr && !sNFSeSmtpHost.trimmed().isEmpty() &&
      !sNFSeSmtpPort.trimmed().isEmpty() && !sNFSeSmtpUser.trimmed().isEmpty() &&
      !sNFSeSmtpPass.trimmed().isEmpty()) {
    TDEDeDevi& mail = *nfse.MAIL;
    mail.Host = s(sNFSeSmtpHost);
    mail.Port = s(sNFSeSmtpPort);
    mail.Username = s(sNFSeSmtpUser);
    mail.Password = s(sNFSeSmtpPass);
    mail.From = s(sNFSeEmailRemetente);
    mail.FromName = s(sNFSeEmitRazao);
    mail.SetTLS = sNFSeEmailTLS;
    mail.SetSSL = sNFSeEmailSSL;
  }
}

}  // namespace app
