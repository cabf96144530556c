#pragma once
// The HTTP strategies of the security facade. Every choice posts through the one libcurl exchange
// (HttpExchange); they differ in how a failed exchange is reported. Each reads the facade's
// settings at every send (proxy, TimeOut, SSLType, UseCertificateHTTP, CABundle) and the client
// certificate as PKCS#12 bytes from the crypto strategy.
//
// A failure throws EFiscalDFeException "Erro Interno: <code>\r\nErro HTTP: <status>\r\nURL: <url>"
// followed by "\r\n" and a detail. Before connecting, an address that is not "https://" throws
// "Endereço sem HTTPS recusado: <url>" and a TLS version below 1.2 (or LT_SSHv2) throws
// "<OpenSSL version>, não suporta <type>".

#include <string>
#include <string_view>

#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/http_exchange.h"

namespace fiscal {

class TDFeHttpLibCurl : public TDFeSSLHttpClass {
 public:
  using TDFeSSLHttpClass::TDFeSSLHttpClass;

  std::string ClassName() const override { return "TDFeHttpLibCurl"; }
  int HTTPResultCode() const override { return httpResultCode_; }
  int InternalErrorCode() const override { return internalErrorCode_; }
  // Takes the facade's settings for the next exchange; refuses what must not be sent.
  void ConfigurarHTTP(std::string_view url, std::string_view soapAction,
                      std::string_view mimeType) override;
  std::string Enviar(std::string_view conteudoXml, std::string_view url,
                     std::string_view soapAction, std::string_view mimeType) override;
  // From another thread: the exchange in progress fails at once (or the next one, when none is).
  void Abortar() override { exchange_.Abort(); }

 protected:
  // The answer's body, or throws; sets the two codes.
  virtual std::string Julgar(const HttpOutcome& outcome) = 0;
  [[noreturn]] void Falhar(const std::string& detail) const;
  // The Content-Type sent: the MIME type as given.
  virtual std::string TipoConteudo(std::string_view mimeType) const {
    return std::string(mimeType);
  }

  int httpResultCode_ = 0;
  int internalErrorCode_ = 0;

 private:
  HttpRequest request_;
  HttpExchange exchange_;
};

// httpOpenSSL: curl's code and text; a status outside 200 to 202 is a failure ("HTTP <status>").
class TDFeHttpOpenSSL final : public TDFeHttpLibCurl {
 public:
  using TDFeHttpLibCurl::TDFeHttpLibCurl;
  std::string ClassName() const override { return "TDFeHttpOpenSSL"; }

 protected:
  std::string Julgar(const HttpOutcome& outcome) override;
};

// httpWinHttp and httpWinINet (picked by the facade's SSLHttpLib at construction). A failure of
// the kind Windows numbers reports that number and its text ("Erro: 12002 - TimeOut de
// Requisição"); other failures keep curl's code and text. A status outside 200 to 202 fails with
// an empty detail. Under httpWinINet a 2xx answer without a body fails too
// ("Erro: Requisição não enviada.\r\n" + the error text). The Content-Type carries
// "; charset=utf-8" unless the MIME type already names a charset.
class TDFeHttpWinHttp final : public TDFeHttpLibCurl {
 public:
  explicit TDFeHttpWinHttp(TDFeSSL& owner);
  std::string ClassName() const override { return "TDFeHttpWinHttp"; }
  bool WinINet() const { return winINet_; }

 protected:
  std::string Julgar(const HttpOutcome& outcome) override;
  std::string TipoConteudo(std::string_view mimeType) const override;

 private:
  bool winINet_;
};

// httpIndy: InternalErrorCode stays 0; a failed exchange reports the Windows number (or curl's
// code) as HTTPResultCode with its text, a status outside 200 to 202 that status ("HTTP <status>").
class TDFeHttpIndy final : public TDFeHttpLibCurl {
 public:
  using TDFeHttpLibCurl::TDFeHttpLibCurl;
  std::string ClassName() const override { return "TDFeHttpIndy"; }
  int InternalErrorCode() const override { return 0; }

 protected:
  std::string Julgar(const HttpOutcome& outcome) override;
};

// The Windows error number of a libcurl failure of the same kind (time-out 12002, unresolved
// host 12007, refused connection 12029, connection closed 12030 or reset 12031, untrusted server
// certificate 12045, TLS handshake 12157, client certificate without key 12185); 0 for others.
int WindowsErrorOfCurl(int curlCode);
// "Erro: " + the number, then " - " + its fixed text when it has one.
std::string MontarMensagemErroWindows(int code);

}  // namespace fiscal
