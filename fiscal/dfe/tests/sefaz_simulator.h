#pragma once
// A local stand-in for a tax authority's web services: HTTPS on 127.0.0.1 with a required client
// certificate, answering each request with the next scripted reply (canned SOAP, any status, a
// delay longer than the client's time-out, a body cut short, no answer at all), or, with none
// queued, with what its handler makes of the request. Serves every connection at once on a
// thread of its own, so clients that are not kept apart overlap here.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/loopback_server.h"

namespace fiscal::testing {

// The network time-out (milliseconds) a test's client gives the simulator. Idle, it answers in
// far less than a second; on a loaded machine the first request of a kind (its schemas compiled,
// a TLS handshake on a busy core) takes seconds. A test of the time-out itself gives a short one
// to that exchange alone, against a reply far later than it.
inline constexpr int kClientTimeOutMs = 60000;
// A reply no client of a test waits for: it comes after every short time-out, and the simulator
// drops it when it stops.
inline constexpr std::chrono::milliseconds kReplyNeverAwaited{std::chrono::minutes(2)};

struct SimulatedReply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};  // wait before answering
  bool truncated = false;              // announce the whole body, send half, then close
  bool drop = false;                   // close the connection without answering (after the delay)
  std::size_t padding = 0;             // blanks sent after the body, counted in its length
  std::chrono::milliseconds pause{0};  // between the blocks of 64 KiB of the padding
};

struct ReceivedRequest {
  std::string head;  // request line and headers
  std::string path;  // of the request line
  std::string body;
  std::string clientSubject;                         // of the client certificate, as "CN=..."
  std::chrono::steady_clock::time_point arrivedAt;   // the request read whole
  std::chrono::steady_clock::time_point answeredAt;  // the reply written (arrivedAt when none)
};

// The files of a test PKI: a CA, server certificates signed by it and an A1-style client
// certificate (PKCS#12 with a CNPJ in its subject), made with the openssl command.
struct TestPki {
  std::string caFile;                 // PEM of the test CA
  std::string otherCaFile;            // PEM of a second CA
  std::string otherCaServerCertFile;  // for 127.0.0.1, signed by the second CA
  std::string otherCaServerKeyFile;
  std::string serverCertFile;  // for 127.0.0.1
  std::string serverKeyFile;
  std::string wrongHostCertFile;  // for another host name, signed by the test CA
  std::string wrongHostKeyFile;
  std::string clientPfxFile;
  std::string clientPfxPassword;
  std::string otherClientPfxFile;  // another company's, signed by the test CA, same password
};
// Made once per test process in a temporary folder; fails the test when openssl is missing.
const TestPki& testPki();

class SefazSimulator {
 public:
  // Serves with this certificate and key; accepts only clients whose certificate `clientCaFile`
  // signed.
  SefazSimulator(const std::string& certFile, const std::string& keyFile,
                 const std::string& clientCaFile);
  ~SefazSimulator();
  SefazSimulator(const SefazSimulator&) = delete;
  SefazSimulator& operator=(const SefazSimulator&) = delete;

  int port() const { return listener_.port(); }
  std::string url(const std::string& path = "/ws/NfeStatusServico4.asmx") const;
  void enqueue(SimulatedReply reply);
  // Answers the requests that find no queued reply; called on the connection's thread, so it
  // must guard what it shares. Set it before the first request.
  void setHandler(std::function<SimulatedReply(const ReceivedRequest&)> handler);
  // Requests read completely so far.
  std::vector<ReceivedRequest> requests();

 private:
  void answer(int socket);
  void answerAndClose(int socket);
  bool sleepUnlessStopped(std::chrono::milliseconds delay);

  void* context_ = nullptr;  // SSL_CTX
  std::mutex mutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  std::deque<SimulatedReply> replies_;
  std::function<SimulatedReply(const ReceivedRequest&)> handler_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::thread> connections_;  // joined when the simulator stops
  testsupport::LoopbackListener listener_;
};

}  // namespace fiscal::testing
