#pragma once
// Stand-ins for the fuel station's pump concentrator: they read "LE <modo> <bico>" lines ended by
// CR LF and answer each by script, on a TCP port of 127.0.0.1 or on a pseudo-terminal that a
// device folder names as a serial port. They keep every request and, on the network, count the
// connections, the ones open now and the most that were ever open at once.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The script and the requests, shared by both links.
class RoteiroConcentrador {
 public:
  // Nozzle `bico` is answered with `resposta` (sent as it is, then CR LF); nullopt: no answer
  // at all. A nozzle without a script is answered "FALHA".
  void responde(const std::string& bico, std::optional<std::string> resposta);
  // Every request line received, without its CR LF, in order.
  std::vector<std::string> pedidos() const;

 protected:
  // The answer line (with CR LF) to one request line; nullopt: none.
  std::optional<std::string> atende(const std::string& pedido);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::optional<std::string>> respostas_;
  std::vector<std::string> pedidos_;
};

class ConcentradorRede final : public RoteiroConcentrador {
 public:
  // Listens on a free port of 127.0.0.1 and serves on a thread of its own until destroyed.
  // Throws std::runtime_error when the socket cannot be set up.
  ConcentradorRede();
  ~ConcentradorRede();
  ConcentradorRede(const ConcentradorRede&) = delete;
  ConcentradorRede& operator=(const ConcentradorRede&) = delete;

  int porta() const { return porta_; }
  int conexoes() const { return conexoes_; }  // accepted so far
  int abertas() const { return abertas_; }    // open now
  // The most connections open at once. A new connection is counted after the ones the client
  // closed before it have been seen closed (each is given up to a second to show its end).
  int maximoAbertas() const { return maximoAbertas_; }
  // Waits until no connection is open, at most `limite`; answers whether none is.
  bool aguardaFechadas(std::chrono::milliseconds limite) const;
  // Waits until `n` connections have been accepted, at most `limite`; answers whether they were
  // (a client's connect can end before the server has taken the connection).
  bool aguardaConexoes(int n, std::chrono::milliseconds limite) const;

 private:
  void serve();

  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<int> conexoes_{0};
  std::atomic<int> abertas_{0};
  std::atomic<int> maximoAbertas_{0};
  std::atomic<bool> parar_{false};
  std::thread thread_;
};

class ConcentradorSerial final : public RoteiroConcentrador {
 public:
  // A pseudo-terminal whose slave side `pastaDispositivos`/ttyS<porta-1> names (a link made
  // there), already in raw mode; serves on a thread of its own until destroyed. Throws
  // std::runtime_error when the terminal cannot be made.
  ConcentradorSerial(const std::filesystem::path& pastaDispositivos, int porta);
  ~ConcentradorSerial();
  ConcentradorSerial(const ConcentradorSerial&) = delete;
  ConcentradorSerial& operator=(const ConcentradorSerial&) = delete;

  const std::string& terminal() const { return terminal_; }  // the slave's own path

 private:
  void serve();

  int mestre_ = -1;
  int escravo_ = -1;  // kept open, so the terminal lives between the client's links
  std::string terminal_;
  std::atomic<bool> parar_{false};
  std::thread thread_;
};

}  // namespace testsupport
