#pragma once
// HTTPS POST of SOAP envelopes over libcurl with OpenSSL: the company's PKCS#12 certificate as
// the TLS client certificate, the server's certificate and host name verified (TLS 1.2 or newer)
// against the system store plus SSLSettings::CABundle.

#include <atomic>
#include <string>
#include <string_view>

#include "fiscal/dfe/ssl_settings.h"
#include "fiscal/dfe/transport.h"

namespace fiscal {

class TDFeHttpOpenSSL final : public Transport {
 public:
  // Reads `settings` at each send; they must outlive the strategy.
  explicit TDFeHttpOpenSSL(const SSLSettings& settings) : settings_(settings) {}

  // Failures throw EFiscalDFeException with "Erro Interno: <curl code>\r\nErro HTTP: <status>\r\n
  // URL: <url>\r\n" and the curl error text; an SSLType this build does not offer (anything but
  // LT_all and LT_TLSv1_2) throws "<OpenSSL version>, não suporta <type>" before connecting.
  std::string Enviar(std::string_view body, std::string_view url, std::string_view soapAction,
                     std::string_view mimeType) override;
  int HTTPResultCode() const override { return httpResultCode_; }
  int InternalErrorCode() const override { return internalErrorCode_; }
  // Makes a running Enviar (on another thread) fail as soon as libcurl calls back.
  void Abortar() { abort_ = true; }

 private:
  const SSLSettings& settings_;
  int httpResultCode_ = 0;
  int internalErrorCode_ = 0;
  std::atomic<bool> abort_ = false;
};

}  // namespace fiscal
