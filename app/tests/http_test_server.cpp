/*
 * Serves HTTP or HTTPS on the loopback address for tests. The listener hands each accepted socket
 * to answer(), which does the TLS handshake if there is a context, reads one request, records it,
 * runs the handler and writes the reply; the socket is then closed. A non-null context_ is what
 * selects HTTPS, both there and in url(). The recorded requests are shared with the test, so
 * mutex_ guards them.
 */
#include "app/tests/http_test_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {

namespace {

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Reads and writes over the plain socket or its TLS session.
class Connection {
 public:
  Connection(int socket, SSL* ssl) : socket_(socket), ssl_(ssl) {}
  int read(char* buffer, int size) {
    return ssl_ != nullptr
               ? SSL_read(ssl_, buffer, size)
               : static_cast<int>(::recv(socket_, buffer, static_cast<std::size_t>(size), 0));
  }
  void write(const std::string& data) {
    if (ssl_ != nullptr) {
      SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
      // Sends close_notify, so the client can tell a finished reply from a cut connection.
      SSL_shutdown(ssl_);
    } else {
      ::send(socket_, data.data(), data.size(), MSG_NOSIGNAL);
    }
  }

 private:
  int socket_;
  SSL* ssl_;
};

}  // namespace

std::string HttpTestRequest::header(const std::string& name) const {
  // The leading line break anchors the name to the start of a line: "type" does not match inside
  // "Content-Type:". Lowering keeps the length, so offsets found in the lowered copy hold in head,
  // whose value keeps its case.
  const std::string wanted = "\r\n" + lower(name) + ":";
  const std::string lowered = lower(head);
  const auto at = lowered.find(wanted);
  if (at == std::string::npos) return {};
  const auto start = at + wanted.size();
  const auto end = head.find("\r\n", start);
  std::string value =
      head.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // For a value of blanks only, the search gives npos and the erase empties it.
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

const TestTlsFiles& testTlsFiles() {
  // Runs once, even with concurrent callers; if it throws, the next call tries again.
  static const TestTlsFiles files = [] {
    // Static so that the folder outlives the lambda, as the returned paths point into it.
    static testsupport::TempDir folder;
    TestTlsFiles made{(folder / "servidor.pem").string(), (folder / "servidor.key").string()};
    const auto result = testsupport::runCommand(
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", made.key, "-out",
         made.certificate, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1"});
    if (result.exitCode != 0) throw std::runtime_error("openssl req: " + result.errors);
    return made;
  }();
  return files;
}

HttpTestServer::HttpTestServer(Handler handler, bool tls) : handler_(std::move(handler)) {
  if (tls) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    context_ = context;
    const TestTlsFiles& files = testTlsFiles();
    if (SSL_CTX_use_certificate_chain_file(context, files.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, files.key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("test server TLS set-up failed");
    }
  }
  // Started last, since a connection may use context_ and handler_ at once.
  listener_.start([this](int socket) {
    answer(socket);
    ::close(socket);
  });
}

HttpTestServer::~HttpTestServer() {
  // Stopped before the context is freed, because answer() creates its sessions from it.
  listener_.stop();
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string HttpTestServer::url(const std::string& path) const {
  return std::string(context_ != nullptr ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port()) + path;
}

std::vector<HttpTestRequest> HttpTestServer::requests() {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void HttpTestServer::answer(int socket) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
  if (context_ != nullptr) {
    ssl.reset(SSL_new(static_cast<SSL_CTX*>(context_)));
    SSL_set_fd(ssl.get(), socket);
    if (SSL_accept(ssl.get()) != 1) {  // the client refused our certificate
      // OpenSSL's error queue is per thread; a leftover entry could be mistaken for a later call's
      // failure.
      ERR_clear_error();
      return;
    }
  }
  Connection connection(socket, ssl.get());
  auto text = testsupport::readHttpRequest(
      [&connection](char* buffer, int size) { return connection.read(buffer, size); });
  if (!text) return;
  HttpTestRequest request;
  request.head = std::move(text->head);
  request.body = std::move(text->body);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
  // 4.
  const auto firstSpace = request.head.find(' ');
  const auto secondSpace = request.head.find(' ', firstSpace + 1);
  request.method = request.head.substr(0, firstSpace);
  request.target = request.head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  {
    // Recorded before the reply, so a client holding its answer finds the request listed. The lock
    // ends before the handler runs, which may therefore call requests().
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  const HttpTestReply reply = handler_(request);
  connection.write("HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                   "\r\nContent-Type: " + reply.contentType +
                   "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                   "\r\nConnection: close\r\n\r\n" + reply.body);
}

}  // namespace apptest
