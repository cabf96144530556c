/*
 * Runs a TLS server on the loopback address that answers HTTP requests from a script, and makes
 * the certificates for both ends with the openssl command. The listener hands each accepted socket
 * to a new thread, which does the handshake, reads one request, records it, picks a reply and
 * writes it before the socket is closed. Queued replies, recorded requests, the handler and the
 * stop flag are shared between those threads and the test under one mutex, which is not held while
 * a handler runs or a reply is delayed or sent. Destruction wakes delayed replies, then joins the
 * threads before freeing the TLS context.
 */
#include "fiscal/dfe/tests/sefaz_simulator.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal::testing {

namespace {

SSL_CTX* ctx(void* context) {
  return static_cast<SSL_CTX*>(context);
}

// Empties the calling thread's OpenSSL error queue, oldest entry first, so a later failure on the
// same thread does not report these again.
std::string openSslErrors() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += buffer;
    text += "; ";
  }
  return text;
}

// A non-zero exit becomes an exception with the command's error output, so testPki() stops at the
// step that failed rather than at a later one that needs its files.
void runOpenSsl(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"openssl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const auto result = testsupport::runCommand(command, {}, testsupport::kToolTimeOutSeconds);
  if (result.exitCode != 0) throw std::runtime_error("openssl failed: " + result.errors);
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

const TestPki& testPki() {
  // A static's initialiser runs once even when threads race to the first call; if it throws, the
  // next call tries again. The folder is static as well, because the returned paths must outlive
  // the lambda.
  static const TestPki pki = [] {
    static testsupport::TempDir folder;
    const std::string dir = folder.path().string() + "/";
    TestPki files;
    files.caFile = dir + "ca.pem";
    files.otherCaFile = dir + "other-ca.pem";
    files.otherCaServerCertFile = dir + "other-ca-server.pem";
    files.otherCaServerKeyFile = dir + "other-ca-server.key";
    files.serverCertFile = dir + "server.pem";
    files.serverKeyFile = dir + "server.key";
    files.wrongHostCertFile = dir + "wrong-host.pem";
    files.wrongHostKeyFile = dir + "wrong-host.key";
    files.clientPfxFile = dir + "client.pfx";
    files.clientPfxPassword = "1234";
    files.otherClientPfxFile = dir + "other-client.pfx";
    const auto selfSigned = [&](const std::string& name, const std::string& subject) {
      // -nodes leaves the key unencrypted, so later commands and the server load it without a
      // passphrase.
      runOpenSsl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + name + ".key",
                  "-out", dir + name + ".pem", "-days", "2", "-subj", subject});
    };
    // Makes a new key and a certificate signed by `ca`, whose .pem and .key must already exist
    // under that name; hence both authorities are made first.
    const auto issued = [&](const std::string& name, const std::string& subject,
                            const std::vector<std::string>& extensions,
                            const std::string& ca = "ca") {
      std::vector<std::string> arguments{"req",
                                         "-x509",
                                         "-newkey",
                                         "rsa:2048",
                                         "-nodes",
                                         "-keyout",
                                         dir + name + ".key",
                                         "-out",
                                         dir + name + ".pem",
                                         "-days",
                                         "2",
                                         "-subj",
                                         subject,
                                         "-CA",
                                         dir + ca + ".pem",
                                         "-CAkey",
                                         dir + ca + ".key",
                                         "-addext",
                                         "basicConstraints=CA:FALSE"};
      for (const auto& extension : extensions) {
        arguments.push_back("-addext");
        arguments.push_back(extension);
      }
      runOpenSsl(arguments);
    };
    selfSigned("ca", "/CN=Autoridade de Teste");
    selfSigned("other-ca", "/CN=Outra Autoridade");
    issued("server", "/CN=127.0.0.1", {"subjectAltName=IP:127.0.0.1"});
    issued("wrong-host", "/CN=sefaz.example", {"subjectAltName=DNS:sefaz.example"});
    issued("other-ca-server", "/CN=127.0.0.1", {"subjectAltName=IP:127.0.0.1"}, "other-ca");
    issued("client", "/CN=EMPRESA DE TESTE LTDA:11222333000181", {});
    runOpenSsl({"pkcs12", "-export", "-inkey", dir + "client.key", "-in", dir + "client.pem",
                "-out", files.clientPfxFile, "-passout", "pass:" + files.clientPfxPassword});
    issued("other-client", "/CN=OUTRA EMPRESA LTDA:11444777000161", {});
    runOpenSsl({"pkcs12", "-export", "-inkey", dir + "other-client.key", "-in",
                dir + "other-client.pem", "-out", files.otherClientPfxFile, "-passout",
                "pass:" + files.clientPfxPassword});
    return files;
  }();
  return pki;
}

SefazSimulator::SefazSimulator(const std::string& certFile, const std::string& keyFile,
                               const std::string& clientCaFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  context_ = context;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // With the certificate loaded before the key, OpenSSL also rejects a key that does not belong to
  // it.
  if (SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_load_verify_locations(context, clientCaFile.c_str(), nullptr) != 1)
    throw std::runtime_error("simulator TLS set-up: " + openSslErrors());
  // SSL_VERIFY_PEER alone would let a client without a certificate through; the second flag makes
  // that handshake fail.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  // Every connection at once, each on a thread of its own.
  listener_.start([this](int socket) {
    // The new thread uses context_ at once, so the listener starts only when the context is fully
    // set up.
    connections_.emplace_back([this, socket] { answerAndClose(socket); });
  });
}

SefazSimulator::~SefazSimulator() {
  {
    // Setting the flag under the mutex keeps a thread about to wait from missing the notification
    // and holding up the join for its whole delay.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  // Stopped before the loop, since the listener's callback appends to connections_, which the loop
  // walks without the mutex.
  listener_.stop();
  for (auto& connection : connections_)
    connection.join();
  SSL_CTX_free(ctx(context_));
}

std::string SefazSimulator::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port()) + path;
}

void SefazSimulator::setHandler(std::function<SimulatedReply(const ReceivedRequest&)> handler) {
  const std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void SefazSimulator::enqueue(SimulatedReply reply) {
  const std::lock_guard lock(mutex_);
  replies_.push_back(std::move(reply));
}

std::vector<ReceivedRequest> SefazSimulator::requests() {
  const std::lock_guard lock(mutex_);
  return requests_;
}

// Returns true when the whole delay has passed and false as soon as the simulator stops, even if
// it stopped before the wait began. The predicate keeps spurious wake-ups from shortening the
// delay.
bool SefazSimulator::sleepUnlessStopped(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !stopSignal_.wait_for(lock, delay, [this] { return stopping_; });
}

void SefazSimulator::answerAndClose(int socket) {
  answer(socket);
  ::close(socket);
}

void SefazSimulator::answer(int socket) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx(context_)), SSL_free);
  SSL_set_fd(ssl.get(), socket);
  // A refused handshake records no request and uses up no queued reply.
  if (SSL_accept(ssl.get()) != 1) {
    ERR_clear_error();
    return;
  }
  auto text = testsupport::readHttpRequest(
      [&ssl](char* buffer, int size) { return SSL_read(ssl.get(), buffer, size); });
  if (!text) return;

  std::string clientSubject;
  if (X509* client = SSL_get1_peer_certificate(ssl.get())) {
    char name[256] = {};
    X509_NAME_oneline(X509_get_subject_name(client), name, sizeof name);
    // The subject comes as "/CN=..."; dropping the slash gives "CN=...".
    clientSubject = name[0] == '/' ? name + 1 : name;
    X509_free(client);
  }

  SimulatedReply reply;
  std::size_t index = 0;
  bool queued = false;
  ReceivedRequest request;
  std::function<SimulatedReply(const ReceivedRequest&)> handler;
  {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const std::string& head = text->head;
    // For "POST /ws/a HTTP/1.1" the spaces are at 4 and 10, giving the five characters "/ws/a".
    // Without a second space the path stays empty.
    const auto pathStart = head.find(' ');
    const auto pathEnd = pathStart == std::string::npos ? pathStart : head.find(' ', pathStart + 1);
    const std::string path = pathEnd == std::string::npos
                                 ? std::string()
                                 : head.substr(pathStart + 1, pathEnd - pathStart - 1);
    requests_.push_back({head, path, text->body, clientSubject, now, now});
    // An index, because another connection's push_back may move the elements. Recording and taking
    // the reply under one lock pairs them in the same order.
    index = requests_.size() - 1;
    request = requests_.back();
    if (!replies_.empty()) {
      reply = std::move(replies_.front());
      replies_.pop_front();
      queued = true;
    }
    // Copied to run outside the lock, so a handler may itself call requests() or enqueue().
    handler = handler_;
  }
  if (!queued && handler) reply = handler(request);
  if (reply.delay.count() > 0 && !sleepUnlessStopped(reply.delay)) return;
  if (reply.drop) return;

  // A truncated body of 100 bytes sends 50 while Content-Length still announces 100.
  const std::string sent =
      reply.truncated ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
  const std::string response =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
      "\r\nContent-Type: application/soap+xml; charset=utf-8"
      "\r\nContent-Length: " +
      std::to_string(reply.body.size() + reply.padding) + "\r\nConnection: close\r\n\r\n" + sent;
  {
    const std::lock_guard lock(mutex_);
    // Stamped before the write, so a client that has its reply finds the time already set.
    requests_[index].answeredAt = std::chrono::steady_clock::now();
  }
  if (SSL_write(ssl.get(), response.data(), static_cast<int>(response.size())) <= 0) return;
  // The padding in blocks, never held whole: the client may give up at any block.
  static const std::string block(std::size_t{64} * 1024, ' ');
  for (std::size_t left = reply.padding; left > 0;) {
    if (reply.pause.count() > 0 && !sleepUnlessStopped(reply.pause)) return;
    // A padding of 150000 goes out as 65536, 65536 and 18928 bytes.
    const std::size_t size = std::min(left, block.size());
    if (SSL_write(ssl.get(), block.data(), static_cast<int>(size)) <= 0) return;
    left -= size;
  }
  // Without the closing alert, a truncated reply ends as a broken connection would.
  if (!reply.truncated) SSL_shutdown(ssl.get());
}

}  // namespace fiscal::testing
