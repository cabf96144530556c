#pragma once
// Plain HTTP and HTTPS exchanges of the application's outside services (postal-code lookups,
// the NCM list), behind a seam the tests replace. HTTPS peers are always verified: certificate
// chain and host name, TLS 1.2 or newer, against the system store plus an optional CA bundle.

#include <QString>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace app {

struct HttpRequest {
  QString method = QStringLiteral("POST");  // "POST" or "GET"
  QString url;                              // "http://" or "https://"
  QString contentType;                      // of a POST body
  QString soapAction;                       // sent quoted when not empty
  std::string body;                         // bytes of a POST
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

// The exchange itself failed: no connection, the peer's certificate refused, a time-out. The
// message is the operator's (Portuguese, naming the address); curlCode is libcurl's code.
class EHttpError : public std::runtime_error {
 public:
  EHttpError(const QString& message, int curlCode);
  int curlCode() const { return curlCode_; }

 private:
  int curlCode_;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Answers the server's reply whatever its status; throws EHttpError when none came.
  virtual HttpResponse execute(const HttpRequest& request) = 0;
};

struct CurlHttpOptions {
  std::filesystem::path caBundle;  // PEM added to the system store when the file exists
  long timeOutMs = 15000;          // the whole exchange, connection included
};

// The libcurl transport: http and https only, no redirects, no proxy.
class CurlHttpTransport final : public HttpTransport {
 public:
  explicit CurlHttpTransport(CurlHttpOptions options = {});
  HttpResponse execute(const HttpRequest& request) override;

 private:
  CurlHttpOptions options_;
};

}  // namespace app
