// The online NCM check against a local HTTP server, and its address in "config.ini".

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "app/net/fiscal_ncms.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Plain HTTP on 127.0.0.1: answers each request with the next scripted status and body (200 and
// an empty body when none is left) and keeps the request lines.
class ServidorHttpLocal {
 public:
  struct Resposta {
    int status = 200;
    std::string corpo;
  };

  // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
  // it back. The socket is listening before the thread starts, so a client may connect as soon as
  // the constructor returns and waits in the queue until it is accepted.
  ServidorHttpLocal() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0)
      throw std::runtime_error("servidor HTTP de teste sem porta");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    porta_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { servir(); });
  }
  // The order matters: the flag ends the loop in servir(), join waits for it, and only then is the
  // socket closed, so the thread never polls a closed descriptor.
  ~ServidorHttpLocal() {
    parar_ = true;
    thread_.join();
    ::close(listener_);
  }
  ServidorHttpLocal(const ServidorHttpLocal&) = delete;
  ServidorHttpLocal& operator=(const ServidorHttpLocal&) = delete;

  int porta() const { return porta_; }
  std::string url(const std::string& caminho) const {
    return "http://127.0.0.1:" + std::to_string(porta_) + caminho;
  }
  // Answers are used up in the order queued, one per complete request, so queue each before the
  // call that should receive it.
  void responde(Resposta resposta) {
    const std::lock_guard lock(mutex_);
    respostas_.push_back(std::move(resposta));
  }
  // Returns a copy made under the lock, so a test can inspect it while the thread goes on serving.
  std::vector<std::string> pedidos() {
    const std::lock_guard lock(mutex_);
    return pedidos_;
  }

 private:
  void servir() {
    while (!parar_) {
      pollfd entrada{listener_, POLLIN, 0};
      // The 50 ms limit brings the loop back to parar_ even when no client comes; without it the
      // destructor's join could wait forever.
      if (::poll(&entrada, 1, 50) <= 0) continue;
      const int conexao = ::accept(listener_, nullptr, nullptr);
      if (conexao < 0) continue;
      // A client that connects and then stays silent makes recv fail after 5 seconds, so it cannot
      // block the thread, and with it the destructor, for good.
      timeval limite{5, 0};
      ::setsockopt(conexao, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
      atender(conexao);
      ::close(conexao);
    }
  }
  // Reads up to the blank line that ends the headers, however the bytes are split over the recv
  // calls. A connection that closes or times out earlier is neither recorded nor given a scripted
  // answer.
  void atender(int conexao) {
    std::string pedido;
    char bloco[2048];
    while (pedido.find("\r\n\r\n") == std::string::npos) {
      const long lido = ::recv(conexao, bloco, sizeof bloco, 0);
      if (lido <= 0) return;
      pedido.append(bloco, static_cast<std::size_t>(lido));
    }
    Resposta resposta;
    {
      const std::lock_guard lock(mutex_);
      // Recorded before the answer is sent, so once a client has its response, pedidos() already
      // contains the request.
      pedidos_.push_back(pedido.substr(0, pedido.find("\r\n")));
      if (!respostas_.empty()) {
        resposta = respostas_.front();
        respostas_.pop_front();
      }
    }
    const std::string texto = "HTTP/1.1 " + std::to_string(resposta.status) +
                              " X\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                              std::to_string(resposta.corpo.size()) +
                              "\r\nConnection: close\r\n\r\n" + resposta.corpo;
    ::send(conexao, texto.data(), texto.size(), MSG_NOSIGNAL);
  }

  int listener_ = -1;
  int porta_ = 0;
  // Atomic because the destructor sets it while the serving thread reads it without taking mutex_.
  std::atomic<bool> parar_{false};
  // Guards respostas_ and pedidos_, which the test and the serving thread both use.
  std::mutex mutex_;
  std::deque<Resposta> respostas_;
  std::vector<std::string> pedidos_;
  std::thread thread_;
};

// The code is sent as bare digits but looked up in the page in dotted form: "84713012" matches
// only "8471.30.12". A page that merely repeats the digits in its search box is therefore no
// match. The seven-digit code is refused although the page contains "8471.30.1", yet its request
// is still sent, as the list of requests at the end shows.
TEST(FiscalNCMs, ValidarAsksTheListAndLooksForTheCodeAsTheListWritesIt) {
  ServidorHttpLocal servidor;
  const struct {
    const char* nome;
    const char* codigo;
    const char* corpo;
    bool valido;
  } casos[] = {
      {"listed", "8471.30.12", "<td>8471.30.12</td><td>Portáteis</td>", true},
      {"only the search's echo", "84713012", "<input value=\"84713012\">", false},
      {"another code listed", "84713012", "<td>8471.30.19</td>", false},
      {"not eight digits", "8471301", "<td>8471.30.1</td>", false},
  };
  const app::TFiscalNCMs ncms(QString::fromStdString(servidor.url("/simulador/PesquisarNCM.jsp?")));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    servidor.responde({200, c.corpo});
    EXPECT_EQ(ncms.Validar(QString::fromUtf8(c.codigo)), c.valido);
  }
  // This address already has a parameter, so the code must be joined with "&", whereas the one
  // above ends in "?" and takes it directly.
  const app::TFiscalNCMs comParametro(QString::fromStdString(servidor.url("/pesquisa?tipo=ncm")));
  servidor.responde({200, "2204.21.00"});
  EXPECT_TRUE(comParametro.Validar(QStringLiteral("2204.21.00")));
  EXPECT_THAT(servidor.pedidos(),
              ElementsAre("GET /simulador/PesquisarNCM.jsp?codigo=84713012 HTTP/1.1",
                          "GET /simulador/PesquisarNCM.jsp?codigo=84713012 HTTP/1.1",
                          "GET /simulador/PesquisarNCM.jsp?codigo=84713012 HTTP/1.1",
                          "GET /simulador/PesquisarNCM.jsp?codigo=8471301 HTTP/1.1",
                          "GET /pesquisa?tipo=ncm&codigo=22042100 HTTP/1.1"));
}

TEST(FiscalNCMs, AListThatCannotBeAskedIsAnError) {
  ServidorHttpLocal servidor;
  const app::TFiscalNCMs ncms(QString::fromStdString(servidor.url("/ncm?")));
  servidor.responde({500, "erro"});
  EXPECT_THAT([&] { ncms.Validar(QStringLiteral("84713012")); },
              ThrowsMessage<app::ENCMConsulta>(HasSubstr("respondeu HTTP 500")));

  int portaFechada = 0;
  {
    // Started and destroyed just to learn a port number that nobody listens on any more, so the
    // next query fails to connect instead of getting an HTTP status.
    const ServidorHttpLocal encerrado;
    portaFechada = encerrado.porta();
  }
  const app::TFiscalNCMs semServidor(QStringLiteral("http://127.0.0.1:%1/ncm?").arg(portaFechada));
  EXPECT_THROW(semServidor.Validar(QStringLiteral("84713012")), app::ENCMConsulta);

  // Without an address, consultaOnline() is false and Validar throws std::logic_error, so a caller
  // should ask consultaOnline() first.
  const app::TFiscalNCMs semEndereco;
  EXPECT_FALSE(semEndereco.consultaOnline());
  EXPECT_THROW(semEndereco.Validar(QStringLiteral("84713012")), std::logic_error);
}

TEST(FiscalNCMs, TheModuleTakesTheAddressFromConfigIniWithoutWritingIt) {
  app::ScriptedDialogService dialogs;
  const fiscal::FixedClock clock(*fiscal::DateTime::fromDate(2024, 3, 15));
  testsupport::TempDir pasta;
  {
    // Built while the folder is still empty: a missing config.ini leaves the online check off and
    // is not an error.
    const app::TDmFiscal semArquivo(pasta.path(), dialogs, clock);
    EXPECT_FALSE(semArquivo.FiscalNCMs1.consultaOnline());
  }
  // The lower-case section, the spaces around "=" and the one after the address are deliberate:
  // the address must arrive trimmed, ending in "ncm?". Comparing the whole file afterwards shows
  // that reading it changed neither those spaces nor the CRLF line ends.
  const std::string ini =
      "[DADOS]\r\nPATH=Dados/DADOS.GDB\r\n\r\n[ncm]\r\nurl = http://127.0.0.1:8080/ncm? \r\n";
  testsupport::writeFile(pasta / "config.ini", ini);
  const app::TDmFiscal dm(pasta.path(), dialogs, clock);
  EXPECT_EQ(dm.FiscalNCMs1.UrlConsulta(), QStringLiteral("http://127.0.0.1:8080/ncm?"));
  EXPECT_EQ(testsupport::readFile(pasta / "config.ini"), ini);
}

}  // namespace
}  // namespace apptest
