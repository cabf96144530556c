/*
 * Runs an HTTPS POST on a kept libcurl handle and lets another thread cut it short. Post takes
 * postMutex_, gets the handle from handleFor, sets its options anew, performs the transfer and
 * turns the result into an HttpOutcome. During the transfer libcurl calls back into the small
 * functions at the top, which present the certificate, gather the body and pass socket opening and
 * closing on to the exchange. Abort does not wait for postMutex_: it sets aborted_ and shuts down
 * the descriptors in sockets_, which openSocket and closeSocket maintain under the same
 * socketMutex_.
 */
#include "fiscal/dfe/http_exchange.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "fiscal/dfe/curl_handles.h"
#include "fiscal/dfe/tls_identity.h"

namespace fiscal {

namespace {

// Called by libcurl with the TLS context of each new connection: the identity decoded once is
// presented, nothing is read again.
CURLcode presentIdentity(CURL* /*handle*/, void* context, void* identity) {
  auto* ssl = static_cast<SSL_CTX*>(context);
  const auto* client = static_cast<const TlsClientIdentity*>(identity);
  bool ok = SSL_CTX_use_certificate(ssl, client->certificate.get()) == 1 &&
            SSL_CTX_use_PrivateKey(ssl, client->key.get()) == 1;
  if (ok && client->chain) {
    // add1 takes a reference of its own for the context, so the identity keeps owning its chain
    // and can serve further connections.
    for (int i = 0; ok && i < sk_X509_num(client->chain.get()); ++i)
      ok = SSL_CTX_add1_chain_cert(ssl, sk_X509_value(client->chain.get(), i)) == 1;
  }
  if (ok) return CURLE_OK;
  // OpenSSL's error queue belongs to the thread: entries left here could be taken for the failure
  // of a later, unrelated call.
  ERR_clear_error();
  return CURLE_SSL_CERTPROBLEM;
}

// A non-zero answer makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which covers
// moments when no socket is there to be shut down.
int progress(void* exchange, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const HttpExchange*>(exchange)->aborted() ? 1 : 0;
}

// The answer's body, up to its limit: a byte more ends the exchange.
struct CorpoLimitado {
  std::string* corpo;
  std::size_t limite;
  bool excedeu = false;
};

std::size_t appendLimited(char* data, std::size_t size, std::size_t count, void* target) {
  auto& destino = *static_cast<CorpoLimitado*>(target);
  const std::size_t bytes = size * count;
  // Compares with the room left instead of adding sizes; the min keeps the unsigned subtraction
  // from wrapping. With a limit of 10 and 8 bytes stored the room is 2: a block of 2 is appended,
  // a block of 3 is refused whole.
  if (bytes > destino.limite - std::min(destino.limite, destino.corpo->size())) {
    // Taking fewer bytes than offered gives libcurl a plain write error, so this flag is what
    // tells Post that the limit was the cause.
    destino.excedeu = true;
    return 0;
  }
  destino.corpo->append(data, bytes);
  return bytes;
}

curl_socket_t openSocketCallback(void* exchange, curlsocktype, curl_sockaddr* address) {
  return static_cast<HttpExchange*>(exchange)->openSocket(address->family, address->socktype,
                                                          address->protocol);
}

int closeSocketCallback(void* exchange, curl_socket_t socket) {
  static_cast<HttpExchange*>(exchange)->closeSocket(socket);
  return 0;
}

}  // namespace

// For the default limit the number in the text is 8388608.
std::string RespostaExcedeLimite(std::size_t limite) {
  return "Resposta da SEFAZ excede o limite de " + std::to_string(limite) + " bytes";
}

std::string HttpUserAgent() {
  return "EmissorNFe/" EMISSOR_VERSION_TEXT;
}

int HttpExchange::openSocket(int domain, int type, int protocol) {
  const std::lock_guard lock(socketMutex_);
  // Checked under the lock Abort holds: a socket is either refused here or already listed when
  // Abort walks sockets_, so none slips between the two.
  if (aborted_) return CURL_SOCKET_BAD;
  const int socket = ::socket(domain, type, protocol);
  // A failed call gives -1, which is not listed and reaches libcurl as CURL_SOCKET_BAD.
  if (socket >= 0) sockets_.push_back(socket);
  return socket;
}

void HttpExchange::closeSocket(int socket) {
  const std::lock_guard lock(socketMutex_);
  // Unlisted before the close and under the same lock: a closed number can be given at once to
  // another descriptor of the process, which Abort would then shut down.
  std::erase(sockets_, socket);
  ::close(socket);
}

void HttpExchange::Abort() {
  const std::lock_guard lock(socketMutex_);
  aborted_ = true;
  // Wakes a libcurl blocked on a socket; the descriptors stay libcurl's to close. A kept
  // connection shut down here is found dead and replaced by the next Post.
  for (const int socket : sockets_)
    ::shutdown(socket, SHUT_RDWR);
}

CURL* HttpExchange::handleFor(const HttpRequest& request) {
  // The identity is compared by pointer, not by content: the same certificate decoded twice counts
  // as another identity and gets a new handle. Holding identity_ keeps the old address from being
  // reused for a different one.
  if (handle_ && identity_ == request.clientIdentity && pkcs12_ == request.clientPkcs12 &&
      password_ == request.clientPassword) {
    // Clears the options but keeps the open connections, which is what lets the next POST reuse
    // them.
    curl_easy_reset(handle_.get());
    return handle_.get();
  }
  // Replaced before the identity fields, so the old identity is still held while the old handle
  // goes. When libcurl gives none, handle_ stays null and the next call tries again.
  handle_.reset(curl_easy_init());
  identity_ = request.clientIdentity;
  pkcs12_ = request.clientPkcs12;
  password_ = request.clientPassword;
  return handle_.get();
}

HttpOutcome HttpExchange::Post(const HttpRequest& request, std::string_view body) {
  const std::lock_guard post(postMutex_);
  // Clears the abort request on every way out, the early return included. Declared after the post
  // lock, it is destroyed first, so it cannot wipe an Abort meant for a following Post that is
  // waiting for the lock.
  struct ClearAbort {
    HttpExchange& exchange;
    ~ClearAbort() {
      const std::lock_guard lock(exchange.socketMutex_);
      exchange.aborted_ = false;
    }
  } clearAbort{*this};

  HttpOutcome outcome;
  CURL* h = handleFor(request);
  if (h == nullptr) {
    outcome.curlCode = CURLE_FAILED_INIT;
    outcome.curlText = curl_easy_strerror(CURLE_FAILED_INIT);
    return outcome;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  // libcurl does not copy POSTFIELDS, so the bytes must stay alive until the transfer ends.
  const std::string payload(body);
  const std::string contentType = "Content-Type: " + request.contentType;
  lcurl::List headers(curl_slist_append(nullptr, contentType.c_str()));
  // A header name without a value removes the header: libcurl would otherwise add "Expect:
  // 100-continue" to larger bodies and wait for a server that may not answer it.
  curl_slist_append(headers.get(), "Expect:");
  if (!request.soapAction.empty()) {
    const std::string action = "SOAPAction: \"" + request.soapAction + "\"";
    curl_slist_append(headers.get(), action.c_str());
  }
  const std::string userAgent = HttpUserAgent();

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
  // With the size given, libcurl does not look for a terminating NUL to find the body's end.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // Keeps libcurl from using signals for its time-outs, which does not suit a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeOutMs);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.timeOutMs);
  CorpoLimitado corpo{&outcome.body, request.maxBodyBytes};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendLimited);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &corpo);
  // An announced length past the limit ends the exchange before the body is read.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  // Despite its name this switches progress calls on; with the default of 1 the abort check in
  // progress would not run.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, openSocketCallback);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, closeSocketCallback);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);

  lcurl::VerifyTlsPeer(h, request.caBundle, request.tls12Only);
  // Every new connection makes a whole handshake: servers that ask for a client certificate
  // differ in how they take a resumed session, and some refuse it.
  curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);

  if (request.clientIdentity) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, presentIdentity);
    // The cast only fits libcurl's void pointer; presentIdentity reads it as const. handleFor has
    // made identity_ equal to the request's identity.
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<TlsClientIdentity*>(identity_.get()));
  } else if (!request.clientPkcs12.empty()) {
    // Handed over in memory: the private key is never written to a file.
    curl_blob blob{const_cast<char*>(request.clientPkcs12.data()), request.clientPkcs12.size(),
                   CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_SSLCERTTYPE, "P12");
    // The blob ends with this block, before the transfer: CURL_BLOB_COPY makes libcurl keep its
    // own bytes.
    curl_easy_setopt(h, CURLOPT_SSLCERT_BLOB, &blob);
    curl_easy_setopt(h, CURLOPT_KEYPASSWD, request.clientPassword.c_str());
  }

  std::string proxy;
  if (!request.proxyHost.empty()) {
    proxy = request.proxyHost;
    // Host "proxy" with port "8080" gives "proxy:8080"; with an empty port or "0" it stays "proxy"
    // and libcurl uses its default proxy port.
    if (!request.proxyPort.empty() && request.proxyPort != "0") proxy += ":" + request.proxyPort;
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxyPass.c_str());
  }

  // An Abort that came before this point ends the call without connecting; a later one is met by
  // openSocket, progress or the shutdown.
  const CURLcode code = aborted_ ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  outcome.status = static_cast<int>(status);
  outcome.curlCode = static_cast<int>(code);
  // Tested before the general failure, since a body that outgrew the limit shows up as a write
  // error and an announced length as CURLE_FILESIZE_EXCEEDED. The partial body is dropped, but
  // status may still be 200, so success must be judged by curlCode.
  if (corpo.excedeu || code == CURLE_FILESIZE_EXCEEDED) {
    outcome.body.clear();
    outcome.body.shrink_to_fit();
    outcome.curlText = RespostaExcedeLimite(request.maxBodyBytes);
  } else if (code != CURLE_OK) {
    // The buffer stays empty when libcurl had no detail to give, or when the transfer was not
    // started.
    outcome.curlText = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code);
  }
  // The kept handle holds nothing of this call (buffers, header list, body); its connections
  // still close through this exchange.
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, closeSocketCallback);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  return outcome;
}

}  // namespace fiscal
