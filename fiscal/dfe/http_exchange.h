#pragma once
// One HTTPS POST over libcurl with OpenSSL, shared by every HTTP strategy of the security facade:
// the server's certificate chain and host name always verified (TLS 1.2 or newer) against the
// system store plus an optional CA bundle, the client certificate presented from its decoded
// identity (or handed over as PKCS#12 bytes in memory). Transport failures are results (curl code
// and text), not exceptions.
//
// An exchange keeps its libcurl handle from one POST to the next while the client identity stays
// the same, so that a connection the authority keeps open and the trusted authorities already
// read serve the next POST (TLS sessions are not resumed: a new connection makes a whole
// handshake); another identity gets a new handle, so no connection made under the old
// certificate is used again.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/dfe/curl_handles.h"

namespace fiscal {

struct TlsClientIdentity;

// The most of an answer's body that is read: beyond it the exchange ends as a failure (a SOAP
// answer of the authority is a few kilobytes; a distribution answer at most some hundreds).
inline constexpr std::size_t kLimiteRespostaBytes = 8 * 1024 * 1024;

// The failure text of an answer whose body passes `limite` bytes.
std::string RespostaExcedeLimite(std::size_t limite);

struct HttpRequest {
  std::string url;  // must start with "https://"
  std::string contentType;
  std::string soapAction;  // sent quoted; none when empty
  // The client certificate: the decoded identity when given, else the PKCS#12 bytes (none when
  // both are empty).
  std::shared_ptr<const TlsClientIdentity> clientIdentity;
  std::string clientPkcs12;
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
  // request.maxBodyBytes of it (beyond, curlText is RespostaExcedeLimite). Posts of one exchange
  // never run at once.
  HttpOutcome Post(const HttpRequest& request, std::string_view body);
  // Called from another thread: the Post in progress fails at once; when none is in progress,
  // the next one fails before connecting. Post clears the request to abort when it returns.
  void Abort();

  // Used by libcurl's callbacks.
  bool aborted() const { return aborted_; }
  int openSocket(int domain, int type, int protocol);
  void closeSocket(int socket);

 private:
  // The handle kept for the request's client identity, reset to no options; a new one for
  // another identity. Null when libcurl cannot make one.
  CURL* handleFor(const HttpRequest& request);

  std::mutex postMutex_;
  std::atomic<bool> aborted_ = false;
  std::mutex socketMutex_;
  std::vector<int> sockets_;  // every connection libcurl holds open, kept ones included
  // Declared after what its callbacks use: the handle closes its connections first.
  std::shared_ptr<const TlsClientIdentity> identity_;
  std::string pkcs12_;
  std::string password_;
  lcurl::Handle handle_;
};

}  // namespace fiscal
