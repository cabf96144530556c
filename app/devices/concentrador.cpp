/*
 * Keeps one link to the concentrator, a serial line or a TCP connection, and asks it for readings
 * over that link. Both openers close the previous link first and store the descriptor in fd_ only
 * once the new one is ready; socket_ then tells envia which system call to use. Descriptors are
 * non-blocking, so waiting is done by poll in aguarda against a fixed deadline, which a reading
 * shares between sending its request and collecting the answer. A failed reading comes back as the
 * text FALHA and leaves the link open.
 */
#include "app/devices/concentrador.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace app {

namespace {

using Relogio = std::chrono::steady_clock;

// Counts the answer without its CR LF.
constexpr std::size_t kMaximoResposta = 255;

// A reading that failed.
std::string falha() {
  return "FALHA";
}

// What is left of the wait until `limite`, in whole milliseconds (0 once it has passed).
int restante(Relogio::time_point limite) {
  // Never negative, because poll takes a negative time-out as no limit. The cast drops fractions,
  // so 1.9 ms left gives 1.
  const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
  return falta.count() > 0 ? static_cast<int>(falta.count()) : 0;
}

// Waits until `fd` is ready for `eventos` or `limite` passes; true when ready.
bool aguarda(int fd, short eventos, Relogio::time_point limite) {
  for (;;) {
    pollfd entrada{fd, eventos, 0};
    const int pronto = ::poll(&entrada, 1, restante(limite));
    if (pronto > 0) return true;
    // A signal only restarts the wait with the time still left, so interruptions do not push the
    // deadline back. Errors and hang-ups also count as ready in poll; the caller's next call on
    // the descriptor reports them.
    if (pronto == 0 || errno != EINTR) return false;
  }
}

struct LiberaEnderecos {
  void operator()(addrinfo* lista) const { ::freeaddrinfo(lista); }
};

}  // namespace

LinkConcentrator::LinkConcentrator(std::filesystem::path pastaDispositivos,
                                   std::chrono::milliseconds espera)
    : pastaDispositivos_(std::move(pastaDispositivos)), espera_(espera) {}

LinkConcentrator::~LinkConcentrator() {
  FechaSerial();
}

bool LinkConcentrator::InicializaSerial(int porta) {
  FechaSerial();
  if (porta < 1) return false;
  const std::filesystem::path dispositivo =
      pastaDispositivos_ / ("ttyS" + std::to_string(porta - 1));
  // O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_NONBLOCK keeps
  // open from waiting for a carrier. Port 1 is ttyS0.
  const int fd = ::open(dispositivo.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios linha{};
  if (::tcgetattr(fd, &linha) != 0) {
    ::close(fd);
    return false;  // not a serial line
  }
  ::cfmakeraw(&linha);
  // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
  linha.c_cflag |= CLOCAL | CREAD;
  linha.c_cc[VMIN] = 0;
  linha.c_cc[VTIME] = 0;
  if (::cfsetispeed(&linha, B9600) != 0 || ::cfsetospeed(&linha, B9600) != 0 ||
      ::tcsetattr(fd, TCSANOW, &linha) != 0) {
    // Copied before close, which may overwrite errno.
    const std::string causa = std::strerror(errno);
    ::close(fd);
    throw EConcentrador("Não foi possível configurar a porta " + dispositivo.string() + ": " +
                        causa);
  }
  // A late answer to an earlier link must not be taken for the next one.
  ::tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  socket_ = false;
  return true;
}

bool LinkConcentrator::InicializaSocket(const std::string& endereco, int porta) {
  FechaSerial();
  if (endereco.empty() || porta < 1 || porta > 65535) return false;
  addrinfo pedido{};
  pedido.ai_family = AF_UNSPEC;
  pedido.ai_socktype = SOCK_STREAM;
  addrinfo* encontrados = nullptr;
  if (::getaddrinfo(endereco.c_str(), std::to_string(porta).c_str(), &pedido, &encontrados) != 0)
    return false;
  const std::unique_ptr<addrinfo, LiberaEnderecos> lista(encontrados);
  // One deadline for all the addresses: if the first uses 1.5 s of a 2 s wait, the next has 0.5 s.
  const Relogio::time_point limite = Relogio::now() + espera_;
  for (const addrinfo* a = lista.get(); a != nullptr; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      throw EConcentrador(std::string("Não foi possível criar a conexão: ") + std::strerror(errno));
    }
    bool ligado = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    // A non-blocking connect usually goes on in the background. The socket turns writable when the
    // attempt ends, well or badly, so SO_ERROR must be read to know which.
    if (!ligado && errno == EINPROGRESS && aguarda(fd, POLLOUT, limite)) {
      int erro = 0;
      socklen_t tamanho = sizeof erro;
      ligado = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho) == 0 && erro == 0;
    }
    if (ligado) {
      fd_ = fd;
      socket_ = true;
      return true;
    }
    ::close(fd);
  }
  return false;
}

bool LinkConcentrator::envia(const std::string& texto, Relogio::time_point limite) {
  std::size_t enviado = 0;
  while (enviado < texto.size()) {
    const char* inicio = texto.data() + enviado;
    const std::size_t falta = texto.size() - enviado;
    const ssize_t n =
        socket_ ? ::send(fd_, inicio, falta, MSG_NOSIGNAL) : ::write(fd_, inicio, falta);
    if (n > 0) {
      // The system may take only part of the text; the loop goes on from the first byte not taken.
      enviado += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (!aguarda(fd_, POLLOUT, limite)) return false;
  }
  return true;
}

std::string LinkConcentrator::LeSTEncerrante(const std::string& modo, const std::string& bico) {
  if (fd_ < 0) return falha();
  const Relogio::time_point limite = Relogio::now() + espera_;
  // Mode "A" and nozzle "04" are sent as "LE A 04" and CR LF.
  if (!envia("LE " + modo + " " + bico + "\r\n", limite)) return falha();
  std::string resposta;
  for (;;) {
    // The whole text gathered so far is searched, since CR and LF may arrive in separate reads.
    const std::size_t fim = resposta.find("\r\n");
    if (fim != std::string::npos) {
      resposta.resize(fim);
      return resposta.size() > kMaximoResposta ? falha() : resposta;
    }
    // More than 257 bytes (255 and the line end) without CR LF can only become an answer that is
    // too long, so reading stops before the deadline.
    if (resposta.size() > kMaximoResposta + 2) return falha();
    if (!aguarda(fd_, POLLIN, limite)) return falha();
    char bytes[256];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    // The other end closed the link (a serial line reads 0 only when it hung up, as the wait
    // said the line was ready).
    if (n == 0) return falha();
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return falha();
    }
    resposta.append(bytes, static_cast<std::size_t>(n));
  }
}

void LinkConcentrator::FechaSerial() {
  if (fd_ < 0) return;
  ::close(fd_);
  // Makes Conectado false and a second call harmless; this closes TCP links too.
  fd_ = -1;
  socket_ = false;
}

}  // namespace app
