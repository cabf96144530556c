/*
 * A thread polls the send folder; each request file it finds is read, removed, decoded, recorded
 * and given to the script, whose lines are encoded and put into the answer folder. Requests are
 * handled one at a time, so a slow script delays the next one. One mutex guards the script and the
 * recorded requests, which tests reach from other threads.
 */
#include "testsupport/pbm_simulado.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "fiscal/base/text/cp1252.h"
#include "testsupport/separa_linhas.h"

namespace testsupport {

namespace {

// A text cut or padded with blanks to `largura` characters (UTF-8 counted by characters).
std::string campo(const std::string& texto, std::size_t largura) {
  std::string resultado;
  std::size_t caracteres = 0;
  // Counts characters while `i` counts bytes: "São" is four bytes but three characters, so a width
  // of 4 adds one blank.
  for (std::size_t i = 0; i < texto.size() && caracteres < largura; ++caracteres) {
    std::size_t tamanho = 1;
    const auto byte = static_cast<unsigned char>(texto[i]);
    // The first byte of a UTF-8 sequence tells how many bytes it has, so a cut never splits a
    // character.
    if (byte >= 0xF0) {
      tamanho = 4;
    } else if (byte >= 0xE0) {
      tamanho = 3;
    } else if (byte >= 0xC0) {
      tamanho = 2;
    }
    resultado += texto.substr(i, tamanho);
    i += tamanho;
  }
  return resultado + std::string(largura - caracteres, ' ');
}

}  // namespace

PbmSimulado::PbmSimulado(std::filesystem::path envio, std::filesystem::path resposta)
    : envio_(std::move(envio)), resposta_(std::move(resposta)) {
  std::filesystem::create_directories(envio_);
  std::filesystem::create_directories(resposta_);
  // Set before the thread starts, so the watcher finds a script from its first round.
  roteiro_ = [](const PedidoPBM& pedido) -> std::optional<std::vector<std::string>> {
    const std::string sequencia = pedido.linhas.empty() ? "" : pedido.linhas[0].substr(0, 4);
    return std::vector<std::string>{cabecalho(sequencia, "00", "OK", "")};
  };
  thread_ = std::thread([this] { vigia(); });
}

PbmSimulado::~PbmSimulado() {
  parar_ = true;
  thread_.join();
}

void PbmSimulado::roteiro(Roteiro roteiro) {
  const std::lock_guard<std::mutex> trava(mutex_);
  roteiro_ = std::move(roteiro);
}

std::vector<PedidoPBM> PbmSimulado::pedidos() const {
  const std::lock_guard<std::mutex> trava(mutex_);
  return pedidos_;
}

std::string PbmSimulado::cabecalho(const std::string& sequencia, const std::string& funcao,
                                   const std::string& codigo, const std::string& mensagem) {
  return campo(sequencia, 4) + campo(funcao, 2) + campo(codigo, 2) + campo(mensagem, 40);
}

void PbmSimulado::vigia() {
  while (!parar_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const char* nome : {"TesteDeAtividade.txt", "Consulta.txt", "Venda.txt"}) {
      const std::filesystem::path arquivo = envio_ / nome;
      std::error_code erro;
      if (!std::filesystem::exists(arquivo, erro)) continue;
      PedidoPBM pedido;
      pedido.arquivo = nome;
      {
        std::ifstream entrada(arquivo, std::ios::binary);
        pedido.bytes.assign(std::istreambuf_iterator<char>(entrada),
                            std::istreambuf_iterator<char>());
      }
      // Removed before the script runs, so the next round does not take the same request again.
      std::filesystem::remove(arquivo, erro);
      pedido.linhas = separaLinhas(fiscal::cp1252ToUtf8(pedido.bytes));
      Roteiro roteiro;
      {
        const std::lock_guard<std::mutex> trava(mutex_);
        pedidos_.push_back(pedido);
        // Copied under the lock but called outside it, so a script may itself call `pedidos()` or
        // `roteiro()` without a deadlock.
        roteiro = roteiro_;
      }
      const std::optional<std::vector<std::string>> linhas = roteiro(pedido);
      if (!linhas) continue;
      std::string bytes;
      for (const std::string& linha : *linhas)
        bytes += fiscal::utf8ToCp1252(linha) + "\r\n";
      const std::filesystem::path parcial = resposta_ / (std::string(nome) + ".parcial");
      {
        std::ofstream saida(parcial, std::ios::binary | std::ios::trunc);
        saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
      // A rename within one folder replaces an older answer in one step, so a reader does not meet
      // a half-written file under the final name.
      std::filesystem::rename(parcial, resposta_ / nome, erro);
    }
  }
}

}  // namespace testsupport
