/*
 * Sends a document by HTTPS POST and turns the outcome into either the answer's body or an
 * exception. Enviar runs a fixed sequence: ConfigurarHTTP checks the address and TLS choice and
 * builds the request from the owner's settings, the exchange posts it, and the subclass's Julgar
 * decides. Julgar stores the codes before it calls Falhar, because Falhar reads them back for its
 * message. The Windows-style strategies pass libcurl codes through WindowsErrorOfCurl and take the
 * wording from MontarMensagemErroWindows.
 */
#include "fiscal/dfe/dfe_http.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_case.h"

namespace fiscal {

namespace {

// Used when the owner's TimeOut is zero or negative.
constexpr int kDefaultTimeOutMs = 5000;

const char* sslTypeName(TSSLType type) {
  switch (type) {
    case LT_all:
      return "LT_all";
    case LT_SSLv2:
      return "LT_SSLv2";
    case LT_SSLv3:
      return "LT_SSLv3";
    case LT_TLSv1:
      return "LT_TLSv1";
    case LT_TLSv1_1:
      return "LT_TLSv1_1";
    case LT_TLSv1_2:
      return "LT_TLSv1_2";
    case LT_SSHv2:
      return "LT_SSHv2";
  }
  return "";
}

bool startsWithHttps(std::string_view url) {
  constexpr std::string_view scheme = "HTTPS://";
  return url.size() >= scheme.size() && upperAscii(url.substr(0, scheme.size())) == scheme;
}

// Narrower than the whole 2xx class: 204, for instance, counts as a failure.
bool successStatus(int status) {
  return status >= 200 && status <= 202;
}

}  // namespace

// Several libcurl codes may share one number, so the mapping cannot be reversed. Callers take 0 as
// "no counterpart" and fall back to curl's own code and text.
int WindowsErrorOfCurl(int curlCode) {
  switch (curlCode) {
    case CURLE_OPERATION_TIMEDOUT:
      return 12002;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return 12007;
    case CURLE_COULDNT_CONNECT:
      return 12029;
    case CURLE_GOT_NOTHING:
      return 12030;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return 12031;
    case CURLE_PEER_FAILED_VERIFICATION:
      return 12045;
    case CURLE_SSL_CONNECT_ERROR:
      return 12157;
    case CURLE_SSL_CERTPROBLEM:
      return 12185;
    default:
      return 0;
  }
}

std::string MontarMensagemErroWindows(int code) {
  struct Row {
    int code;
    const char* text;
  };
  static constexpr Row rows[] = {
      {12002, "TimeOut de Requisição"},
      {12007, "O nome do servidor não pode ser resolvido"},
      {12029, "Conexão com o Servidor falhou"},
      {12030,
       "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL incompatível foi "
       "encontrado"},
      {12031, "A conexão com o servidor foi redefinida"},
      {12045, "Certificado raiz não é confiável pelo provedor de confiança"},
      {12057,
       "Revogação do Certificado não pode ser verificada porque o servidor de revogação está "
       "offline"},
      {12157, "Erro relacionado ao Canal Seguro"},
      {12175,
       "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) enviado pelo "
       "servidor"},
      {12185,
       "O contexto para o certificado de cliente SSL não tem uma chave privada associada a ele. O "
       "certificado de cliente pode ter sido importado para o computador sem a chave privada"},
      {12186, "Falha ao obter a Chave Privada do Certificado para comunicação segura"},
  };
  // A number without a row yields just the prefix, so 0 gives "Erro: 0".
  std::string text = "Erro: " + std::to_string(code);
  for (const auto& row : rows) {
    if (row.code == code) text += std::string(" - ") + row.text;
  }
  return text;
}

// --- the shared libcurl strategy --------------------------------------------------------------

void TDFeHttpLibCurl::ConfigurarHTTP(std::string_view url, std::string_view soapAction,
                                     std::string_view mimeType) {
  // Cleared before the checks, so a refused address or TLS type does not leave the codes of the
  // previous send visible.
  httpResultCode_ = 0;
  internalErrorCode_ = 0;
  if (!startsWithHttps(url))
    throw EFiscalDFeException("Endereço sem HTTPS recusado: " + std::string(url));
  if (owner_.SSLType != LT_all && owner_.SSLType != LT_TLSv1_2) {
    throw EFiscalDFeException(std::string(OpenSSL_version(OPENSSL_VERSION)) + ", não suporta " +
                              sslTypeName(owner_.SSLType));
  }
  // Built in a local and moved into the member at the end: an exception while reading the settings
  // leaves the earlier request untouched.
  HttpRequest request;
  request.url = url;
  request.contentType = TipoConteudo(mimeType);
  request.soapAction = soapAction;
  if (owner_.UseCertificateHTTP) {
    request.clientIdentity = owner_.SSLCryptClass().IdentidadeTLS();
    // The PKCS#12 bytes and password are fetched only when the crypto strategy offers no ready TLS
    // identity.
    if (!request.clientIdentity) {
      request.clientPkcs12 = owner_.SSLCryptClass().CertPFXData();
      request.clientPassword = owner_.Senha();
    }
  }
  request.caBundle = owner_.CABundle;
  request.proxyHost = owner_.ProxyHost;
  request.proxyPort = owner_.ProxyPort;
  request.proxyUser = owner_.ProxyUser;
  request.proxyPass = owner_.ProxyPass;
  // MargemTimeOut is added to the default as well: a TimeOut of 0 gives 5000 plus the margin.
  request.timeOutMs = (owner_.TimeOut > 0 ? owner_.TimeOut : kDefaultTimeOutMs) + MargemTimeOut;
  // LT_all passes the check above but leaves this false; only an explicit LT_TLSv1_2 sets it.
  request.tls12Only = owner_.SSLType == LT_TLSv1_2;
  request_ = std::move(request);
}

std::string TDFeHttpLibCurl::Enviar(std::string_view conteudoXml, std::string_view url,
                                    std::string_view soapAction, std::string_view mimeType) {
  ConfigurarHTTP(url, soapAction, mimeType);
  return Julgar(exchange_.Post(request_, conteudoXml));
}

// Goes through the virtual getters, not the fields, so TDFeHttpIndy's message shows an internal
// error of 0. The URL comes from the stored request, so ConfigurarHTTP must have run.
void TDFeHttpLibCurl::Falhar(const std::string& detail) const {
  throw EFiscalDFeException("Erro Interno: " + std::to_string(InternalErrorCode()) +
                            "\r\nErro HTTP: " + std::to_string(HTTPResultCode()) +
                            "\r\nURL: " + request_.url + "\r\n" + detail);
}

// --- the three choices ------------------------------------------------------------------------

std::string TDFeHttpOpenSSL::Julgar(const HttpOutcome& outcome) {
  httpResultCode_ = outcome.status;
  internalErrorCode_ = outcome.curlCode;
  // The transport error is tested before the status, since a failed exchange may have no
  // meaningful status.
  if (outcome.curlCode != 0) Falhar(outcome.curlText);
  if (!successStatus(outcome.status)) Falhar("HTTP " + std::to_string(outcome.status));
  return outcome.body;
}

TDFeHttpWinHttp::TDFeHttpWinHttp(TDFeSSL& owner)
    : TDFeHttpLibCurl(owner), winINet_(owner.SSLHttpLib() == httpWinINet) {}

std::string TDFeHttpWinHttp::TipoConteudo(std::string_view mimeType) const {
  // The search ignores case, so a type that already has "charset=" in any spelling is returned
  // unchanged and gets no second one.
  if (upperAscii(mimeType).find("CHARSET=") != std::string::npos) return std::string(mimeType);
  return std::string(mimeType) + "; charset=utf-8";
}

std::string TDFeHttpWinHttp::Julgar(const HttpOutcome& outcome) {
  const int windows = WindowsErrorOfCurl(outcome.curlCode);
  httpResultCode_ = outcome.status;
  // A time-out, curl code 28, is stored as 12002; a code without a Windows number is kept as it
  // is, and success stays 0.
  internalErrorCode_ = windows != 0 ? windows : outcome.curlCode;
  if (outcome.curlCode != 0)
    Falhar(windows != 0 ? MontarMensagemErroWindows(windows) : outcome.curlText);
  if (!successStatus(outcome.status)) Falhar("");
  // Reached only after a successful exchange, so the internal code is 0 and the detail ends in
  // "Erro: 0".
  if (winINet_ && outcome.body.empty())
    Falhar("Erro: Requisição não enviada.\r\n" + MontarMensagemErroWindows(internalErrorCode_));
  return outcome.body;
}

std::string TDFeHttpIndy::Julgar(const HttpOutcome& outcome) {
  if (outcome.curlCode != 0) {
    const int windows = WindowsErrorOfCurl(outcome.curlCode);
    // The transport code takes the place of the HTTP status: a time-out reads "Erro Interno: 0"
    // and "Erro HTTP: 12002".
    httpResultCode_ = windows != 0 ? windows : outcome.curlCode;
    Falhar(windows != 0 ? MontarMensagemErroWindows(windows) : outcome.curlText);
  }
  httpResultCode_ = outcome.status;
  if (!successStatus(outcome.status)) Falhar("HTTP " + std::to_string(outcome.status));
  return outcome.body;
}

}  // namespace fiscal
