#pragma once
// A local web server for tests: HTTP, or HTTPS with a self-signed certificate for 127.0.0.1, on a
// free port of 127.0.0.1, answering each request through the test's handler on a thread of its
// own. Requests are read whole (Content-Length) and kept for the test to inspect.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/loopback_server.h"

namespace apptest {

struct HttpTestRequest {
  std::string method;
  std::string target;  // path and query
  std::string head;    // request line and headers
  std::string body;
  // The value of a header (name compared without case); empty when absent.
  std::string header(const std::string& name) const;
};

struct HttpTestReply {
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
};

// The self-signed certificate of 127.0.0.1 the HTTPS server presents (made once per test run with
// the openssl command), and its key.
struct TestTlsFiles {
  std::string certificate;
  std::string key;
};
const TestTlsFiles& testTlsFiles();

class HttpTestServer {
 public:
  using Handler = std::function<HttpTestReply(const HttpTestRequest&)>;

  explicit HttpTestServer(Handler handler, bool tls = false);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return listener_.port(); }
  // "http://127.0.0.1:<port>" (or https) followed by `path`.
  std::string url(const std::string& path = "/") const;
  std::vector<HttpTestRequest> requests();

 private:
  void answer(int socket);

  Handler handler_;
  void* context_ = nullptr;  // SSL_CTX when serving HTTPS
  std::mutex mutex_;
  std::vector<HttpTestRequest> requests_;
  testsupport::LoopbackListener listener_;
};

}  // namespace apptest
