#pragma once
// The pump concentrator: the box on the fuel station's serial line or network that knows each
// nozzle's totaliser. Our own link talks to it in ASCII lines ended by CR LF: the request
// "LE <modo> <bico>", the answer the totaliser as a decimal text ("0012345,678") or "FALHA".
// Every wait has a time-out; no answer in time is a failed reading.

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace app {

// The system could not set a link up at all (no socket, a line that cannot be configured). A
// port or address that simply does not answer is a false result, not this.
class EConcentrador : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the fuel-station module asks of a concentrator; one link at a time.
class PumpConcentrator {
 public:
  virtual ~PumpConcentrator() = default;
  // Opens serial port `porta` (1 the first); false when it does not open.
  virtual bool InicializaSerial(int porta) = 0;
  // Connects to `endereco` (a host name or IP address) on TCP port `porta`; false when it does
  // not connect.
  virtual bool InicializaSocket(const std::string& endereco, int porta) = 0;
  // The answer of the concentrator to the reading of nozzle `bico` in mode `modo`, without its
  // line end; "FALHA" when there is no link or no answer in time.
  virtual std::string LeSTEncerrante(const std::string& modo, const std::string& bico) = 0;
  // Closes the link; nothing without one.
  virtual void FechaSerial() = 0;
  virtual bool Conectado() const = 0;
};

// The link over a serial device or TCP. Serial port N is the device "ttyS<N-1>" of
// `pastaDispositivos` (9600 baud, 8N1, raw); every connection, write and answer waits at most
// `espera`. Answers longer than 255 characters are failed readings.
class LinkConcentrator final : public PumpConcentrator {
 public:
  explicit LinkConcentrator(std::filesystem::path pastaDispositivos = "/dev",
                            std::chrono::milliseconds espera = std::chrono::seconds(2));
  ~LinkConcentrator() override;
  LinkConcentrator(const LinkConcentrator&) = delete;
  LinkConcentrator& operator=(const LinkConcentrator&) = delete;

  bool InicializaSerial(int porta) override;
  bool InicializaSocket(const std::string& endereco, int porta) override;
  std::string LeSTEncerrante(const std::string& modo, const std::string& bico) override;
  void FechaSerial() override;
  bool Conectado() const override { return fd_ >= 0; }

 private:
  bool envia(const std::string& texto, std::chrono::steady_clock::time_point limite);

  std::filesystem::path pastaDispositivos_;
  std::chrono::milliseconds espera_;
  int fd_ = -1;
  bool socket_ = false;
};

}  // namespace app
