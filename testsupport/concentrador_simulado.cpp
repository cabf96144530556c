/*
 * Each link runs one thread that polls its descriptors, gathers the bytes read into a buffer, cuts
 * complete lines out of it and passes them to the shared script, writing back the answer if there
 * is one. The script and the list of requests sit behind one mutex, so a test can change answers
 * or read requests while the thread serves. The destructors set the stop flag, join the thread and
 * only then close the descriptors, because the loop uses them until it ends.
 */
#include "testsupport/concentrador_simulado.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

// The request lines complete in `buffer`, taken out of it.
std::vector<std::string> linhasCompletas(std::string& buffer) {
  // Bytes after the last CR LF stay in `buffer` for a later read: "LE V 04\r\nLE" gives one line
  // and leaves "LE".
  std::vector<std::string> linhas;
  for (std::size_t fim = buffer.find("\r\n"); fim != std::string::npos; fim = buffer.find("\r\n")) {
    linhas.push_back(buffer.substr(0, fim));
    buffer.erase(0, fim + 2);
  }
  return linhas;
}

void escreveTudo(int fd, const std::string& texto) {
  std::size_t enviado = 0;
  while (enviado < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + enviado, texto.size() - enviado);
    if (n <= 0) {
      // The retry goes on from `enviado`, so bytes already written are not sent twice.
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd entrada{fd, POLLOUT, 0};
        ::poll(&entrada, 1, 100);
        continue;
      }
      return;  // the client went away; its reading fails by itself
    }
    enviado += static_cast<std::size_t>(n);
  }
}

}  // namespace

void RoteiroConcentrador::responde(const std::string& bico, std::optional<std::string> resposta) {
  const std::lock_guard<std::mutex> trava(mutex_);
  // A nullopt is stored as an entry of its own; that is how `atende` tells a silent nozzle from
  // one without a script.
  respostas_[bico] = std::move(resposta);
}

std::vector<std::string> RoteiroConcentrador::pedidos() const {
  const std::lock_guard<std::mutex> trava(mutex_);
  return pedidos_;
}

std::optional<std::string> RoteiroConcentrador::atende(const std::string& pedido) {
  const std::lock_guard<std::mutex> trava(mutex_);
  // Recorded before it is interpreted, so a malformed line shows up in `pedidos()` too.
  pedidos_.push_back(pedido);
  // "LE <modo> <bico>": the nozzle is what follows the second blank.
  std::string bico;
  const std::size_t primeiro = pedido.find(' ');
  // In "LE V 04" the blanks are at 2 and 4, so the nozzle is "04". With fewer than two blanks
  // `bico` stays empty and is looked up as such.
  const std::size_t segundo =
      primeiro == std::string::npos ? std::string::npos : pedido.find(' ', primeiro + 1);
  if (pedido.rfind("LE ", 0) == 0 && segundo != std::string::npos)
    bico = pedido.substr(segundo + 1);
  const auto resposta = respostas_.find(bico);
  if (resposta == respostas_.end()) return std::string("FALHA\r\n");
  if (!resposta->second) return std::nullopt;
  return *resposta->second + "\r\n";
}

// ---------------------------------------------------------------------------------------------

ConcentradorRede::ConcentradorRede() {
  escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero-initialised, so the port is 0 and the kernel picks a free one, which `getsockname` reads
  // back below.
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (escuta_ < 0 ||
      ::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(escuta_, 8) != 0) {
    if (escuta_ >= 0) ::close(escuta_);
    throw std::runtime_error("concentrador simulado: socket não foi criado");
  }
  socklen_t tamanho = sizeof endereco;
  ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  porta_ = ntohs(endereco.sin_port);
  // Started last: the thread uses `escuta_` at once, and a throw before this point leaves no
  // thread to join.
  thread_ = std::thread([this] { serve(); });
}

ConcentradorRede::~ConcentradorRede() {
  parar_ = true;
  thread_.join();
  ::close(escuta_);
}

bool ConcentradorRede::aguardaFechadas(std::chrono::milliseconds limite) const {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (abertas_ > 0 && std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Read again after the wait, so a close seen right at the limit still counts. A connection not
  // yet accepted is not in `abertas_`, so this can be true just after a client connected.
  return abertas_ == 0;
}

bool ConcentradorRede::aguardaConexoes(int n, std::chrono::milliseconds limite) const {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (conexoes_ < n && std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return conexoes_ >= n;
}

void ConcentradorRede::serve() {
  struct Cliente {
    int fd;
    std::string buffer;
  };
  // Only the serving thread touches this list, so it needs no lock; other threads see just the
  // atomic counters.
  std::vector<Cliente> clientes;
  // Reads what the client sent; false when it closed the connection (then closed here too).
  const auto le = [this](Cliente& cliente) {
    char bytes[512];
    const ssize_t n = ::read(cliente.fd, bytes, sizeof bytes);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
      ::close(cliente.fd);
      return false;
    }
    cliente.buffer.append(bytes, static_cast<std::size_t>(n));
    // One read may bring several requests; they are answered in the order they came.
    for (const std::string& pedido : linhasCompletas(cliente.buffer)) {
      if (const std::optional<std::string> resposta = atende(pedido))
        escreveTudo(cliente.fd, *resposta);
    }
    return true;
  };

  while (!parar_) {
    // The listening socket is entry 0, so client i is entry i + 1 below.
    std::vector<pollfd> entradas{{escuta_, POLLIN, 0}};
    for (const Cliente& c : clientes)
      entradas.push_back({c.fd, POLLIN, 0});
    // The 20 ms limit bounds how long an idle loop takes to notice `parar_`.
    if (::poll(entradas.data(), entradas.size(), 20) <= 0) continue;
    // Clients first: a request or a close that came before a new connection is seen before it.
    std::vector<Cliente> vivos;
    for (std::size_t i = 0; i < clientes.size(); ++i) {
      // A client without an event is kept without calling `le`, whose read would block. Hang-ups
      // and errors do go to `le`, which closes the descriptor and drops the client.
      if ((entradas[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || le(clientes[i]))
        vivos.push_back(std::move(clientes[i]));
    }
    clientes = std::move(vivos);
    if ((entradas[0].revents & POLLIN) != 0) {
      const int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // A connection the client closed just before this one shows its end within a second.
      std::vector<Cliente> abertos;
      for (Cliente& c : clientes) {
        // An idle older connection costs the full second here, so accepting with two of them open
        // takes about two seconds. One that sent a request instead is answered by `le` and kept.
        pollfd entrada{c.fd, POLLIN, 0};
        if (::poll(&entrada, 1, 1000) <= 0 || le(c)) abertos.push_back(std::move(c));
      }
      clientes = std::move(abertos);
      clientes.push_back({fd, {}});
      ++conexoes_;
      // Taken after the new client joined the list, so it counts itself. Only this thread writes
      // the maximum, so the separate load and store lose no update.
      maximoAbertas_ = std::max(maximoAbertas_.load(), static_cast<int>(clientes.size()));
    }
    abertas_ = static_cast<int>(clientes.size());
  }
  for (const Cliente& c : clientes)
    ::close(c.fd);
}

// ---------------------------------------------------------------------------------------------

ConcentradorSerial::ConcentradorSerial(const std::filesystem::path& pastaDispositivos, int porta) {
  mestre_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (mestre_ < 0 || ::grantpt(mestre_) != 0 || ::unlockpt(mestre_) != 0) {
    if (mestre_ >= 0) ::close(mestre_);
    throw std::runtime_error("concentrador simulado: pseudo-terminal não foi criado");
  }
  const char* nome = ::ptsname(mestre_);
  terminal_ = nome != nullptr ? nome : "";
  escravo_ = ::open(terminal_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Raw mode matters: the default terminal settings would echo the answers back to the master as
  // if they were requests, and would translate CR and LF.
  termios linha{};
  if (escravo_ < 0 || ::tcgetattr(escravo_, &linha) != 0) {
    ::close(mestre_);
    if (escravo_ >= 0) ::close(escravo_);
    throw std::runtime_error("concentrador simulado: terminal escravo não abre");
  }
  ::cfmakeraw(&linha);
  ::tcsetattr(escravo_, TCSANOW, &linha);
  std::filesystem::create_directories(pastaDispositivos);
  // Port 3 gives "ttyS2".
  const std::filesystem::path link = pastaDispositivos / ("ttyS" + std::to_string(porta - 1));
  // A link left by an earlier run would make `create_symlink` fail; removing a missing one is no
  // error.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(terminal_, link);
  thread_ = std::thread([this] { serve(); });
}

ConcentradorSerial::~ConcentradorSerial() {
  parar_ = true;
  thread_.join();
  ::close(escravo_);
  ::close(mestre_);
}

void ConcentradorSerial::serve() {
  // Kept across rounds, so a request that arrives in pieces is joined before it is answered.
  std::string buffer;
  while (!parar_) {
    pollfd entrada{mestre_, POLLIN, 0};
    if (::poll(&entrada, 1, 20) <= 0 || (entrada.revents & POLLIN) == 0) continue;
    char bytes[512];
    const ssize_t n = ::read(mestre_, bytes, sizeof bytes);
    if (n <= 0) continue;
    buffer.append(bytes, static_cast<std::size_t>(n));
    for (const std::string& pedido : linhasCompletas(buffer)) {
      if (const std::optional<std::string> resposta = atende(pedido))
        escreveTudo(mestre_, *resposta);
    }
  }
}

}  // namespace testsupport
