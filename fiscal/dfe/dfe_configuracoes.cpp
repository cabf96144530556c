#include "fiscal/dfe/dfe_configuracoes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/keyed_xor.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/dfe/fiscal_dfe.h"
#include "fiscal/dfe/services_table.h"

namespace fiscal {

namespace {

int codeNumber(const std::string& code) {
  int value = 0;
  std::from_chars(code.data(), code.data() + code.size(), value);
  return value;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return lines;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Nine digits of the time of day, "hhnnsszzz".
std::string timeOfDayKey() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto sinceMidnight = duration_cast<milliseconds>(now - floor<days>(now)).count();
  const auto ms = static_cast<long long>(sinceMidnight);
  char text[16];
  std::snprintf(text, sizeof text, "%02lld%02lld%02lld%03lld", ms / 3600000 % 24, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

bool isProgramBeingRun(const TConfiguracoes& configuracoes) {
  return configuracoes.Owner() != nullptr;
}

}  // namespace

// General settings.

int TGeralConf::FormaEmissaoCodigo() const {
  return codeNumber(TipoEmissaoToStr(FormaEmissao));
}

std::string TGeralConf::FormatoAlerta() const {
  static constexpr std::string_view placeholders[] = {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%",
                                                      "%DESCRICAO%"};
  const bool hasPlaceholder = std::any_of(
      std::begin(placeholders), std::end(placeholders), [this](std::string_view placeholder) {
        return formatoAlerta_.find(placeholder) != std::string::npos;
      });
  return hasPlaceholder ? formatoAlerta_ : std::string(kFormatoAlertaPadrao);
}

void TGeralConf::SetSSLLib(TSSLLib value) {
  struct Preset {
    TSSLLib lib;
    TSSLCryptLib crypt;
    TSSLHttpLib http;
    TSSLXmlSignLib sign;
  };
  static constexpr Preset presets[] = {
      {libNone, cryNone, httpNone, xsNone},
      {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
      {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
      {libCapicomDelphiSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
      {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
  };
  recompute_ = false;
  for (const auto& preset : presets) {
    if (preset.lib != value) continue;
    SetSSLCryptLib(preset.crypt);
    SetSSLHttpLib(preset.http);
    SetSSLXmlSignLib(preset.sign);
  }
  recompute_ = true;
  sslLib_ = value;
}

void TGeralConf::SetSSLCryptLib(TSSLCryptLib value) {
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->SetSSLCryptLib(value);
  sslCryptLib_ = value;
  recomputeSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib value) {
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->SetSSLHttpLib(value);
  sslHttpLib_ = value;
  recomputeSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib value) {
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->SetSSLXmlSignLib(value);
  sslXmlSignLib_ = value;
  recomputeSSLLib();
}

void TGeralConf::recomputeSSLLib() {
  if (!recompute_) return;
  const auto is = [this](TSSLCryptLib c, TSSLHttpLib h, TSSLXmlSignLib s) {
    return sslCryptLib_ == c && sslHttpLib_ == h && sslXmlSignLib_ == s;
  };
  if (is(cryOpenSSL, httpOpenSSL, xsLibXml2))
    sslLib_ = libOpenSSL;
  else if (is(cryNone, httpNone, xsNone))
    sslLib_ = libNone;
  else if (is(cryCapicom, httpWinINet, xsMsXmlCapicom))
    sslLib_ = libCapicom;
  else if (is(cryCapicom, httpIndy, xsMsXmlCapicom))
    sslLib_ = libCapicomDelphiSoap;
  else if (is(cryWinCrypt, httpWinHttp, xsLibXml2))
    sslLib_ = libWinCrypt;
  else
    sslLib_ = libCustom;
}

// Web-service settings.

void TWebServicesConf::SetUF(std::string_view value) {
  for (std::size_t i = 0; i < TabelaSiglasUF.size(); ++i) {
    if (TabelaSiglasUF[i] != value) continue;
    uf_ = value;
    ufCodigo_ = TabelaCodigosUF[i];
    return;
  }
}

void TWebServicesConf::SetSSLType(TSSLType value) {
  if (value == sslType_) return;
  sslType_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->SSLType = value;
}

void TWebServicesConf::SetTimeOut(int value) {
  if (value == timeOut_) return;
  timeOut_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->TimeOut = value;
}

void TWebServicesConf::SetTimeOutPorThread(bool value) {
  if (value == timeOutPorThread_) return;
  timeOutPorThread_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->TimeOutPorThread = value;
}

void TWebServicesConf::SetProxyHost(std::string_view value) {
  if (value == proxyHost_) return;
  proxyHost_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->ProxyHost = proxyHost_;
}

void TWebServicesConf::SetProxyPort(std::string_view value) {
  if (value == proxyPort_) return;
  proxyPort_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->ProxyPort = proxyPort_;
}

void TWebServicesConf::SetProxyUser(std::string_view value) {
  if (value == proxyUser_) return;
  proxyUser_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->ProxyUser = proxyUser_;
}

void TWebServicesConf::SetProxyPass(std::string_view value) {
  if (value == proxyPass_) return;
  proxyPass_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->ProxyPass = proxyPass_;
}

std::string TWebServicesConf::CABundle() const {
  if (caBundle_.empty() && isProgramBeingRun(fpConfiguracoes))
    return ExeFolder() + "ICP-Brasil.pem";
  return caBundle_;
}

void TWebServicesConf::SetCABundle(std::string_view value) {
  caBundle_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->CABundle = CABundle();
}

std::string TWebServicesConf::LerParamsArquivo() const {
  const std::filesystem::path file = fpConfiguracoes.Arquivos().IniServicos();
  std::error_code error;
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) return {};
  return readWholeFile(file);
}

std::string TWebServicesConf::LerParamsRecurso() const {
  const auto table = BuiltInServicesTable(ResourceName);
  if (!table) throw EFiscalDFeException("Recurso não encontrado: " + ResourceName);
  return std::string(*table);
}

void TWebServicesConf::LerParams() {
  std::string text = LerParamsArquivo();
  if (text.empty()) text = LerParamsRecurso();
  Params = splitLines(text);
}

// Certificate settings.

void TCertificadosConf::SetDadosPFX(std::string_view value) {
  if (value == dadosPFX_) return;
  dadosPFX_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->SetDadosPFX(dadosPFX_);
}

void TCertificadosConf::SetArquivoPFX(std::string_view value) {
  if (value == arquivoPFX_) return;
  arquivoPFX_ = value;
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->SetArquivoPFX(arquivoPFX_);
}

void TCertificadosConf::SetNumeroSerie(std::string_view value) {
  if (value == numeroSerie_) return;
  std::string cleaned;
  for (const char c : value)
    if (c != ' ') cleaned += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  numeroSerie_ = trimText(cleaned);
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->SetNumeroSerie(numeroSerie_);
}

std::string TCertificadosConf::Senha() const {
  return KeyedXorText(senhaCrypt_, chaveCrypt_);
}

void TCertificadosConf::SetSenha(std::string_view value) {
  if (!chaveCrypt_.empty() && KeyedXorText(value, chaveCrypt_) == senhaCrypt_) return;
  chaveCrypt_ = timeOfDayKey();
  senhaCrypt_ = KeyedXorText(value, chaveCrypt_);
  if (auto* ssl = fpConfiguracoes.SSL()) ssl->SetSenha(value);
}

// File settings.

std::string TArquivosConf::PathSalvar() {
  if (pathSalvar_.empty() && isProgramBeingRun(fpConfiguracoes)) pathSalvar_ = ExeFolder() + "Docs";
  pathSalvar_ = WithTrailingBackslash(pathSalvar_);
  return pathSalvar_;
}

std::string TArquivosConf::PathSchemas() {
  if (pathSchemas_.empty() && isProgramBeingRun(fpConfiguracoes))
    pathSchemas_ = ExeFolder() + "Schemas";
  pathSchemas_ = WithTrailingBackslash(pathSchemas_);
  return pathSchemas_;
}

std::string TArquivosConf::IniServicos() {
  if (iniServicos_.empty() && isProgramBeingRun(fpConfiguracoes))
    iniServicos_ = ExeFolder() + fpConfiguracoes.WebServices().ResourceName + ".ini";
  return iniServicos_;
}

void TArquivosConf::SetSepararPorMes(bool value) {
  separarPorMes_ = value;
  if (!value) separarPorDia_ = false;
}

void TArquivosConf::SetSepararPorDia(bool value) {
  separarPorDia_ = value;
  if (value) separarPorMes_ = true;
}

// The configuration.

TConfiguracoes::TConfiguracoes(TFiscalDFe* owner, bool criarPartes) : owner_(owner) {
  if (criarPartes) Criar();
}

void TConfiguracoes::Criar() {
  geral_ = CriarGeralConf();
  webServices_ = CriarWebServicesConf();
  certificados_ = CriarCertificadosConf();
  arquivos_ = CriarArquivosConf();
  respTec_ = CriarRespTecConf();
}

TDFeSSL* TConfiguracoes::SSL() const {
  return owner_ != nullptr ? &owner_->SSL() : nullptr;
}

void TConfiguracoes::LerParams(const std::string& nomeArqParams) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(nomeArqParams, error))
    throw EFiscalDFeException("Arquivo de Parâmetro não encontrado: " + nomeArqParams);
  WebServices().Params = splitLines(readWholeFile(nomeArqParams));
}

std::unique_ptr<TGeralConf> TConfiguracoes::CriarGeralConf() {
  return std::make_unique<TGeralConf>(*this);
}
std::unique_ptr<TWebServicesConf> TConfiguracoes::CriarWebServicesConf() {
  return std::make_unique<TWebServicesConf>(*this);
}
std::unique_ptr<TCertificadosConf> TConfiguracoes::CriarCertificadosConf() {
  return std::make_unique<TCertificadosConf>(*this);
}
std::unique_ptr<TArquivosConf> TConfiguracoes::CriarArquivosConf() {
  return std::make_unique<TArquivosConf>(*this);
}
std::unique_ptr<TRespTecConf> TConfiguracoes::CriarRespTecConf() {
  return std::make_unique<TRespTecConf>(*this);
}

// NF-e.

void TGeralConfNFe::SetModeloDF(TpcnModeloDF value) {
  modeloDF_ = value;
  modeloDFCodigo_ = codeNumber(ModeloDFToStr(value));
}

void TGeralConfNFe::SetIdCSC(std::string_view value) {
  if (value == idCSC_) return;
  const std::string text = trimText(value);
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 0) number = 0;
  std::string digits = std::to_string(number);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  idCSC_ = digits.substr(0, 6);
}

void TGeralConfNFe::SetCSC(std::string_view value) {
  if (value == csc_) return;
  csc_ = trimText(value);
}

TConfiguracoesNFe::TConfiguracoesNFe(TFiscalDFe* owner) : TConfiguracoes(owner, false) {
  Criar();
  SessaoIni = "NFe";
  WebServices().ResourceName = "FiscalNFeServicos";
}

std::unique_ptr<TGeralConf> TConfiguracoesNFe::CriarGeralConf() {
  return std::make_unique<TGeralConfNFe>(*this);
}

std::unique_ptr<TArquivosConf> TConfiguracoesNFe::CriarArquivosConf() {
  return std::make_unique<TArquivosConfNFe>(*this);
}

}  // namespace fiscal
