// The INI form of the configuration: section "DFe" for what every document family shares and the
// section named SessaoIni ("NFe") for the family's own keys.

#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/keyed_xor.h"
#include "fiscal/dfe/dfe_configuracoes.h"
#include "fiscal/dfe/openssl_handles.h"

namespace fiscal {

namespace {

constexpr std::string_view kSecaoDFe = "DFe";

// An enumeration stored as its position; a position outside 0..count-1 keeps `atual`.
template <typename E>
E lerEnum(const IniStore& ini, std::string_view secao, std::string_view chave, E atual, int count) {
  const int valor = ini.readInteger(secao, chave, static_cast<int>(atual));
  return valor >= 0 && valor < count ? static_cast<E>(valor) : atual;
}

template <typename E>
void gravarEnum(IniStore& ini, std::string_view secao, std::string_view chave, E valor) {
  ini.writeInteger(secao, chave, static_cast<int>(valor));
}

std::string embaralhar(std::string_view dados, std::string_view chave) {
  return ossl::base64Encode(chave.empty() ? std::string(dados) : KeyedXorText(dados, chave));
}

std::string desembaralhar(std::string_view texto, std::string_view chave) {
  const std::string dados = ossl::base64Decode(texto);
  return chave.empty() ? dados : KeyedXorText(dados, chave);
}

// Binary data (PKCS#12) is scrambled as its Base64 text: the scrambler leaves a byte equal to its
// key byte as it is, so a zero byte would come back as that key byte.
std::string embaralharBinario(std::string_view dados, std::string_view chave) {
  return chave.empty() ? embaralhar(dados, chave) : embaralhar(ossl::base64Encode(dados), chave);
}

std::string desembaralharBinario(std::string_view texto, std::string_view chave) {
  return chave.empty() ? desembaralhar(texto, chave)
                       : ossl::base64Decode(desembaralhar(texto, chave));
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

void TConfiguracoes::GravarIni(IniStore& ini) {
  Geral().GravarIni(ini);
  WebServices().GravarIni(ini);
  Certificados().GravarIni(ini);
  Arquivos().GravarIni(ini);
  RespTec().GravarIni(ini);
}

void TConfiguracoes::LerIni(const IniStore& ini) {
  Geral().LerIni(ini);
  WebServices().LerIni(ini);
  Certificados().LerIni(ini);
  Arquivos().LerIni(ini);
  RespTec().LerIni(ini);
}

void TGeralConf::GravarIni(IniStore& ini) const {
  gravarEnum(ini, kSecaoDFe, "SSLCryptLib", SSLCryptLib());
  gravarEnum(ini, kSecaoDFe, "SSLHttpLib", SSLHttpLib());
  gravarEnum(ini, kSecaoDFe, "SSLXmlSignLib", SSLXmlSignLib());
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  gravarEnum(ini, secao, "FormaEmissao", FormaEmissao);
  ini.writeBool(secao, "SalvarGer", Salvar);
  ini.writeBool(secao, "ExibirErroSchema", ExibirErroSchema);
  ini.writeString(secao, "FormatoAlerta", FormatoAlerta());
  ini.writeBool(secao, "RetirarAcentos", RetirarAcentos);
  ini.writeBool(secao, "RetirarEspacos", RetirarEspacos);
  ini.writeBool(secao, "IdentarXML", IdentarXML);
  ini.writeBool(secao, "ValidarDigest", ValidarDigest);
}

void TGeralConf::LerIni(const IniStore& ini) {
  SetSSLCryptLib(lerEnum(ini, kSecaoDFe, "SSLCryptLib", SSLCryptLib(), cryWinCrypt + 1));
  SetSSLHttpLib(lerEnum(ini, kSecaoDFe, "SSLHttpLib", SSLHttpLib(), httpIndy + 1));
  SetSSLXmlSignLib(lerEnum(ini, kSecaoDFe, "SSLXmlSignLib", SSLXmlSignLib(), xsLibXml2 + 1));
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  FormaEmissao = lerEnum(ini, secao, "FormaEmissao", FormaEmissao, teOffLine + 1);
  Salvar = ini.readBool(secao, "SalvarGer", Salvar);
  ExibirErroSchema = ini.readBool(secao, "ExibirErroSchema", ExibirErroSchema);
  SetFormatoAlerta(ini.readString(secao, "FormatoAlerta", FormatoAlerta()));
  RetirarAcentos = ini.readBool(secao, "RetirarAcentos", RetirarAcentos);
  RetirarEspacos = ini.readBool(secao, "RetirarEspacos", RetirarEspacos);
  IdentarXML = ini.readBool(secao, "IdentarXML", IdentarXML);
  ValidarDigest = ini.readBool(secao, "ValidarDigest", ValidarDigest);
}

void TWebServicesConf::GravarIni(IniStore& ini) const {
  ini.writeString(kSecaoDFe, "UF", UF());
  gravarEnum(ini, kSecaoDFe, "TimeZone.Modo", TimeZoneConf.ModoDeteccao());
  ini.writeString(kSecaoDFe, "TimeZone.Str", TimeZoneConf.TimeZoneStr());
  ini.writeString(kSecaoDFe, "Proxy.Host", ProxyHost());
  ini.writeString(kSecaoDFe, "Proxy.Port", ProxyPort());
  ini.writeString(kSecaoDFe, "Proxy.User", ProxyUser());
  const std::string& chave =
      trimmed(fpConfiguracoes.ChaveCryptINI).empty() ? ProxyHost() : fpConfiguracoes.ChaveCryptINI;
  ini.writeString(kSecaoDFe, "Proxy.Pass", embaralhar(ProxyPass(), chave));
  ini.writeString(kSecaoDFe, "CABundle", CABundle());
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  gravarEnum(ini, secao, "Ambiente", Ambiente);
  ini.writeBool(secao, "SalvarWS", Salvar);
  ini.writeInteger(secao, "Timeout", TimeOut());
  ini.writeBool(secao, "TimeoutPorThread", TimeOutPorThread());
  ini.writeBool(secao, "Visualizar", Visualizar);
  ini.writeBool(secao, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
  ini.writeInteger(secao, "AguardarConsultaRet", static_cast<int>(AguardarConsultaRet));
  ini.writeInteger(secao, "IntervaloTentativas", static_cast<int>(IntervaloTentativas()));
  ini.writeInteger(secao, "Tentativas", Tentativas());
  gravarEnum(ini, secao, "SSLType", SSLType());
  ini.writeString(secao, "QuebradeLinha", QuebradeLinha);
}

void TWebServicesConf::LerIni(const IniStore& ini) {
  SetUF(ini.readString(kSecaoDFe, "UF", UF()));
  TimeZoneConf.setModoDeteccao(lerEnum(ini, kSecaoDFe, "TimeZone.Modo", TimeZoneConf.ModoDeteccao(),
                                       static_cast<int>(TTimeZoneModoDeteccao::tzManual) + 1));
  TimeZoneConf.setTimeZoneStr(
      ini.readString(kSecaoDFe, "TimeZone.Str", TimeZoneConf.TimeZoneStr()));
  SetProxyHost(ini.readString(kSecaoDFe, "Proxy.Host", ProxyHost()));
  SetProxyPort(ini.readString(kSecaoDFe, "Proxy.Port", ProxyPort()));
  SetProxyUser(ini.readString(kSecaoDFe, "Proxy.User", ProxyUser()));
  const std::string chave =
      trimmed(fpConfiguracoes.ChaveCryptINI).empty() ? ProxyHost() : fpConfiguracoes.ChaveCryptINI;
  SetProxyPass(desembaralhar(ini.readString(kSecaoDFe, "Proxy.Pass", ""), chave));
  SetCABundle(ini.readString(kSecaoDFe, "CABundle", CABundle()));
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  Ambiente = lerEnum(ini, secao, "Ambiente", Ambiente, taHomologacao + 1);
  Salvar = ini.readBool(secao, "SalvarWS", Salvar);
  SetTimeOut(ini.readInteger(secao, "Timeout", TimeOut()));
  SetTimeOutPorThread(ini.readBool(secao, "TimeoutPorThread", TimeOutPorThread()));
  Visualizar = ini.readBool(secao, "Visualizar", Visualizar);
  AjustaAguardaConsultaRet =
      ini.readBool(secao, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
  const int aguardar =
      ini.readInteger(secao, "AguardarConsultaRet", static_cast<int>(AguardarConsultaRet));
  if (aguardar >= 0) AguardarConsultaRet = static_cast<unsigned>(aguardar);
  const int intervalo =
      ini.readInteger(secao, "IntervaloTentativas", static_cast<int>(IntervaloTentativas()));
  SetIntervaloTentativas(intervalo < 0 ? 0u : static_cast<unsigned>(intervalo));
  SetTentativas(ini.readInteger(secao, "Tentativas", Tentativas()));
  SetSSLType(lerEnum(ini, secao, "SSLType", SSLType(), LT_SSHv2 + 1));
  QuebradeLinha = ini.readString(secao, "QuebradeLinha", QuebradeLinha);
}

void TCertificadosConf::GravarIni(IniStore& ini) const {
  const std::string& chave = fpConfiguracoes.ChaveCryptINI;
  ini.writeString(kSecaoDFe, "ArquivoPFX", ArquivoPFX());
  ini.writeString(kSecaoDFe, "DadosPFX", embaralharBinario(DadosPFX(), chave));
  ini.writeString(kSecaoDFe, "Senha", embaralhar(Senha(), chave));
  ini.writeString(kSecaoDFe, "NumeroSerie", NumeroSerie());
  ini.writeBool(kSecaoDFe, "VerificarValidade", VerificarValidade);
}

void TCertificadosConf::LerIni(const IniStore& ini) {
  const std::string& chave = fpConfiguracoes.ChaveCryptINI;
  SetArquivoPFX(ini.readString(kSecaoDFe, "ArquivoPFX", ArquivoPFX()));
  SetDadosPFX(desembaralharBinario(ini.readString(kSecaoDFe, "DadosPFX", ""), chave));
  SetSenha(desembaralhar(ini.readString(kSecaoDFe, "Senha", ""), chave));
  SetNumeroSerie(ini.readString(kSecaoDFe, "NumeroSerie", NumeroSerie()));
  VerificarValidade = ini.readBool(kSecaoDFe, "VerificarValidade", VerificarValidade);
}

void TArquivosConf::GravarIni(IniStore& ini) {
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  ini.writeString(secao, "PathSalvar", PathSalvar());
  ini.writeString(secao, "PathSchemas", PathSchemas());
  ini.writeString(secao, "IniServicos", IniServicos());
  ini.writeBool(secao, "SalvarArq", Salvar);
  ini.writeBool(secao, "AdicionarLiteral", AdicionarLiteral);
  ini.writeBool(secao, "SepararPorCNPJ", SepararPorCNPJ);
  ini.writeBool(secao, "SepararPorModelo", SepararPorModelo);
  ini.writeBool(secao, "SepararPorAno", SepararPorAno);
  ini.writeBool(secao, "SepararPorMes", SepararPorMes());
  ini.writeBool(secao, "SepararPorDia", SepararPorDia());
}

void TArquivosConf::LerIni(const IniStore& ini) {
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  SetPathSalvar(ini.readString(secao, "PathSalvar", PathSalvar()));
  SetPathSchemas(ini.readString(secao, "PathSchemas", PathSchemas()));
  SetIniServicos(ini.readString(secao, "IniServicos", IniServicos()));
  Salvar = ini.readBool(secao, "SalvarArq", Salvar);
  AdicionarLiteral = ini.readBool(secao, "AdicionarLiteral", AdicionarLiteral);
  SepararPorCNPJ = ini.readBool(secao, "SepararPorCNPJ", SepararPorCNPJ);
  SepararPorModelo = ini.readBool(secao, "SepararPorModelo", SepararPorModelo);
  SepararPorAno = ini.readBool(secao, "SepararPorAno", SepararPorAno);
  SetSepararPorMes(ini.readBool(secao, "SepararPorMes", SepararPorMes()));
  SetSepararPorDia(ini.readBool(secao, "SepararPorDia", SepararPorDia()));
}

void TRespTecConf::GravarIni(IniStore& ini) const {
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  ini.writeInteger(secao, "IdCSRT", IdCSRT);
  ini.writeString(secao, "CSRT", CSRT);
}

void TRespTecConf::LerIni(const IniStore& ini) {
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  IdCSRT = ini.readInteger(secao, "IdCSRT", IdCSRT);
  CSRT = ini.readString(secao, "CSRT", CSRT);
}

void TGeralConfNFe::GravarIni(IniStore& ini) const {
  TGeralConf::GravarIni(ini);
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  ini.writeString(secao, "IdCSC", IdCSC());
  ini.writeString(secao, "CSC", CSC());
  gravarEnum(ini, secao, "ModeloDF", ModeloDF());
  gravarEnum(ini, secao, "VersaoDF", VersaoDF);
  ini.writeBool(secao, "AtualizarXMLCancelado", AtualizarXMLCancelado);
  gravarEnum(ini, secao, "VersaoQRCode", VersaoQRCode);
  ini.writeBool(secao, "CamposFatObrigatorios", CamposFatObrigatorios);
  gravarEnum(ini, secao, "TagNT2018005", ForcarGerarTagRejeicao938);
}

void TGeralConfNFe::LerIni(const IniStore& ini) {
  TGeralConf::LerIni(ini);
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  SetIdCSC(ini.readString(secao, "IdCSC", IdCSC()));
  SetCSC(ini.readString(secao, "CSC", CSC()));
  SetModeloDF(lerEnum(ini, secao, "ModeloDF", ModeloDF(), moNFCe + 1));
  VersaoDF = lerEnum(ini, secao, "VersaoDF", VersaoDF, ve400 + 1);
  AtualizarXMLCancelado = ini.readBool(secao, "AtualizarXMLCancelado", AtualizarXMLCancelado);
  VersaoQRCode = lerEnum(ini, secao, "VersaoQRCode", VersaoQRCode, veqr200 + 1);
  CamposFatObrigatorios = ini.readBool(secao, "CamposFatObrigatorios", CamposFatObrigatorios);
  ForcarGerarTagRejeicao938 =
      lerEnum(ini, secao, "TagNT2018005", ForcarGerarTagRejeicao938, fgtSempre + 1);
}

void TArquivosConfNFe::GravarIni(IniStore& ini) {
  TArquivosConf::GravarIni(ini);
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  ini.writeBool(secao, "SalvarEvento", SalvarEvento);
  ini.writeBool(secao, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
  ini.writeBool(secao, "EmissaoPathNFe", EmissaoPathNFe);
  ini.writeBool(secao, "NormatizarMunicipios", NormatizarMunicipios);
  ini.writeString(secao, "PathNFe", PathNFe);
  ini.writeString(secao, "PathInu", PathInu);
  ini.writeString(secao, "PathEvento", PathEvento);
  ini.writeString(secao, "PathArquivoMunicipios", PathArquivoMunicipios);
  ini.writeString(secao, "Download.PathDownload", DownloadNFe.PathDownload);
  ini.writeBool(secao, "Download.SepararPorNome", DownloadNFe.SepararPorNome);
}

void TArquivosConfNFe::LerIni(const IniStore& ini) {
  TArquivosConf::LerIni(ini);
  const std::string& secao = fpConfiguracoes.SessaoIni;
  if (secao.empty()) return;
  SalvarEvento = ini.readBool(secao, "SalvarEvento", SalvarEvento);
  SalvarApenasNFeProcessadas =
      ini.readBool(secao, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
  EmissaoPathNFe = ini.readBool(secao, "EmissaoPathNFe", EmissaoPathNFe);
  NormatizarMunicipios = ini.readBool(secao, "NormatizarMunicipios", NormatizarMunicipios);
  PathNFe = ini.readString(secao, "PathNFe", PathNFe);
  PathInu = ini.readString(secao, "PathInu", PathInu);
  PathEvento = ini.readString(secao, "PathEvento", PathEvento);
  PathArquivoMunicipios = ini.readString(secao, "PathArquivoMunicipios", PathArquivoMunicipios);
  DownloadNFe.PathDownload =
      ini.readString(secao, "Download.PathDownload", DownloadNFe.PathDownload);
  DownloadNFe.SepararPorNome =
      ini.readBool(secao, "Download.SepararPorNome", DownloadNFe.SepararPorNome);
}

}  // namespace fiscal
