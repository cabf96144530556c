#pragma once
// What the local test servers (web server, mail sink, authority simulator) share: a listening
// socket on a free port of 127.0.0.1 with the thread that accepts its connections, and the
// reading of one HTTP request.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace testsupport {

class LoopbackListener {
 public:
  // Listens on a free port; throws std::runtime_error when the socket cannot be set up.
  LoopbackListener();
  // Stops.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // Accepts on a thread of its own; each socket, with 30-second send and receive time-outs (a
  // silent client cannot hold the server, and a client slowed down by a loaded machine is not
  // dropped), goes to `onConnection`, which owns it from then on.
  void start(std::function<void(int socket)> onConnection);
  // Ends the accepting (within 50 ms) and waits for the accepting thread; a connection still
  // being handled there is finished first. Sockets handed on are their owner's.
  void stop();

 private:
  void accept();

  int socket_ = -1;
  int port_ = 0;
  std::function<void(int socket)> onConnection_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

struct HttpRequestText {
  std::string head;  // request line and headers, without the empty line
  std::string body;  // as many bytes as Content-Length says (none without it)
};

// Reads one request through `read` (which answers as recv: the bytes it put in the buffer, 0 or
// less at the end of the connection or on a time-out); nullopt when the connection ends before
// the request is whole.
std::optional<HttpRequestText> readHttpRequest(const std::function<int(char*, int)>& read);

}  // namespace testsupport
