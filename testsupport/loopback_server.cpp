/*
 * Listens on a loopback TCP port and passes accepted connections to a callback; apart from that,
 * it assembles one HTTP request from a read function. The callback runs on the accepting thread,
 * so the next connection waits until it returns. The socket listens from construction on, so a
 * client may connect before `start` and wait in the queue.
 */
#include "testsupport/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testsupport {

LoopbackListener::LoopbackListener() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_, 8) != 0) {
    ::close(socket_);
    throw std::runtime_error("local test server: socket set-up failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  stop();
  ::close(socket_);
}

void LoopbackListener::start(std::function<void(int socket)> onConnection) {
  onConnection_ = std::move(onConnection);
  thread_ = std::thread([this] { accept(); });
}

void LoopbackListener::stop() {
  // Never set back, so a stopped listener does not accept again. A second call finds nothing to
  // join, which lets the destructor follow an explicit stop.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void LoopbackListener::accept() {
  while (!stopping_) {
    pollfd entry{socket_, POLLIN, 0};
    if (::poll(&entry, 1, 50) <= 0) continue;
    const int socket = ::accept(socket_, nullptr, nullptr);
    if (socket < 0) continue;
    timeval limit{30, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    onConnection_(socket);
  }
}

std::optional<HttpRequestText> readHttpRequest(const std::function<int(char*, int)>& read) {
  std::string data;
  char buffer[4096];
  std::size_t headEnd = std::string::npos;
  std::size_t contentLength = 0;
  for (;;) {
    if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
      std::string head = data.substr(0, headEnd);
      for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Searched in a lower-case copy, since header names ignore case; the head returned keeps its
      // own.
      const auto field = head.find("content-length:");
      if (field != std::string::npos) contentLength = std::stoul(head.substr(field + 15));
    }
    // With `headEnd` 40 and a length of 5, the request is whole at 40 + 4 + 5 = 49 bytes; further
    // bytes are dropped.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + contentLength) break;
    const int count = read(buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(count));
  }
  return HttpRequestText{data.substr(0, headEnd), data.substr(headEnd + 4, contentLength)};
}

}  // namespace testsupport
