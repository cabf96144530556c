#pragma once
// One HTTPS POST over libcurl with OpenSSL, shared by every HTTP strategy of the security facade:
// the server's certificate chain and host name always verified (TLS 1.2 or newer) against the
// system store plus an optional CA bundle, the client certificate handed over as PKCS#12 bytes in
// memory. Transport failures are results (curl code and text), not exceptions.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace fiscal {

// The most of an answer's body that is read: beyond it the exchange ends as a failure (a SOAP
// answer of the authority is a few kilobytes; a distribution answer at most some hundreds).
inline constexpr std::size_t kLimiteRespostaBytes = 8 * 1024 * 1024;

// The failure text of an answer whose body passes `limite` bytes.
std::string RespostaExcedeLimite(std::size_t limite);

struct HttpRequest {
  std::string url;  // must start with "https://"
  std::string contentType;
  std::string soapAction;    // sent quoted; none when empty
  std::string clientPkcs12;  // no client certificate when empty
  std::string clientPassword;
  std::string caBundle;  // PEM file added to the system store when it exists
  std::string proxyHost, proxyPort, proxyUser, proxyPass;
  long timeOutMs = 5000;   // the whole exchange, connection included, however slow the body
  bool tls12Only = false;  // false: TLS 1.2 or newer
  std::size_t maxBodyBytes = kLimiteRespostaBytes;
};

struct HttpOutcome {
  int curlCode = 0;  // 0 when the exchange completed; an answer past the limit has a code too
  std::string curlText;
  int status = 0;  // HTTP status, 0 when no answer came
  std::string body;
};

// "EmissorNFe/" and the program's version: the User-Agent of every request.
std::string HttpUserAgent();

class HttpExchange {
 public:
  HttpExchange() = default;
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  // Posts `body` and waits for the answer at most request.timeOutMs; reads at most
  // request.maxBodyBytes of it (beyond, curlText is RespostaExcedeLimite).
  HttpOutcome Post(const HttpRequest& request, std::string_view body);
  // Called from another thread: the Post in progress fails at once; when none is in progress,
  // the next one fails before connecting. Post clears the request to abort when it returns.
  void Abort();

  // Used by libcurl's callbacks.
  bool aborted() const { return aborted_; }
  int openSocket(int domain, int type, int protocol);
  void closeSocket(int socket);

 private:
  std::atomic<bool> aborted_ = false;
  std::mutex socketMutex_;
  int socket_ = -1;
};

}  // namespace fiscal
